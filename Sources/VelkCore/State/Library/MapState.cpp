/*
 * Stores what the map's controls choose and runs the matching callback after a real change. Colour
 * mode and axes take the result of the write as the sign of a change, while weights edited in
 * place are compared with an earlier copy.
 */
#include "VelkCore/State/Library/MapState.hpp"

#include <algorithm>

namespace velk {

void MapState::setColorMode(MapColorMode mode) {
    if (colorMode_.set(mode) && colorModeChanged_) colorModeChanged_();
}

void MapState::setAxes(std::optional<Axes> axes) {
    if (axes_.set(axes) && axesChanged_) axesChanged_();
}

void MapState::setSimilarSoundsWeights(SimilarSoundsWeights weights) {
    if (similarSoundsWeights_.set(weights) && similarSoundsWeightsChanged_) similarSoundsWeightsChanged_();
}

void MapState::modifySimilarSoundsWeights(const std::function<void(SimilarSoundsWeights&)>& change) {
    // Copied before the edit, since modify changes the held weights in place. A change that moves
    // a weight and puts it back compares equal here and runs no callback.
    const SimilarSoundsWeights before = similarSoundsWeights_.untracked();
    similarSoundsWeights_.modify(change);
    if (!(similarSoundsWeights_.untracked() == before) && similarSoundsWeightsChanged_) similarSoundsWeightsChanged_();
}

void MapState::keepSweep(const std::function<bool(std::int64_t)>& keep) {
    const auto& swept = sweep_.untracked();
    std::vector<std::int64_t> kept;
    kept.reserve(swept.size());
    std::copy_if(swept.begin(), swept.end(), std::back_inserter(kept), keep);
    // Filtering can only shorten the list, so equal sizes mean nothing was dropped: 4, 9, 2
    // without 9 leaves 4, 2 and is stored.
    if (kept.size() != swept.size()) sweep_.set(std::move(kept));
}

std::vector<std::pair<std::string_view, const ObservedBase*>> MapState::observables() const {
    return {{"colorMode", &colorMode_},       {"axes", &axes_},
            {"layout", &layout_},             {"similarSoundsWeights", &similarSoundsWeights_},
            {"unavailable", &unavailable_},   {"sweep", &sweep_}};
}

}  // namespace velk
