/*
 * Suggests a kit of samples around one anchor sample, lets each slot's pick be changed by ear, and
 * turns the picks into a drum pattern. buildKit has to come first, as it sets the slots and the
 * anchor that the other methods read from the drum state. A pick is not stored as a sample but as
 * an index into the slot's candidate list, so kitPick works it out anew each time. The any-sound
 * lists are cached on the host by slot id and belong to one anchor.
 */
#include "VelkStudio/Coordination/Drums/DrumKitsCoordinator.hpp"

#include <algorithm>
#include <utility>

#include "VelkCore/Features/Library/List/Table/SampleTable.hpp"
#include "VelkCore/Features/Music/Drums/DrumPattern.hpp"
#include "VelkCore/Features/Music/Drums/DrumPreset.hpp"
#include "VelkCore/Features/Music/Kits/KitBuilder.hpp"
#include "VelkCore/Features/Library/Map/LibraryAnalyzer.hpp"
#include "VelkCore/State/Music/DrumState.hpp"
#include "VelkStudio/Coordination/Drums/DrumSwapsCoordinator.hpp"
#include "VelkStudio/Coordination/Drums/DrumSwapsHost.hpp"
#include "VelkStudio/Coordination/Drums/DrumsCoordinator.hpp"

namespace velk {

void DrumKitsCoordinator::buildKit(std::int64_t around) {
    const auto snapshot = host_.snapshot();
    const SampleRecord* anchor = host_.samples()[around];
    // Both are needed before anything is touched, so a failure leaves the current kit as it was.
    if (!snapshot || !anchor) {
        host_.showFailure(std::string(needsMapMessage));
        return;
    }
    auto slots = KitBuilder::suggest(*anchor, DrumSwapsCoordinator::libraryView(host_.libraryRecords()),
                                     snapshot->index, KitBuilder::defaultCategories(), perSlot);
    host_.drums().beginKit(std::move(slots), around);
    // The cached lists were ranked for the previous anchor and could be served for equal slot ids
    // if they stayed.
    host_.kitAnySoundPools().clear();
    setShowKit(true);
}

std::vector<std::int64_t> DrumKitsCoordinator::kitAnySoundPool(const KitSlot& slot) {
    auto& pools = host_.kitAnySoundPools();
    // A kept list is returned before the map or the anchor is looked at.
    if (const auto found = pools.find(slot.id); found != pools.end()) return found->second;
    const auto snapshot = host_.snapshot();
    const auto& anchorID = host_.drums().kitAnchor();
    const SampleRecord* anchor = anchorID ? host_.samples()[*anchorID] : nullptr;
    // Not kept: tried again once the map exists.
    if (!snapshot || !anchor) return {};
    auto pool = KitBuilder::anySoundCandidates(*anchor, DrumSwapsCoordinator::libraryView(host_.libraryRecords()),
                                               snapshot->index, perSlot);
    pools.emplace(slot.id, pool);
    return pool;
}

std::vector<std::int64_t> DrumKitsCoordinator::kitCandidates(const KitSlot& slot) {
    const KitChoices& choices = host_.drums().kitChoices();
    // The any-sound list is computed only for a slot switched to it.
    return choices.candidates(slot, choices.usesAnySound(slot.id) ? kitAnySoundPool(slot) : std::vector<std::int64_t>{});
}

std::int64_t DrumKitsCoordinator::choiceOf(const KitSlot& slot) const {
    const auto& choice = host_.drums().kitChoice();
    const auto found = choice.find(slot.id);
    // A slot without a recorded choice stands at its first candidate.
    return found == choice.end() ? 0 : found->second;
}

const SampleRecord* DrumKitsCoordinator::kitPick(const KitSlot& slot) {
    const auto candidates = kitCandidates(slot);
    if (candidates.empty()) return nullptr;
    // The candidate list can shrink after the choice was made, so the index is held within it:
    // choice 5 among 3 candidates gives 2, and a negative one gives 0. The result can still be
    // null when the chosen id has no record.
    const auto at = std::min<std::int64_t>(choiceOf(slot), static_cast<std::int64_t>(candidates.size()) - 1);
    return host_.samples()[candidates[static_cast<std::size_t>(std::max<std::int64_t>(at, 0))]];
}

std::vector<SampleRecord> DrumKitsCoordinator::kitSamples() {
    std::vector<SampleRecord> picks;
    for (const KitSlot& slot : host_.drums().kitSlots())
        if (const SampleRecord* pick = kitPick(slot)) picks.push_back(*pick);
    return picks;
}

void DrumKitsCoordinator::playPick(const KitSlot& slot) {
    if (const SampleRecord* pick = kitPick(slot)) host_.select(pick->id, true, false, false);
}

void DrumKitsCoordinator::cycleKit(const KitSlot& slot, std::int64_t offset) {
    const auto count = static_cast<std::int64_t>(kitCandidates(slot).size());
    // With one candidate there is nothing to move to, and with none the remainder below would
    // divide by zero.
    if (count < 2) return;
    // In C++ the remainder of a negative number is negative, hence the added count: from 0 by -1
    // among 4 gives -1, then 3, so stepping back from the first reaches the last.
    host_.drums().chooseKit(((choiceOf(slot) + offset) % count + count) % count, slot);
    playPick(slot);
}

void DrumKitsCoordinator::chooseAnySound(const KitSlot& slot) {
    host_.drums().updateKitChoices([&](KitChoices& choices) { choices.useAnySound(slot.id); });
    // An index into the category's list means nothing in the any-sound list, so the slot starts at
    // the top again.
    host_.drums().chooseKit(0, slot);
    playPick(slot);
}

void DrumKitsCoordinator::useCategory(const KitSlot& slot) {
    host_.drums().updateKitChoices([&](KitChoices& choices) { choices.useCategory(slot.id); });
    host_.drums().chooseKit(0, slot);
    playPick(slot);
}

void DrumKitsCoordinator::ruleOutKitPick(const KitSlot& slot) {
    const SampleRecord* pick = kitPick(slot);
    if (!pick) return;
    // The id is copied before the choices change, since the pick is worked out from them.
    const std::int64_t ruledOut = pick->id;
    host_.drums().updateKitChoices([&](KitChoices& choices) { choices.exclude(ruledOut, slot.id); });
    // Back to the first of what remains. If nothing remains, playPick finds no pick and stays
    // silent.
    host_.drums().chooseKit(0, slot);
    playPick(slot);
}

void DrumKitsCoordinator::loadKitIntoDrums() {
    DrumState& drums = host_.drums();
    // The new pattern starts without tracks and takes over the current swing; it replaces the old
    // one only once it is complete.
    DrumPattern made({}, drums.pattern().swing, 1);
    const auto groove = DrumPreset::preset(drums.session().document.presetID, drums.userPresets());
    const std::vector<KitSlot> slots = drums.kitSlots();
    for (const KitSlot& slot : slots) {
        const auto candidates = kitCandidates(slot);
        if (candidates.empty()) continue;
        // The same clamping as in kitPick, repeated here because the track needs the whole
        // candidate list as well as the pick.
        const auto at = std::min<std::int64_t>(choiceOf(slot), static_cast<std::int64_t>(candidates.size()) - 1);
        const SampleRecord* record = host_.samples()[candidates[static_cast<std::size_t>(std::max<std::int64_t>(at, 0))]];
        if (!record) continue;
        // The slot's own category comes first, then the sample's; with neither, the track is named
        // "Sample" and has no category.
        const auto category = slot.category ? slot.category : record->effectiveCategory();
        // A slot past the pattern's last track is dropped.
        made.addTrack(record->id, category.value_or("Sample"), category, candidates, true, groove, std::nullopt);
    }
    DrumsCoordinator& edits = host_.drumEdits();
    edits.beginSequencerEdit("Try Kit in Drum Machine");
    edits.applyDrumPattern(std::move(made));
    edits.finishSequencerEdit();
    // Opened after the gesture has closed, so the undo step covers the pattern change alone.
    edits.openDrums();
}

}  // namespace velk
