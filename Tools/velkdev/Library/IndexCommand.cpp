/*
 * Takes a folder through scan, sync and indexing into a library's database, printing a JSON line
 * for each phase and returning a summary. parse checks the arguments, and indexFolder then runs
 * the phases in a fixed order, as each needs the result of the one before: the scan's files feed
 * the sync, and the sync's rows are what gets indexed. builtInMode decides between the two whether
 * the built-in embedder may be used on this library. The version stored in the library's meta
 * links one run to the next: it is read before indexing and written after it.
 */
#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>

#include "Command.hpp"
#include "VelkCore/Features/Audio/ML/Embedders/EmbedderFactory.hpp"
#include "VelkCore/Features/Audio/ML/Embedders/HandcraftedEmbedder.hpp"
#include "VelkCore/Features/Library/Indexing/IndexingPipeline.hpp"
#include "VelkCore/Features/Library/Scanning/FolderScanner.hpp"
#include "VelkCore/Model/Records/IndexRecords.hpp"
#include "VelkCore/Storage/Store/Areas/Embeddings/LibraryEmbeddings.hpp"
#include "VelkCore/Storage/Store/Areas/Roots/LibraryRoots.hpp"
#include "VelkCore/Storage/Store/Areas/Samples/LibrarySamples.hpp"
#include "VelkCore/Storage/Store/Areas/Editing/LibrarySegments.hpp"
#include "VelkCore/Storage/Store/Areas/Roots/LibrarySync.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/Files/VolumeIdentity.hpp"

namespace {

using velkdev::Json;

// builtInMode reads the version under this key and indexFolder writes it, so both must go on using
// the same one.
constexpr const char* modelVersionKey = "model_version";

// parse returns this only with both paths filled in, so indexFolder does not check them again.
struct IndexArgs {
    std::string folder;
    std::filesystem::path dataFolder;
    bool transient = false;
};

// Options may stand before or after the folder. A second plain argument is an error, as one run
// indexes one folder.
IndexArgs parse(const velkdev::Args& args) {
    IndexArgs out;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--transient") {
            out.transient = true;
        } else if (args[i] == "--library") {
            if (i + 1 >= args.size()) throw std::runtime_error("--library needs a value.");
            // Whatever follows is taken as the value, and the step forward keeps it from being
            // read as the folder to index.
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

// The built-in embedder held against what the library stores already, as the
// application's indexing pass holds the embedder it could load: a library
// whose vectors are another model's keeps them.
velk::EmbeddingMode builtInMode(velk::LibraryStore& store) {
    const velk::EmbedderFactory::Choice choice{std::make_shared<const velk::HandcraftedEmbedder>(), true, {}, {},
                                               std::nullopt};
    const std::optional<std::string> stored = store.meta(modelVersionKey);
    // The count is of vectors made by the stored version, which need not be the built-in
    // embedder's. A library with no version stored counts as having 0, without asking the store.
    return velk::EmbeddingMode::resolve(choice, stored, stored ? store.embeddings().embeddedCount(*stored) : 0);
}

// Folder to rows, as the application does it: add the folder, scan, sync,
// then index everything pending with the built-in embedder, save, and
// remember the model version, so that searches find the vectors.
Json indexFolder(const IndexArgs& args) {
    const auto started = std::chrono::steady_clock::now();
    // Comes before the store is opened, since SQLite creates a database file but not the folders
    // above it.
    std::filesystem::create_directories(args.dataFolder);
    velk::LibraryStore store(args.dataFolder / "library.sqlite");
    const auto& locator = velk::VolumeLocator::live();

    // The scan runs before the root is added, so a folder that cannot be read ends the command
    // without leaving a root in the library.
    const auto scanned = velk::FolderScanner::scanResult(args.folder, {}, {});
    if (const auto* unreadable = scanned.unreadable()) {
        throw std::runtime_error("The folder " + unreadable->path + " cannot be read: " + unreadable->reason + ".");
    }
    // std::get throws if the result holds something other than files; the unreadable case has been
    // dealt with just above.
    const auto& files = std::get<velk::FolderScanResult::Files>(scanned.value).files;
    velkdev::printLine(Json{{"phase", "scan"}, {"found", files.size()}});

    // The canonical path is absolute, with links and ".." resolved, so one folder reached in
    // different ways is added under one path.
    const std::string rootPath = std::filesystem::canonical(args.folder).native();
    const velk::RootRecord root = store.rootFolders().addRoot(rootPath, args.transient, locator);
    const velk::SyncResult sync = store.folderSync().sync(root.id, files, {}, locator);
    velkdev::printLine(Json{{"phase", "sync"},
                            {"added", sync.added},
                            {"changed", sync.changed},
                            {"moved", sync.moved},
                            {"missing", sync.missing},
                            {"unchanged", sync.unchanged}});

    const velk::EmbeddingMode mode = builtInMode(store);
    const auto embedder = mode.provider();
    velk::IndexRunResult result;
    // Without a provider the whole index phase is skipped: the folder is scanned and synced, no
    // vectors are made and the stored version stays.
    if (embedder) {
        // Samples of another version, and recordings cut by an older
        // segmenter, are indexed again.
        store.samples().markStale(mode.version());
        store.segments().markFieldRecordingsStale();
        // As in the application, a run with nothing to do leaves the version alone.
        const bool pending = store.samples().pendingCount() > 0;
        // pending has to be read before this pipeline runs, as the run works through the very
        // samples it counts. Read afterwards, it could be false after a run that did index
        // something.
        velk::IndexingPipeline pipeline(store, *embedder, velk::IndexingPipeline::defaultWorkerCount(),
                                        velk::IndexingPipeline::defaultPageSize);
        // Progress may be reported from several workers at once; the lock keeps each printed line
        // whole.
        std::mutex printing;
        result = pipeline.run(
            [&](const velk::IndexProgress& progress) {
                std::lock_guard guard(printing);
                velkdev::printLine(Json{{"phase", "index"},
                                        {"total", progress.total},
                                        {"done", progress.done},
                                        {"failed", progress.failed},
                                        {"currentName", progress.currentName}});
            },
            [] { return false; }, [] { return false; });
        // Both failures are thrown before the version is stored, so a failed run never marks the
        // library as holding this model's vectors.
        if (const auto failure = pipeline.modelFailure()) throw std::runtime_error(*failure);
        if (result.saveError) throw std::runtime_error(*result.saveError);
        // Both conditions count. An interrupted run must not claim the version, and a repeat over
        // an unchanged folder with nothing pending leaves the stored one as it was.
        if (result.completed && pending) store.setMeta(modelVersionKey, mode.version());
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // "indexed" counts the samples that succeeded in this run, not all those in the library, and
    // "seconds" covers scan and sync as well as indexing.
    return Json{{"added", sync.added},     {"changed", sync.changed},      {"moved", sync.moved},
                {"missing", sync.missing}, {"indexed", result.succeeded}, {"failed", result.failed},
                {"seconds", seconds}};
}

// parse is called inside the lambda given to single, so a bad argument's exception takes the same
// way out as a failure while indexing.
VELKDEV_COMMAND("index", "DIR --library DATA_DIR [--transient]",
                "add a folder to a library, scan, sync and index it with the built-in embedder",
                [](const velkdev::Args& args) { return velkdev::single([&] { return indexFolder(parse(args)); }); });

}  // namespace
