/*
 * Answers the inspector's questions from the store and from the detector's label list, which is
 * loaded at the first question for a kind.
 */
#include "VelkStudio/Coordination/Species/StoreSpeciesOccurrences.hpp"

#include "VelkCore/Storage/Store/Areas/Places/LibrarySpecies.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"

namespace velk {

std::vector<SpeciesOccurrence> StoreSpeciesOccurrences::speciesOccurrences(std::int64_t sampleID,
                                                                           double minimumConfidence) {
    return store_.species().speciesOccurrences(sampleID, static_cast<float>(minimumConfidence));
}

std::optional<SpeciesKind> StoreSpeciesOccurrences::kind(std::string_view scientific) {
    // A load that gives no labels counts as done too, so it is not tried again for this object.
    std::call_once(labelsRead_, [this] { labels_ = SpeciesLabels::load(SpeciesLabels::detectorFile); });
    if (!labels_) return std::nullopt;
    return labels_->kindOfScientific(scientific);
}

}  // namespace velk
