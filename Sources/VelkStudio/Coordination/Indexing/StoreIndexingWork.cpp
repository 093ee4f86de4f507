/*
 * Carries out the background passes' work on an open library store and its analyzer. The small
 * queries and marks go straight to the store area that owns the rows, while the long runs build a
 * pipeline or backfill for one call, run it to its end on the calling thread and drop it. Progress
 * and cancellation travel as callbacks handed down from the caller. Map calls go to the analyzer,
 * and its results are wrapped as shared, read-only snapshots. Only the store and analyzer
 * references and the species detection last from one call to the next.
 */
#include "VelkStudio/Coordination/Indexing/StoreIndexingWork.hpp"

#include <algorithm>
#include <exception>
#include <string>

#include "VelkCore/Features/Audio/ML/Runtime/ModelLaunchGuard.hpp"
#include "VelkCore/Features/Audio/ML/Runtime/ModelLocator.hpp"
#include "VelkCore/Features/Library/Backfill/DescriptorBackfill.hpp"
#include "VelkCore/Features/Library/Backfill/FileInfoBackfill.hpp"
#include "VelkCore/Features/Library/Scanning/FolderScanner.hpp"
#include "VelkCore/Features/Library/Map/LibraryAnalyzer.hpp"
#include "VelkCore/Model/Records/IndexRecords.hpp"
#include "VelkCore/Model/Records/Places.hpp"
#include "VelkCore/Storage/Store/Areas/Samples/LibraryDerivations.hpp"
#include "VelkCore/Storage/Store/Areas/Embeddings/LibraryEmbeddings.hpp"
#include "VelkCore/Storage/Store/Areas/Samples/LibraryFileMeta.hpp"
#include "VelkCore/Storage/Store/Areas/Places/LibraryPlaces.hpp"
#include "VelkCore/Storage/Store/Areas/Roots/LibraryRoots.hpp"
#include "VelkCore/Storage/Store/Areas/Samples/LibrarySamples.hpp"
#include "VelkCore/Storage/Store/Areas/Editing/LibrarySegments.hpp"
#include "VelkCore/Storage/Store/Areas/Roots/LibrarySync.hpp"
#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Storage/Store/LibraryOpenProblem.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/Concurrency/CancelToken.hpp"
#include "VelkCore/Support/Error.hpp"
#include "VelkCore/Support/Files/VolumeIdentity.hpp"
#include "VelkCore/Support/Logging/Log.hpp"
#include "VelkStudio/Coordination/Indexing/LibraryClassification.hpp"
#include "VelkStudio/Coordination/Species/StoreSpeciesDetection.hpp"

namespace velk {

// A given species detection is taken over; a null one is replaced by the store's own, so species_
// is set from the start and species() can dereference it without a check.
StoreIndexingWork::StoreIndexingWork(LibraryStore& store, LibraryAnalyzer& analyzer,
                                     std::shared_ptr<LibrarySpeciesDetection> species)
    : store_(store),
      analyzer_(analyzer),
      species_(species ? std::move(species) : std::make_shared<StoreSpeciesDetection>(store)) {}

StoreIndexingWork::~StoreIndexingWork() = default;

// Scans the folder first and touches the store only with a finished listing. False covers several
// outcomes: nothing changed, the folder could not be read, the walk was cancelled, or the sync
// failed and was logged. A caller therefore cannot read false as proof that the rows are up to
// date. A full disk is the database error that is reported by an exception instead.
bool StoreIndexingWork::syncRoot(const RootRecord& root, LibraryStore& store, const CancelToken& token,
                                 const IsCanceled& isRootCanceled, const std::function<void(std::int64_t)>& onFound) {
    // Either source stops the work: the token for the pass as a whole, or the callback for this
    // root alone. The same test serves the scan, the check after it and the sync.
    const auto canceled = [&] { return token.isCancelled() || isRootCanceled(); };
    const FolderScanResult result = FolderScanner::scanResult(root.path, canceled, onFound);
    // An unreadable folder must leave here, before its listing is used. Its rows stay untouched,
    // so a folder that cannot be opened does not turn its samples into missing ones.
    if (const auto* unreadable = result.unreadable()) {
        std::string line = "Could not look through ";
        line += unreadable->path;
        line += ": ";
        line += unreadable->reason;
        Log::indexing().notice(line);
        return false;
    }
    // A walk that was cut short may have listed only part of the folder, and syncing that would
    // count the files it had not reached as missing.
    if (canceled()) return false;
    try {
        const SyncResult sync = store.folderSync().sync(root.id, *result.files(), canceled, VolumeLocator::live());
        // One kind of change is enough. A sync with 0 added, 0 changed, 2 moved and 0 missing
        // returns true; four zeros return false.
        return sync.added > 0 || sync.changed > 0 || sync.moved > 0 || sync.missing > 0;
    } catch (const DBError& error) {
        // A full disk is the user's to mend: said, with the disk's room.
        if (error.isDiskFull()) rethrowNamingFullDisk(store.path(), "the new sounds of the folder could not be listed.");
        Log::goingPast(Log::indexing(), "A folder's sync rolled back; its rows stay as they were", error);
        return false;
    } catch (const Error& error) {
        // A cancellation or a failed write: the sync rolled back.
        Log::goingPast(Log::indexing(), "A folder's sync rolled back; its rows stay as they were", error);
        return false;
    }
}

// Takes two off the pipeline's default worker count and keeps the result between 2 and 8. A
// default of 3 gives 1, raised to 2; 6 gives 4; 16 gives 14, lowered to 8.
int StoreIndexingWork::measureWorkers() {
    return std::min(std::max(IndexingPipeline::defaultWorkerCount() - 2, 2), 8);
}

bool StoreIndexingWork::willCompileListeningModel() { return ModelLocator::willCompile("CLAPAudio"); }

EmbedderFactory::Choice StoreIndexingWork::makeEmbedder() { return EmbedderFactory::make(); }

std::vector<std::string> StoreIndexingWork::skippedModels() { return ModelLaunchGuard::standard().skippedModels(); }

std::optional<std::string> StoreIndexingWork::meta(std::string_view key) { return store_.meta(key); }

void StoreIndexingWork::setMeta(std::string_view key, std::string_view value) { store_.setMeta(key, value); }

std::int64_t StoreIndexingWork::embeddedCount(std::string_view modelVersion) {
    return store_.embeddings().embeddedCount(modelVersion);
}

void StoreIndexingWork::markStale(std::string_view currentModelVersion) { store_.samples().markStale(currentModelVersion); }

void StoreIndexingWork::markFieldRecordingsStale() { store_.segments().markFieldRecordingsStale(); }

std::int64_t StoreIndexingWork::pendingCount() { return store_.samples().pendingCount(); }

std::int64_t StoreIndexingWork::descriptorBacklog() { return store_.derivations().descriptorBacklog(); }

std::int64_t StoreIndexingWork::locationBacklog() { return store_.fileMeta().locationBacklog(); }

// The temporary holds just a reference to the store, so making one for each question costs next to
// nothing. It applies the same rule that run() checks first.
bool StoreIndexingWork::classificationIsDue() { return StoreClassification(store_).isDue(); }

std::int64_t StoreIndexingWork::failedCount() { return store_.samples().failedCount(); }

std::vector<RootRecord> StoreIndexingWork::transientRoots() { return store_.rootFolders().transientRoots(); }

void StoreIndexingWork::setDefaultLocation(const std::optional<GeoPoint>& point) { store_.places().setDefaultLocation(point); }

// Lends the own store to the static version, so both ways in share one scan, one cancellation rule
// and one treatment of errors.
bool StoreIndexingWork::syncRoot(const RootRecord& root, const CancelToken& token, const IsCanceled& isRootCanceled,
                                 const std::function<void(std::int64_t)>& onFound) {
    return syncRoot(root, store_, token, isRootCanceled, onFound);
}

// Runs one pipeline over the pending work. isCanceled and shouldStop are passed on separately and
// must keep their order: they have the same type, so the compiler would not notice a swap.
IndexingWork::IndexOutcome StoreIndexingWork::index(const EmbeddingProvider& embedder,
                                                    const IndexingPipeline::ProgressHandler& onProgress,
                                                    const IsCanceled& isCanceled, const IsCanceled& shouldStop) {
    IndexingPipeline pipeline(store_, embedder, IndexingPipeline::defaultWorkerCount(), IndexingPipeline::defaultPageSize);
    IndexOutcome outcome;
    outcome.result = pipeline.run(onProgress, isCanceled, shouldStop);
    // Both failures are asked for after run(), while the pipeline still exists, and copied into
    // the outcome because the pipeline ends with this call.
    outcome.modelFailure = pipeline.modelFailure();
    outcome.loadFailure = pipeline.loadFailure();
    return outcome;
}

// Measures with its own, smaller or equal number of workers than index() when the default count is
// at least 2, in batches of measureBatchSize.
IndexRunResult StoreIndexingWork::measure(const CountProgress& onProgress, const IsCanceled& isCanceled) {
    DescriptorBackfill backfill(store_, measureWorkers(), measureBatchSize);
    return backfill.run(onProgress, isCanceled);
}

IndexRunResult StoreIndexingWork::readFileInfo(const CountProgress& onProgress, const IsCanceled& isCanceled) {
    FileInfoBackfill backfill(store_, fileInfoBatchSize);
    return backfill.run(onProgress, isCanceled);
}

// Calling this with nothing due does no harm: run() repeats the due check and returns nothing.
std::optional<std::string> StoreIndexingWork::classify() {
    StoreClassification steps(store_);
    return steps.run();
}

bool StoreIndexingWork::mapIsCurrent(const std::string& modelVersion, std::optional<std::int64_t> clusterCount) {
    return analyzer_.isCurrent(modelVersion, clusterCount);
}

// Only reads what is stored. A null pointer stands for the analyzer's empty answer, so callers
// must test it before use.
std::shared_ptr<const AnalysisSnapshot> StoreIndexingWork::storedMap(const std::string& modelVersion) {
    std::optional<AnalysisSnapshot> snapshot = analyzer_.loadSnapshot(modelVersion);
    if (!snapshot) return nullptr;
    return std::make_shared<const AnalysisSnapshot>(std::move(*snapshot));
}

// Unlike storedMap(), this may compute a new map. The analyzer gets force, the group count and the
// status callback unchanged; an empty group count is passed on as empty, not replaced by a number
// here.
std::shared_ptr<const AnalysisSnapshot> StoreIndexingWork::analyze(const std::string& modelVersion, bool force,
                                                                   std::optional<std::int64_t> clusterCount,
                                                                   const Status& status) {
    std::optional<AnalysisSnapshot> snapshot = analyzer_.refresh(modelVersion, force, clusterCount, status);
    if (!snapshot) return nullptr;
    return std::make_shared<const AnalysisSnapshot>(std::move(*snapshot));
}

// Takes a definite group count, where analyze() accepts none. The snapshot is moved into shared,
// constant storage, so holders of an earlier one keep theirs unchanged.
std::shared_ptr<const AnalysisSnapshot> StoreIndexingWork::recluster(const std::string& modelVersion, std::int64_t k) {
    std::optional<AnalysisSnapshot> snapshot = analyzer_.recluster(modelVersion, k);
    if (!snapshot) return nullptr;
    return std::make_shared<const AnalysisSnapshot>(std::move(*snapshot));
}

}  // namespace velk
