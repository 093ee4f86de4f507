#pragma once

#include <cstdint>
#include <memory>

#include "VelkStudio/Coordination/Indexing/IndexingWork.hpp"

namespace velk {

class LibraryAnalyzer;
class LibraryStore;

// The passes' work on an open library store: the folder scanner and sync,
// the indexing pipeline, the two backfills, classification, species
// listening (the store's own unless another is given) and the map.
// The store and the analyzer must outlive it.
// Not final: tests order its steps by overriding one or two of them.
class StoreIndexingWork : public IndexingWork {
public:
    static constexpr std::int64_t measureBatchSize = 200;
    static constexpr std::int64_t fileInfoBatchSize = 500;

    StoreIndexingWork(LibraryStore& store, LibraryAnalyzer& analyzer, std::shared_ptr<LibrarySpeciesDetection> species = nullptr);
    ~StoreIndexingWork() override;

    // Walks a root and reconciles its rows; the road each pass takes.
    static bool syncRoot(const RootRecord& root, LibraryStore& store, const CancelToken& token,
                         const IsCanceled& isRootCanceled, const std::function<void(std::int64_t)>& onFound);
    // Workers of the sound measuring: min(max(processors - 2, 2), 8).
    static int measureWorkers();

    bool willCompileListeningModel() override;
    EmbedderFactory::Choice makeEmbedder() override;
    std::vector<std::string> skippedModels() override;
    std::optional<std::string> meta(std::string_view key) override;
    void setMeta(std::string_view key, std::string_view value) override;
    std::int64_t embeddedCount(std::string_view modelVersion) override;
    void markStale(std::string_view currentModelVersion) override;
    void markFieldRecordingsStale() override;
    std::int64_t pendingCount() override;
    std::int64_t descriptorBacklog() override;
    std::int64_t locationBacklog() override;
    bool classificationIsDue() override;
    std::int64_t failedCount() override;
    std::vector<RootRecord> transientRoots() override;
    void setDefaultLocation(const std::optional<GeoPoint>& point) override;
    LibrarySpeciesDetection& species() override { return *species_; }
    bool syncRoot(const RootRecord& root, const CancelToken& token, const IsCanceled& isRootCanceled,
                  const std::function<void(std::int64_t)>& onFound) override;
    IndexOutcome index(const EmbeddingProvider& embedder, const IndexingPipeline::ProgressHandler& onProgress,
                       const IsCanceled& isCanceled, const IsCanceled& shouldStop) override;
    IndexRunResult measure(const CountProgress& onProgress, const IsCanceled& isCanceled) override;
    IndexRunResult readFileInfo(const CountProgress& onProgress, const IsCanceled& isCanceled) override;
    std::optional<std::string> classify() override;
    bool mapIsCurrent(const std::string& modelVersion, std::optional<std::int64_t> clusterCount) override;
    std::shared_ptr<const AnalysisSnapshot> storedMap(const std::string& modelVersion) override;
    std::shared_ptr<const AnalysisSnapshot> analyze(const std::string& modelVersion, bool force,
                                                    std::optional<std::int64_t> clusterCount,
                                                    const Status& status) override;
    std::shared_ptr<const AnalysisSnapshot> recluster(const std::string& modelVersion, std::int64_t k) override;

private:
    LibraryStore& store_;
    LibraryAnalyzer& analyzer_;
    std::shared_ptr<LibrarySpeciesDetection> species_;
};

}  // namespace velk
