#pragma once

// A library whose sample rows are written straight through the store's write
// connection, for the label-sharing tests: each row says which model made
// it, how wide its embedding is and which labels it carries.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "../Library/LibraryFixture.hpp"
#include "../Models/ModelTestSupport.hpp"
#include "VelkCore/Features/Audio/ML/Embedders/ClapEmbedder.hpp"
#include "VelkCore/Support/DataStructures/VectorCodec.hpp"

namespace velk::test {

struct SharedSample {
    std::string relPath;
    std::optional<std::string> manual{};
    std::optional<std::string> moods{};  // as stored: U+001F between moods
    std::optional<std::string> automatic{};
    std::optional<double> confidence{};
    std::string status = "ok";
    std::optional<std::string> version{};  // the current model's when absent
    bool transient = false;
    double duration = 1;
    bool regular = false;
    std::int64_t width = 4;
    std::int64_t seed = -1;  // the embedding's values; the row's order when negative
};

class ContributionLibrary : public LibraryFixture {
protected:
    ContributionLibrary() : tag(ClapEmbedder::versionTag()) {
        root = addRoot("lib");
        transientRoot = store->rootFolders().addRoot(path("card"), true, noVolumes).id;
    }

    static std::vector<float> valuesOf(std::int64_t seed, std::int64_t width) {
        std::vector<float> values;
        for (std::int64_t i = 0; i < width; ++i) values.push_back(float(seed % 997) / 4 + float(i) / 2);
        return values;
    }

    std::int64_t add(const SharedSample& sample) {
        const std::int64_t seed = sample.seed >= 0 ? sample.seed : ++added;
        db().run("INSERT INTO samples(root_id, rel_path, name, ext, size, mtime, status, model_version, embedding, "
                 "category, category_manual, category_conf, moods_manual, duration, regular_sample) "
                 "VALUES(?, ?, ?, 'wav', 1, 0, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                 {sample.transient ? transientRoot : root, sample.relPath, SampleNames::baseName(sample.relPath),
                  sample.status, sample.version.value_or(tag), VectorCodec::encodeFloat16(valuesOf(seed, sample.width)),
                  sample.automatic, sample.manual, sample.confidence, sample.moods, sample.duration,
                  std::int64_t(sample.regular ? 1 : 0)});
        return db().lastInsertRowID();
    }

    ModelFolders models;  // no listening model installed: the tag is the bare version
    std::string tag;
    std::int64_t root = 0;
    std::int64_t transientRoot = 0;
    std::int64_t added = 0;
};

}  // namespace velk::test
