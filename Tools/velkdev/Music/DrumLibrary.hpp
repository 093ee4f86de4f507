/*
 * Reads the samples and the vector index out of a LibraryStore that lives only inside the
 * constructor, so lookups afterwards work on memory alone. The id map holds pointers into the
 * sample vector; anything that resizes or reorders that vector leaves them dangling.
 */
#pragma once

// The library as the drum commands read it: its records, a lookup by id and
// its vector index, loaded as `velkdev search` loads it.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "Options.hpp"
#include "VelkCore/Features/Search/VectorIndex.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/Storage/Store/Areas/Embeddings/LibraryEmbeddings.hpp"
#include "VelkCore/Storage/Store/Areas/Samples/LibrarySampleQuery.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"

namespace velkdev {

struct DrumLibrary {
    std::vector<velk::SampleRecord> samples;
    std::unordered_map<std::int64_t, const velk::SampleRecord*> byID;
    velk::VectorIndex index;

    explicit DrumLibrary(const Options& options) {
        velk::LibraryStore store(options.libraryFile());
        samples = store.sampleQuery().loadSamples();
        index = store.embeddings().embeddingIndex(store.meta("model_version").value_or(""));
        byID.reserve(samples.size());
        // If two records share an id, emplace keeps the first.
        for (const auto& record : samples) byID.emplace(record.id, &record);
    }
    // A copied map would still point into the source object's vector. Declaring these also
    // suppresses the implicit moves.
    DrumLibrary(const DrumLibrary&) = delete;
    DrumLibrary& operator=(const DrumLibrary&) = delete;

    const velk::SampleRecord* find(std::int64_t id) const {
        const auto found = byID.find(id);
        return found == byID.end() ? nullptr : found->second;
    }
    // For ids that must exist: throws where find returns null.
    const velk::SampleRecord& record(std::int64_t id) const {
        if (const auto* found = find(id)) return *found;
        throw std::runtime_error("No sample has id " + std::to_string(id) + ".");
    }
};

}  // namespace velkdev
