/*
 * Copies what the menus need to know about the chosen samples out of the library into the menu
 * facts. One lookup serves both the focused sample and the action targets, so both are described
 * by the same rules. The window's own selection goes through a registered facts reader, which
 * calls the same function that other selections can use.
 */
#include "VelkStudio/Coordination/Menus/SelectionMenuFacts.hpp"

#include "VelkCore/Features/Music/Cues/CueStorage.hpp"
#include "VelkCore/State/Library/SelectionState.hpp"
#include "VelkStudio/Composition/Library/LibraryCache.hpp"
#include "VelkStudio/Composition/Window/MenuFacts.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/Focus/FocusCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Coordination/Menus/MenuRegistry.hpp"

namespace velk {

void describeSelection(MenuFacts& facts, AppModel& model, const SelectionState& selection) {
    const SampleTable& table = area<LibraryDataCoordinator>(model).sampleByID();
    const auto target = [&](std::int64_t id) -> std::optional<SelectionMenuFacts::Target> {
        const SampleRecord* record = table[id];
        // An unknown id yields no record but stays in the id list. Targets 4, 9 and 12 with 9
        // unknown give three ids and two records, so the two lists must not be paired by index.
        if (!record) return std::nullopt;
        SelectionMenuFacts::Target result;
        result.favorite = record->favorite;
        result.hidden = record->hidden;
        result.cuesInOwnFile =
            CueStorages::make(record->ext, area<LibraryCache>(model).usbSampleIDs.contains(id)) == CueStorage::inFile;
        result.fieldRecording = record->isFieldRecording();
        result.duration = record->duration;
        // The stored trim, clamped as playback reads it, tells what noise reduction the file carries.
        if (const auto trim = area<FocusCoordinator>(model).clampedTrim(*record)) {
            // Without a trim this stays false and the reduction stays empty, which the noise items
            // read as nothing applied yet.
            result.hasStoredTrim = true;
            result.noiseReduction = trim->edit.noiseReduction;
        }
        return result;
    };
    auto& inputs = facts.edit<SelectionMenuFacts>();
    inputs.focusedID = selection.selectedID();
    inputs.focusedRecord = inputs.focusedID ? target(*inputs.focusedID) : std::nullopt;
    inputs.targets = selection.actionTargets();
    // The records are appended below, so facts that are filled a second time would otherwise keep
    // the earlier ones.
    inputs.targetRecords.clear();
    for (const std::int64_t id : inputs.targets) {
        if (auto found = target(id)) inputs.targetRecords.push_back(*found);
    }
}

namespace {

// The window's own selection: without it the bar never sees a chosen sample.
void readWindowSelectionFacts() {
    MenuRegistry::addFactsReader(
        [](MenuFacts& facts, AppModel& model) { describeSelection(facts, model, area<SelectionState>(model)); });
}

}  // namespace

VELK_MENU_ENTRIES(readWindowSelectionFacts);

}  // namespace velk
