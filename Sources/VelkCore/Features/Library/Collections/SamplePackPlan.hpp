#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "VelkCore/Features/Library/Collections/CollectionCover.hpp"
#include "VelkCore/Features/Library/Collections/PackFormat.hpp"
#include "VelkCore/Model/Editing/SampleEdit.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"

namespace velk {

// A sample handed to the planner, with the trim whose region is exported.
struct SamplePackSample {
    SampleRecord sample;
    std::optional<SampleTrim> trim{};
};

// A sub-collection handed to the planner.
struct SamplePackSource {
    std::string name;
    std::optional<std::string> description{};
    std::optional<CollectionCover> cover{};
    std::vector<SamplePackSample> samples{};
};

// One sample placed in the pack.
struct SamplePackItem {
    SampleRecord sample;
    std::optional<SampleTrim> trim{};
    std::optional<std::string> subCollection{};  // its folder; absent at the pack's own level
    std::string fileNameStem;                    // the same in every format folder

    std::int64_t id() const { return sample.id; }
    const std::string& sourceExtension() const { return sample.ext; }
};

struct SamplePackSubCollection {
    std::string name;
    std::string folderName;  // empty when nothing was placed in it
    std::optional<std::string> description{};
    std::optional<CollectionCover> cover{};
    std::int64_t sampleCount = 0;

    bool isEmpty() const { return sampleCount == 0; }
};

// Everything about a pack decided before audio is touched: its formats, the
// root folder's name, where each sample goes (each exactly once) and every
// file name stem.
struct SamplePackPlan {
    std::string name;
    std::string rootFolderName;
    std::vector<SamplePackItem> items;  // own samples first, then each sub-collection's
    std::vector<PackFormat> formats;    // without repeats
    std::string templateText;
    std::optional<std::string> description{};
    std::optional<CollectionCover> cover{};
    std::vector<SamplePackSubCollection> subCollections;

    std::vector<std::string> emptySubCollections() const;
    bool hasSubCollectionCovers() const;

    // Reads only which names exist in `destination`; never fails. The
    // samples are taken by value: the placed ones move into the items.
    static SamplePackPlan make(const std::string& name, const std::optional<std::string>& description,
                               const std::optional<CollectionCover>& cover, std::vector<SamplePackSample> ownSamples,
                               std::vector<SamplePackSource> children, const std::vector<PackFormat>& formats,
                               const std::string& templateText, const std::filesystem::path& destination);
};

}  // namespace velk
