#pragma once

#include <memory>
#include <mutex>
#include <optional>

#include "VelkStudio/Coordination/Species/LibrarySpeciesDetection.hpp"

namespace velk {

class LibraryStore;
class SpeciesClassifier;
class SpeciesLabels;
class SpeciesLocationFilter;

// Listening for species in the recordings of an open library: the installed
// classifier, its label list and the place filter, loaded for a pass, and the
// indexer over the store. The store must outlive it. The loaded models are
// swapped under a lock, so a refilter may load its filter while a pass runs.
class StoreSpeciesDetection final : public LibrarySpeciesDetection {
public:
    explicit StoreSpeciesDetection(LibraryStore& store);
    ~StoreSpeciesDetection() override;

    bool isReady() const override;
    std::int64_t recordingsNeedingSpecies() override;
    void loadClassifier() override;
    bool loadLabels() override;
    bool loadLocationFilter() override;
    void run(bool placeFiltered, const Progress& onProgress, const std::function<bool()>& isCanceled) override;
    void refilter(bool placeFiltered, const std::optional<std::vector<std::int64_t>>& sampleIDs) override;

private:
    LibraryStore& store_;
    mutable std::mutex lock_;
    std::shared_ptr<const SpeciesClassifier> classifier_;
    std::shared_ptr<const SpeciesLabels> labels_;
    std::shared_ptr<const SpeciesLocationFilter> filter_;
};

}  // namespace velk
