/*
 * Handles the drum writes that take more than a plain store, such as saving the variation,
 * limiting the shown bar and resetting the kit.
 */
#include "VelkCore/State/Music/DrumState.hpp"

#include <algorithm>

#include "VelkCore/Support/State/Preferences.hpp"

namespace velk {

DrumState::DrumState(Preferences& defaults, DrumSession session) : defaults_(defaults), session_(std::move(session)) {
    const auto stored = defaults_.string(variationKey);
    // A missing entry and a text that names no variation both give medium; the fallback is not
    // written back.
    variation_.set(stored ? drumVariationFrom(*stored).value_or(DrumVariation::medium) : DrumVariation::medium);
}

void DrumState::setVariation(DrumVariation variation) {
    variation_.set(variation);
    defaults_.set(variationKey, std::string(toString(variation)));
}

void DrumState::showBar(std::int64_t bar) {
    // Four bars make 3 the last index, so a request for 9 shows 3. With no bars the limit stays 0,
    // as std::clamp needs an upper bound not below the lower.
    const std::int64_t last = std::max<std::int64_t>(session_.untracked().document.pattern.bars - 1, 0);
    bar_.set(std::clamp<std::int64_t>(bar, 0, last));
}

void DrumState::setUserPresets(std::vector<DrumPreset> presets) {
    if (presets == userPresets_.untracked()) return;
    userPresets_.set(std::move(presets));
    groovesDidChange();
}

void DrumState::beginKit(std::vector<KitSlot> slots, std::optional<std::int64_t> around) {
    kitSlots_.set(std::move(slots));
    kitChoice_.set({});
    kitChoices_.set({});
    kitAnchor_.set(around);
}

void DrumState::chooseKit(std::int64_t candidate, const KitSlot& slot) {
    // Choosing again for the same slot id replaces the earlier candidate.
    kitChoice_.modify([&](auto& choice) { choice[slot.id] = candidate; });
}

}  // namespace velk
