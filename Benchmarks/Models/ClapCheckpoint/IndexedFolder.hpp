#pragma once

// A folder of real sounds indexed into a fresh library, as the application's
// indexing phase runs it, for the benchmarks that time it on the real model.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <vector>

#include "BenchSupport.hpp"
#include "VelkCore/Features/Library/Indexing/IndexingPipeline.hpp"
#include "VelkCore/Model/Records/IndexRecords.hpp"
#include "VelkCore/Storage/Schema/Schema.hpp"
#include "VelkCore/Storage/Store/Areas/Roots/LibraryRoots.hpp"
#include "VelkCore/Storage/Store/Areas/Roots/LibrarySync.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/Files/VolumeIdentity.hpp"

namespace velk::bench {

inline double processSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// The first `wanted` files by name of the folder CLAP_INDEX_FOLDER names
// (Tools/EvalSet/make_one_shots.py makes one); none when it is not set.
inline std::vector<std::filesystem::path> folderSounds(std::size_t wanted) {
    const char* folder = std::getenv("CLAP_INDEX_FOLDER");
    if (!folder || !*folder) return {};
    std::vector<std::filesystem::path> paths;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) paths.push_back(entry.path());
    std::sort(paths.begin(), paths.end());
    if (paths.size() > wanted) paths.resize(wanted);
    return paths;
}

struct IndexingTimes {
    double seconds = 0;    // the pipeline's run alone
    double processor = 0;  // the process's processor time over it
    std::int64_t indexed = 0;
};

// Lists `paths` in a new library and indexes them with `embedder` on
// `workers`; `then`, when given, runs on the indexed store inside the timing
// (the work the application's pass does after the pipeline).
inline IndexingTimes indexIntoNewLibrary(const std::vector<std::filesystem::path>& paths,
                                         const EmbeddingProvider& embedder, int workers,
                                         const std::function<void(LibraryStore&)>& then = {}) {
    const auto locator = VolumeLocator::fromVolumes({});
    TempFolder folder;
    LibraryStore store(folder.path() / "library.sqlite", Schema::steps(locator));
    const auto root = store.rootFolders().addRoot(paths.front().parent_path().native(), false, locator).id;
    std::vector<ScannedFile> scanned;
    for (const auto& path : paths)
        scanned.push_back({path.filename().native(), static_cast<std::int64_t>(std::filesystem::file_size(path)), 0, {}});
    store.folderSync().sync(root, scanned, {}, locator);
    IndexingPipeline pipeline(store, embedder, workers);
    IndexingTimes times;
    const double cpu = processSeconds();
    times.seconds = secondsOf([&] {
        times.indexed = pipeline.run({}, [] { return false; }, [] { return false; }).succeeded;
        if (then) then(store);
    });
    times.processor = processSeconds() - cpu;
    return times;
}

}  // namespace velk::bench
