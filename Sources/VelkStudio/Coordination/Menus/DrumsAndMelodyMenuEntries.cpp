/*
 * Registers the Melody menu and the drum, melody, loop and MIDI entries in the File and Sample
 * menus. One facts reader gathers the state of the patterns, the melody panel, the note selection
 * and the loop export; small predicates combine those facts to enable or dim the items. Choosing
 * an item looks up the coordinator in charge and calls it, and the note commands share the builder
 * note(), which differs per item in its condition and action.
 */
#include "VelkStudio/Coordination/Menus/DrumsAndMelodyMenuEntries.hpp"

#include <cstdint>
#include <optional>
#include <string>

#include "VelkCore/Features/Music/Melody/MelodyPattern.hpp"
#include "VelkCore/State/Library/SelectionState.hpp"
#include "VelkCore/State/Music/MelodyState.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/Core/SequencerState.hpp"
#include "VelkStudio/Coordination/Drums/DrumSwapsCoordinator.hpp"
#include "VelkStudio/Coordination/Drums/DrumsCoordinator.hpp"
#include "VelkStudio/Coordination/Drums/LoadedSoundsMenu.hpp"
#include "VelkStudio/Coordination/Melody/MelodyCoordinator.hpp"
#include "VelkStudio/Coordination/Drums/MidiImportCoordinator.hpp"
#include "VelkStudio/Coordination/Menus/LibraryMenuEntries.hpp"
#include "VelkStudio/Coordination/Menus/MenuRegistry.hpp"
#include "VelkStudio/Coordination/Menus/SelectionMenuFacts.hpp"
#include "VelkStudio/Coordination/LoopExport/LoopExportCoordinator.hpp"
#include "VelkStudio/Coordination/Menus/MenuConditions.hpp"

namespace velk {

namespace {

using namespace MenuKeys;

const DrumsAndMelodyMenuFacts& loop(const MenuFacts& facts) { return facts.get<DrumsAndMelodyMenuFacts>(); }
using menus::open;
using menus::edits;
// Both parts count: with the panel closed the note commands stay off, whatever the number of
// selected notes.
bool selected(const MenuFacts& facts) { return loop(facts).melodyPanelOpen && loop(facts).selectedNotes > 0; }
// For commands that alter notes; Deselect Notes uses selected alone and so doesn't depend on the
// open condition.
bool changes(const MenuFacts& facts) { return selected(facts) && open(facts); }

// Both callbacks are plain function pointers, so the lambdas passed in can't capture anything; a
// value such as an interval has to be written inside the lambda.
MenuEntry note(std::string id, int group, int order, std::string title, bool (*enabled)(const MenuFacts&),
               void (*act)(MelodyCoordinator&)) {
    // The pointer act is captured by value and the coordinator is looked up when the item runs, so
    // the entry holds no reference to a model.
    return {.id = std::move(id), .menu = "Melody", .group = group, .order = order, .title = std::move(title),
            .enabled = enabled,
            .perform = [act](AppModel& model, const std::string&) { act(area<MelodyCoordinator>(model)); }};
}
// Positive moves up, negative moves down. An octave is 12 semitones, so the four move items pass
// 1, -1, 12 and -12.
void transposeBy(MelodyCoordinator& melody, std::int64_t semitones) { melody.transposeSelectedMelodyNotes(semitones); }

void registerDrumsAndMelodyMenus() {
    MenuRegistry::addMenu("Melody", 400);
    // Runs against the whole model, so the conditions below can stay cheap tests of numbers and
    // flags.
    MenuRegistry::addFactsReader([](MenuFacts& facts, AppModel& model) {
        auto& loop = facts.edit<DrumsAndMelodyMenuFacts>();
        const auto& loopExport = area<LoopExportCoordinator>(model);
        loop.loopHasContent = loopExport.loopHasContent();
        loop.loopExportRunning = loopExport.loopExportRunning();
        loop.drumPatternFull = area<DrumState>(model).pattern().isFull();
        loop.melodyTracks = area<MelodyState>(model).pattern().tracks.size();
        // Uses the same scope as the submenu of loaded sounds below, so the item is enabled by the
        // set of sounds that the submenu is built for.
        loop.loadedSounds = !area<DrumSwapsCoordinator>(model).loadedSoundIDs(LoadedSounds::Scope::all).empty();
        const MelodyState& melody = area<MelodyState>(model);
        loop.melodyPanelOpen = melody.isOpen();
        const MelodyTrack* shown = area<MelodyCoordinator>(model).currentMelodyTrack();
        // Keeps two cases apart: no current track gives an empty optional, a track without notes
        // gives 0.
        loop.currentTrackNotes = shown ? std::optional<std::size_t>(shown->notes.size()) : std::nullopt;
        loop.selectedNotes = melody.selectedNotes().size();
    });

    // The rows are built from the model when submenuEntries is called, while the enabled test
    // relies on the earlier facts.
    MenuRegistry::add({.id = "saveLoadedSounds", .menu = "File", .group = 100, .order = 50,
                       .kind = MenuItem::Kind::submenu, .title = "Save Drum and Melody Sounds to Collection",
                       .enabled = [](const MenuFacts& facts) { return open(facts) && loop(facts).loadedSounds; },
                       .submenuEntries = [](AppModel& model) {
                           return loadedSoundsMenu(model, LoadedSounds::Scope::all);
                       }});
    // Dimmed while an export is running, so a second one can't be started from here, and also
    // while the loop has nothing in it.
    MenuRegistry::add({.id = "exportLoop", .menu = "File", .group = 100, .order = 60, .title = "Export Loop…",
                       .enabled = [](const MenuFacts& facts) {
                           return loop(facts).loopHasContent && !loop(facts).loopExportRunning && open(facts);
                       },
                       .perform = [](AppModel& model, const std::string&) {
                           area<LoopExportCoordinator>(model).exportDrumAndMelodyLoop();
                       }});
    // This item and the drum one below make the same call; the flag, false here and true there,
    // tells the coordinator which of the two was chosen.
    MenuRegistry::add({.id = "openMidi", .menu = "File", .group = 200, .order = 10, .title = "Open MIDI File…",
                       .key = cmdShift("O"), .enabled = open,
                       .perform = [](AppModel& model, const std::string&) {
                           area<MidiImportCoordinator>(model).chooseMidiFile(false);
                       }});
    MenuRegistry::add({.id = "openDrumMidi", .menu = "File", .group = 200, .order = 20,
                       .title = "Open Drum MIDI File…", .key = cmdOption("O"), .enabled = open,
                       .perform = [](AppModel& model, const std::string&) {
                           area<MidiImportCoordinator>(model).chooseMidiFile(true);
                       }});

    // note() takes no key, so the entry gets its key inside a lambda that is called at once. This
    // is the one note command here with a key of its own.
    MenuRegistry::add([] {
        auto entry = note(
            "selectAllNotes", 100, 10, "Select All Notes",
            [](const MenuFacts& facts) {
                // value_or(0) treats a missing track like an empty one, so either dims the item.
                // It asks for notes on the track, not for selected ones, because its purpose is to
                // make the selection.
                return loop(facts).melodyPanelOpen && loop(facts).currentTrackNotes.value_or(0) > 0;
            },
            [](MelodyCoordinator& melody) { melody.selectAllMelodyNotes(); });
        entry.key = cmdOption("A");
        return entry;
    }());
    // The four move items differ just in id, order, title and interval, and all of them use
    // changes, so they need an open panel, at least one selected note and the open condition.
    MenuRegistry::add(note("notesUpSemitone", 100, 20, "Move Notes Up a Semitone", changes,
                           [](MelodyCoordinator& melody) { transposeBy(melody, 1); }));
    MenuRegistry::add(note("notesDownSemitone", 100, 30, "Move Notes Down a Semitone", changes,
                           [](MelodyCoordinator& melody) { transposeBy(melody, -1); }));
    MenuRegistry::add(note("notesUpOctave", 100, 40, "Move Notes Up an Octave", changes,
                           [](MelodyCoordinator& melody) { transposeBy(melody, 12); }));
    MenuRegistry::add(note("notesDownOctave", 100, 50, "Move Notes Down an Octave", changes,
                           [](MelodyCoordinator& melody) { transposeBy(melody, -12); }));
    // Deselecting changes only the selection, so it records no undo step.
    MenuRegistry::add(note("deselectNotes", 200, 10, "Deselect Notes", selected,
                           [](MelodyCoordinator& melody) { melody.setMelodyNoteSelection({}); }));
    MenuRegistry::add(note("deleteNotes", 200, 20, "Delete Selected Notes", changes,
                           [](MelodyCoordinator& melody) { melody.deleteSelectedMelodyNotes(); }));

    // The pattern's fullness comes from the facts, while the samples to add are taken from the
    // selection when the item is chosen.
    MenuRegistry::add({.id = "addToDrums", .menu = "Sample", .group = 100, .order = 150,
                       .title = "Add to Drum Machine",
                       .enabled = [](const MenuFacts& facts) { return edits(facts) && !loop(facts).drumPatternFull; },
                       .perform = [](AppModel& model, const std::string&) {
                           area<DrumsCoordinator>(model).addToDrums(area<SelectionState>(model).actionTargets(),
                                                                    std::nullopt);
                       }});
    // The limit is on tracks already there: with 3 the item is still enabled, with 4 it is dimmed.
    // This count must keep in step with the number of tracks a melody may hold.
    MenuRegistry::add({.id = "addToMelody", .menu = "Sample", .group = 100, .order = 160, .title = "Add to Melody",
                       .enabled = [](const MenuFacts& facts) { return edits(facts) && loop(facts).melodyTracks <= 3; },
                       .perform = [](AppModel& model, const std::string&) {
                           area<MelodyCoordinator>(model).addToMelody(area<SelectionState>(model).actionTargets());
                       }});
}

}  // namespace

VELK_MENU_ENTRIES(registerDrumsAndMelodyMenus);

}  // namespace velk
