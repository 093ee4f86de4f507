#include "VelkCore/State/Library/MapState.hpp"

#include <algorithm>

namespace velk {

void MapState::setColorMode(MapColorMode mode) {
    if (colorMode_.set(mode) && colorModeChanged_) colorModeChanged_();
}

void MapState::setAxes(std::optional<Axes> axes) {
    if (axes_.set(axes) && axesChanged_) axesChanged_();
}

void MapState::setAspectWeights(SimilarSoundsWeights weights) {
    if (aspectWeights_.set(weights) && aspectWeightsChanged_) aspectWeightsChanged_();
}

void MapState::modifyAspectWeights(const std::function<void(SimilarSoundsWeights&)>& change) {
    const SimilarSoundsWeights before = aspectWeights_.untracked();
    aspectWeights_.modify(change);
    if (!(aspectWeights_.untracked() == before) && aspectWeightsChanged_) aspectWeightsChanged_();
}

void MapState::keepSweep(const std::function<bool(std::int64_t)>& keep) {
    const auto& swept = sweep_.untracked();
    std::vector<std::int64_t> kept;
    kept.reserve(swept.size());
    std::copy_if(swept.begin(), swept.end(), std::back_inserter(kept), keep);
    if (kept.size() != swept.size()) sweep_.set(std::move(kept));
}

std::vector<std::pair<std::string_view, const ObservedBase*>> MapState::observables() const {
    return {{"colorMode", &colorMode_},       {"axes", &axes_},
            {"layout", &layout_},             {"aspectWeights", &aspectWeights_},
            {"unavailable", &unavailable_},   {"sweep", &sweep_}};
}

}  // namespace velk
