#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

#include "VelkCore/Features/Music/Effects/Catalog/PluginCatalog.hpp"

namespace velk {

class CancelToken;

// Reads the bundles whose classes are not known yet, a batch at a time, and
// saves after every batch, so an interrupted scan loses one batch at most.
struct PluginCatalogScan {
    using Read = std::function<std::vector<VST3Plugin>(const std::filesystem::path& bundle)>;
    using Progress = std::function<void(std::int64_t done, std::int64_t total)>;
    using Save = std::function<void(const PluginCatalog& catalog)>;

    std::int64_t maximumConcurrentReads = 1;  // at least 1
    // Called from several threads at once; a throw leaves the bundle unread.
    Read read;

    // Below 1 reads one at a time.
    PluginCatalogScan(std::int64_t maximumConcurrentReads, Read read);

    // The catalogue of the discovered bundles, keeping what `catalog` read
    // and adding what this run reads. Progress and save run on the calling
    // thread between batches; a cancelled token stops before the next batch.
    // Never fails.
    PluginCatalog run(const std::vector<std::filesystem::path>& bundles, const PluginCatalog& catalog,
                      const Progress& progress = {}, const Save& save = {},
                      const CancelToken* cancel = nullptr) const;
};

}  // namespace velk
