#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "VelkCore/Features/Library/Collections/PackFormat.hpp"

namespace velk {

// Where a pack export is: the item being worked on (1-based; `total` at the
// end, with an empty name).
struct SamplePackProgress {
    std::int64_t done = 0;
    std::int64_t total = 0;
    std::string currentName;

    double fraction() const { return total > 0 ? double(done) / double(total) : 0; }
    bool operator==(const SamplePackProgress&) const = default;
};

// A file left out of a pack, with a lower-case reason; no format when the
// sample was left out before any format was tried.
struct SamplePackSkip {
    std::string name;
    std::string reason;
    std::optional<PackFormat> format{};

    bool operator==(const SamplePackSkip&) const = default;
};

// What a finished pack holds.
struct SamplePackReport {
    struct FormatCount {
        PackFormat format;
        std::int64_t count = 0;
        bool operator==(const FormatCount&) const = default;
    };

    std::filesystem::path url;
    std::int64_t sampleCount = 0;  // distinct samples with at least one file written
    std::int64_t fileCount = 0;    // audio files in every format
    std::vector<FormatCount> formats;  // plan order, zero counts included
    // Files written below their format's depth or rate because the source had less.
    std::int64_t heldBack = 0;
    bool coverIncluded = false;
    bool descriptionIncluded = false;
    std::vector<SamplePackSkip> skips;
    std::vector<std::string> emptySubCollections;

    bool operator==(const SamplePackReport&) const = default;
};

}  // namespace velk
