/*
 * Loads the species models and runs the indexer with them over the open library. The load methods
 * each put a new model in place under the lock, and run() and refilter() take their own shared
 * pointers under the same lock, then work without it. A model swapped during a pass thus stays
 * alive until that pass ends. The classifier and the labels must be loaded before run(); the
 * filter is optional.
 */
#include "VelkStudio/Coordination/Species/StoreSpeciesDetection.hpp"

#include <utility>

#include "VelkCore/Features/Audio/ML/Runtime/ModelErrors.hpp"
#include "VelkCore/Features/Recording/Species/SpeciesClassifier.hpp"
#include "VelkCore/Features/Recording/Species/SpeciesDetector.hpp"
#include "VelkCore/Features/Recording/Species/SpeciesIndexer.hpp"
#include "VelkCore/Features/Recording/Species/SpeciesLabels.hpp"
#include "VelkCore/Features/Recording/Species/SpeciesLocationFilter.hpp"
#include "VelkCore/Storage/Store/Areas/Places/LibrarySpecies.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/Logging/Log.hpp"

namespace velk {

StoreSpeciesDetection::StoreSpeciesDetection(LibraryStore& store) : store_(store) {}

StoreSpeciesDetection::~StoreSpeciesDetection() = default;

bool StoreSpeciesDetection::isReady() const { return SpeciesClassifier::isInstalled(); }

std::int64_t StoreSpeciesDetection::recordingsNeedingSpecies() {
    // Fetches the whole list from the store just to count it.
    return static_cast<std::int64_t>(store_.species().recordingsNeedingSpecies().size());
}

void StoreSpeciesDetection::loadClassifier() {
    // Loaded before the lock is taken, so that a slow load holds up no one. If it throws, the
    // earlier classifier stays in place.
    std::shared_ptr<const SpeciesClassifier> classifier = SpeciesClassifier::load();
    std::lock_guard guard(lock_);
    classifier_ = std::move(classifier);
}

bool StoreSpeciesDetection::loadLabels() {
    std::optional<SpeciesLabels> labels = SpeciesLabels::load(SpeciesLabels::detectorFile);
    std::lock_guard guard(lock_);
    // A failed load also clears labels loaded earlier, so a later run() throws rather than use the
    // old ones.
    labels_ = labels ? std::make_shared<const SpeciesLabels>(std::move(*labels)) : nullptr;
    return labels_ != nullptr;
}

bool StoreSpeciesDetection::loadLocationFilter() {
    std::shared_ptr<const SpeciesLocationFilter> filter;
    try {
        filter = SpeciesLocationFilter::load();
    } catch (const ModelLoadError& error) {
        // Species then go unfiltered by place rather than not listened for.
        Log::goingPast(Log::models(), "The species place filter was not loaded", error);
    }
    std::lock_guard guard(lock_);
    // Null after a failed load, which replaces any filter loaded before.
    filter_ = std::move(filter);
    return filter_ != nullptr;
}

void StoreSpeciesDetection::run(bool placeFiltered, const Progress& onProgress,
                                const std::function<bool()>& isCanceled) {
    std::shared_ptr<const SpeciesClassifier> classifier;
    std::shared_ptr<const SpeciesLabels> labels;
    std::shared_ptr<const SpeciesLocationFilter> filter;
    {
        std::lock_guard guard(lock_);
        classifier = classifier_;
        labels = labels_;
        // Without `placeFiltered` a loaded filter is left out for this pass but stays loaded.
        filter = placeFiltered ? filter_ : nullptr;
    }
    if (!classifier) throw ModelLoadError::notFound(std::string(SpeciesClassifier::modelName));
    if (!labels) throw ModelLoadError::notFound("species labels");
    // The detector is given the labels themselves and the indexer a plain filter pointer, so the
    // local shared pointers must live until the run returns.
    const SpeciesDetector detector(classifier, *labels);
    SpeciesIndexer::run(store_, detector, filter.get(), onProgress, isCanceled);
}

// Passes a null filter to the indexer when `placeFiltered` is false or no filter has been loaded.
// Needs neither classifier nor labels.
void StoreSpeciesDetection::refilter(bool placeFiltered, const std::optional<std::vector<std::int64_t>>& sampleIDs) {
    std::shared_ptr<const SpeciesLocationFilter> filter;
    if (placeFiltered) {
        std::lock_guard guard(lock_);
        filter = filter_;
    }
    SpeciesIndexer::refilter(store_, filter.get(), sampleIDs);
}

}  // namespace velk
