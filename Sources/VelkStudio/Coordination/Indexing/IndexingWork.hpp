#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "VelkCore/Features/Audio/ML/Embedders/EmbedderFactory.hpp"
#include "VelkCore/Features/Library/Indexing/IndexingPipeline.hpp"
#include "VelkCore/Model/Records/IndexRecords.hpp"
#include "VelkCore/Model/Records/Places.hpp"

namespace velk {

struct AnalysisSnapshot;
class CancelToken;
class EmbeddingMode;
class LibrarySpeciesDetection;

// The library work the background passes drive: model preparation, the
// library's small counts and marks, one root's scan and the long runs.
// The application does it on the open library; tests script it. The long
// runs block and are called away from the main queue; the small queries are
// called on the main queue.
class IndexingWork {
public:
    using CountProgress = std::function<void(std::int64_t done, std::int64_t total)>;
    using Status = std::function<void(const std::string&)>;
    using IsCanceled = std::function<bool()>;

    struct IndexOutcome {
        IndexRunResult result;
        std::optional<std::string> modelFailure;
        // The listening model could not be loaded at its first prediction.
        std::optional<ModelLoadError> loadFailure;
    };

    virtual ~IndexingWork() = default;

    // Model preparation.
    virtual bool willCompileListeningModel() = 0;
    virtual EmbedderFactory::Choice makeEmbedder() = 0;
    // Models skipped after a crash while loading; throws when that record
    // cannot be read.
    virtual std::vector<std::string> skippedModels() = 0;

    // Small queries and marks. The marks and setMeta throw DBError on failure.
    virtual std::optional<std::string> meta(std::string_view key) = 0;
    virtual void setMeta(std::string_view key, std::string_view value) = 0;
    virtual std::int64_t embeddedCount(std::string_view modelVersion) = 0;
    virtual void markStale(std::string_view currentModelVersion) = 0;
    virtual void markFieldRecordingsStale() = 0;
    virtual std::int64_t pendingCount() = 0;
    virtual std::int64_t descriptorBacklog() = 0;
    virtual std::int64_t locationBacklog() = 0;
    // Embeddings of the listening model with a category backlog, stale moods
    // or stale segment sounds.
    virtual bool classificationIsDue() = 0;
    virtual std::int64_t failedCount() = 0;
    virtual std::vector<RootRecord> transientRoots() = 0;
    virtual void setDefaultLocation(const std::optional<GeoPoint>& point) = 0;
    virtual LibrarySpeciesDetection& species() = 0;

    // Walks one root and reconciles its rows: whether anything changed.
    virtual bool syncRoot(const RootRecord& root, const CancelToken& token, const IsCanceled& isRootCanceled,
                          const std::function<void(std::int64_t)>& onFound) = 0;
    virtual IndexOutcome index(const EmbeddingProvider& embedder, const IndexingPipeline::ProgressHandler& onProgress,
                               const IsCanceled& isCanceled, const IsCanceled& shouldStop) = 0;
    virtual IndexRunResult measure(const CountProgress& onProgress, const IsCanceled& isCanceled) = 0;
    virtual IndexRunResult readFileInfo(const CountProgress& onProgress, const IsCanceled& isCanceled) = 0;
    // Categories, moods and segment sounds: nothing, or the sentence to show.
    virtual std::optional<std::string> classify() = 0;
    // Whether the stored map was made from exactly the library's current
    // inputs for this group count, so analysing would only read it back.
    // Throws on failure.
    virtual bool mapIsCurrent(const std::string& modelVersion, std::optional<std::int64_t> clusterCount) = 0;
    // The stored map read back as it is; nothing when none is usable.
    virtual std::shared_ptr<const AnalysisSnapshot> storedMap(const std::string& modelVersion) = 0;
    // The map brought up to date; nothing with fewer than two embedded
    // samples. Throws on failure.
    virtual std::shared_ptr<const AnalysisSnapshot> analyze(const std::string& modelVersion, bool force,
                                                            std::optional<std::int64_t> clusterCount,
                                                            const Status& status) = 0;
    // The stored map regrouped; nothing when none is stored. Throws on failure.
    virtual std::shared_ptr<const AnalysisSnapshot> recluster(const std::string& modelVersion, std::int64_t k) = 0;
};

// What the passes read and write on the application model, on the main queue.
class IndexingHost {
public:
    virtual ~IndexingHost() = default;

    virtual void setStatusMessage(const std::string& text) = 0;
    // The error alert with this sentence and no detail.
    virtual void postError(const std::string& sentence) = 0;
    virtual void show(const std::exception& error, const std::string& sentence) = 0;
    virtual void showModelProblem(const std::string& problem) = 0;
    virtual void setSkippedModels(std::vector<std::string> models) = 0;
    // The pass's embeddings; the capabilities follow it.
    virtual void useEmbeddingMode(const EmbeddingMode& mode) = 0;
    virtual void reportModelStoppedWorking(const std::string& failure, std::int64_t waiting) = 0;
    virtual void setFailedCount(std::int64_t count) = 0;
    virtual void reloadSamples() = 0;
    // Calls `then` on the main queue once the list reloads asked for so far
    // are shown; hosts without a list call it at once.
    virtual void afterListReloads(std::function<void()> then) { then(); }
    virtual void reloadLocations() = 0;
    virtual void bumpFileInfoRevision() = 0;
    virtual void speciesChanged() = 0;
    // A demo set-up or tour that waits for the first index stops waiting.
    virtual void stopWaitingForFirstIndex() = 0;

    // The added folders in the model's order, and whether drives are connected.
    virtual std::vector<RootRecord> roots() = 0;
    virtual bool hasDevices() = 0;

    // The sound map: the loaded analysis, the group count asked for, and
    // everything that follows a new analysis.
    virtual std::shared_ptr<const AnalysisSnapshot> analysisSnapshot() = 0;
    virtual void setAnalysisSnapshot(std::shared_ptr<const AnalysisSnapshot> snapshot) = 0;
    virtual std::int64_t clusterCount() = 0;
    virtual void setClusterCount(std::int64_t count) = 0;
    virtual void afterSnapshotChange(bool layoutChanged) = 0;
};

}  // namespace velk
