/*
 * Builds or updates a library from a folder on disk in a single run. The arguments are checked
 * first; the folder is then scanned, recorded as a root and synced, and the pending sounds are
 * indexed. Each phase prints its own JSON line as it goes, and the returned object sums up the
 * run. Any failure that stops the run is thrown as an exception, while files that fail singly are
 * only counted.
 */
#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>

#include "Command.hpp"
#include "VelkCore/Features/Audio/ML/HandcraftedEmbedder.hpp"
#include "VelkCore/Features/Library/Indexing/IndexingPipeline.hpp"
#include "VelkCore/Features/Library/Scanning/FolderScanner.hpp"
#include "VelkCore/Model/Records/IndexRecords.hpp"
#include "VelkCore/Storage/Store/Areas/LibraryRoots.hpp"
#include "VelkCore/Storage/Store/Areas/LibrarySync.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/Files/VolumeIdentity.hpp"

namespace {

using velkdev::Json;

// The parsed command line. After parse returns, folder and dataFolder are both non-empty.
struct IndexArgs {
    std::string folder;
    std::filesystem::path dataFolder;
    bool transient = false;
};

// Accepts the options and the folder in any order. The first argument that is not an option
// becomes the folder, and a second one is an error, as is an unknown option once the folder is
// set.
IndexArgs parse(const velkdev::Args& args) {
    IndexArgs out;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--transient") {
            out.transient = true;
        } else if (args[i] == "--library") {
            if (i + 1 >= args.size()) throw std::runtime_error("--library needs a value.");
            // The index is advanced past the value here, so the loop does not read it again as the
            // folder.
            out.dataFolder = args[++i];
        } else if (out.folder.empty()) {
            out.folder = args[i];
        } else {
            throw std::runtime_error("Unknown argument: " + args[i]);
        }
    }
    if (out.folder.empty()) throw std::runtime_error("A folder to index is required.");
    if (out.dataFolder.empty()) throw std::runtime_error("--library is required.");
    return out;
}

// Folder to rows, as the application does it: add the folder, scan, sync,
// then index everything pending with the built-in embedder and save.
Json indexFolder(const IndexArgs& args) {
    // A steady clock is used so that a change of the system time during a long run cannot distort
    // the reported seconds.
    const auto started = std::chrono::steady_clock::now();
    std::filesystem::create_directories(args.dataFolder);
    velk::LibraryStore store(args.dataFolder / "library.sqlite");
    const auto& locator = velk::VolumeLocator::live();

    // The scan comes before the root is added, so an unreadable folder throws without leaving a
    // root in the library.
    const auto scanned = velk::FolderScanner::scanResult(args.folder, {}, {});
    if (const auto* unreadable = scanned.unreadable()) {
        throw std::runtime_error("The folder " + unreadable->path + " cannot be read: " + unreadable->reason + ".");
    }
    // The reference points into the scan result, which must therefore live until the sync has used
    // the list.
    const auto& files = std::get<velk::FolderScanResult::Files>(scanned.value).files;
    velkdev::printLine(Json{{"phase", "scan"}, {"found", files.size()}});

    // The canonical form is absolute and has links resolved, so the same folder reached by
    // different spellings gives the same root path.
    const std::string rootPath = std::filesystem::canonical(args.folder).native();
    const velk::RootRecord root = store.rootFolders().addRoot(rootPath, args.transient, locator);
    const velk::SyncResult sync = store.folderSync().sync(root.id, files, {}, locator);
    velkdev::printLine(Json{{"phase", "sync"},
                            {"added", sync.added},
                            {"changed", sync.changed},
                            {"moved", sync.moved},
                            {"missing", sync.missing},
                            {"unchanged", sync.unchanged}});

    const velk::HandcraftedEmbedder embedder;
    velk::IndexingPipeline pipeline(store, embedder, velk::IndexingPipeline::defaultWorkerCount(),
                                    velk::IndexingPipeline::defaultPageSize);
    // Guards the printing, so that progress reported from several worker threads comes out as
    // whole lines.
    std::mutex printing;
    const auto result = pipeline.run(
        [&](const velk::IndexProgress& progress) {
            std::lock_guard guard(printing);
            velkdev::printLine(Json{{"phase", "index"},
                                    {"total", progress.total},
                                    {"done", progress.done},
                                    {"failed", progress.failed},
                                    {"currentName", progress.currentName}});
        },
        [] { return false; }, [] { return false; });
    // Both errors concern the run as a whole and replace the summary. What the earlier phases
    // printed has already gone out by then.
    if (const auto failure = pipeline.modelFailure()) throw std::runtime_error(*failure);
    if (result.saveError) throw std::runtime_error(*result.saveError);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return Json{{"added", sync.added},     {"changed", sync.changed},      {"moved", sync.moved},
                {"missing", sync.missing}, {"indexed", result.succeeded}, {"failed", result.failed},
                {"seconds", seconds}};
}

VELKDEV_COMMAND("index", "DIR --library DATA_DIR [--transient]",
                "add a folder to a library, scan, sync and index it with the built-in embedder",
                [](const velkdev::Args& args) { return velkdev::single([&] { return indexFolder(parse(args)); }); });

}  // namespace
