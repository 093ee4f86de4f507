/*
 * Adds the Sample menu and its commands for the focused sound: preview, similar sounds, kits, the
 * editor with its tools and zooms, and splitting. The reader gathers playback, editor and split
 * state into SampleMenuFacts, while the rules also use the selection and library facts that other
 * areas fill. Actions read the live model again when they run, so a selection that has gone in the
 * meantime leads to no action. Two submenus are built through parent ids: the tools come from a
 * callback, the zooms from entries of their own.
 */
#include "VelkStudio/Coordination/Menus/SampleMenuEntries.hpp"

#include "VelkStudio/Composition/Editor/SampleEditorPanelValues.hpp"
#include "VelkCore/State/Library/SelectionState.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/Drums/DrumKitsCoordinator.hpp"
#include "VelkStudio/Coordination/Editor/EditorCoordinator.hpp"
#include "VelkCore/State/Editor/EditorState.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Coordination/Menus/LibraryMenuEntries.hpp"
#include "VelkStudio/Coordination/Menus/MenuRegistry.hpp"
#include "VelkStudio/Coordination/Menus/MenuConditions.hpp"
#include "VelkStudio/Coordination/Menus/SelectionMenuFacts.hpp"
#include "VelkStudio/Coordination/Playback/PlaybackCoordinator.hpp"
#include "VelkStudio/Coordination/Search/SearchCoordinator.hpp"
#include "VelkStudio/Coordination/Splits/SplitCoordinator.hpp"

namespace velk {

namespace {

using namespace MenuKeys;

const SampleMenuFacts& sample(const MenuFacts& facts) { return facts.get<SampleMenuFacts>(); }
using menus::selection;
// Preview, similar sounds and kits need just a focused id; the spectrogram, tool and timeline
// items use the stricter `record`, as the record itself must be there.
bool focused(const MenuFacts& facts) { return selection(facts).focusedID.has_value(); }
bool record(const MenuFacts& facts) { return selection(facts).focusedRecord.has_value(); }

// Makes one toggle per tool. They share the command "waveformTool" and differ in the argument, the
// tool's name, which the entry's action turns back into a tool.
std::vector<MenuItem> toolItems(const MenuFacts& facts) {
    std::vector<MenuItem> tools;
    for (const auto& look : SampleEditorPanelValues::toolLooks()) {
        const std::string_view raw = toString(look.tool);
        MenuItem item;
        item.kind = MenuItem::Kind::toggle;
        item.title = look.title;
        // The tag tool works on field recordings only. `record` is tested first because
        // focusedRecord may be empty and must not be read then.
        item.enabled =
            look.tool != WaveformTool::tag || (record(facts) && selection(facts).focusedRecord->fieldRecording);
        item.checked = sample(facts).editorTool == raw;
        item.command = "waveformTool";
        item.argument = raw;
        tools.push_back(std::move(item));
    }
    return tools;
}

// `can` names the fact that enables the item and `act` is a plain function pointer, so the lambdas
// passed for it cannot capture anything. The group stays 0 for all three zooms, which keeps them
// together without separators.
MenuEntry zoom(std::string id, int order, std::string title, std::string key, bool SampleMenuFacts::*can,
               void (*act)(EditorCoordinator&)) {
    return {.id = std::move(id), .menu = "Sample", .parent = "timeline", .order = order, .title = std::move(title),
            .key = cmd(std::move(key)), .enabled = [can](const MenuFacts& facts) { return sample(facts).*can; },
            .perform = [act](AppModel& model, const std::string&) { act(area<EditorCoordinator>(model)); }};
}

// The playback and editor state the menu's toggles and zooms read.
void readPlaybackAndEditorFacts(SampleMenuFacts& sample, AppModel& model) {
    sample.loopMode = area<PlaybackCoordinator>(model).playbackMode() == PlaybackMode::loop;
    // The searcher is optional; without it Find Similar Sounds stays disabled.
    sample.hasExampleSearcher = area<AppServices>(model).exampleSearcher != nullptr;
    const SampleEditorDrawer& drawer = area<EditorState>(model).drawer();
    sample.editorOpen = drawer.isOpen();
    sample.spectrogram = drawer.display == WaveformDisplay::spectrogram;
    // With no tool chosen editorTool keeps its default, so the reader has to start from new facts
    // or an earlier tool would stay checked.
    if (drawer.tool) sample.editorTool = std::string(toString(*drawer.tool));
    const auto& editor = area<EditorCoordinator>(model);
    sample.canZoomIn = editor.canZoomTimelineIn();
    sample.canZoomOut = editor.canZoomTimelineOut();
}

void registerSampleMenus() {
    // The title has to equal the `menu` field of the entries below, or they would not be drawn. It
    // may be added before or after them, since they are matched when the bar is built.
    MenuRegistry::addMenu("Sample", 500);
    MenuRegistry::addFactsReader([](MenuFacts& facts, AppModel& model) {
        auto& sample = facts.edit<SampleMenuFacts>();
        sample.canSplit = area<SplitCoordinator>(model).canSplit();
        sample.playing = area<PlaybackCoordinator>(model).playback().isAuditioning();
        readPlaybackAndEditorFacts(sample, model);
    });

    // A running preview keeps the item enabled even when nothing is focused, so that it can still
    // be stopped.
    MenuRegistry::add({.id = "togglePlayback", .menu = "Sample", .group = 100, .order = 10,
                       .titled = [](const MenuFacts& facts) {
                           return std::string(sample(facts).playing ? "Stop Preview" : "Play Preview");
                       },
                       .enabled = [](const MenuFacts& facts) { return focused(facts) || sample(facts).playing; },
                       .perform = [](AppModel& model, const std::string&) {
                           area<PlaybackCoordinator>(model).togglePlayback();
                       }});
    MenuRegistry::add({.id = "loopPlayback", .menu = "Sample", .group = 100, .order = 20,
                       .kind = MenuItem::Kind::toggle, .title = "Loop Playback", .key = cmdOption("L"),
                       .checked = [](const MenuFacts& facts) { return sample(facts).loopMode; },
                       .perform = [](AppModel& model, const std::string&) {
                           auto& playback = area<PlaybackCoordinator>(model);
                           // The new mode is worked out from the mode at the time of the click,
                           // not from the copied loopMode fact.
                           playback.setPlaybackMode(PlaybackModes::toggled(playback.playbackMode()));
                       }});
    // Needs three things from three sets of facts: a focused sound, a library snapshot and the
    // searcher.
    MenuRegistry::add({.id = "findSimilar", .menu = "Sample", .group = 100, .order = 30,
                       .title = "Find Similar Sounds",
                       .enabled = [](const MenuFacts& facts) {
                           return focused(facts) && facts.get<LibraryMenuFacts>().hasSnapshot &&
                                  sample(facts).hasExampleSearcher;
                       },
                       .perform = [](AppModel& model, const std::string&) {
                           // The rule tested the facts, but the action takes the selected id from
                           // the live state and does nothing if there is none.
                           if (const auto id = area<SelectionState>(model).selectedID())
                               area<SearchCoordinator>(model).showSimilar(*id);
                       }});
    MenuRegistry::add({.id = "buildKit", .menu = "Sample", .group = 100, .order = 40,
                       .title = "Build a Kit From This…", .enabled = focused,
                       .perform = [](AppModel& model, const std::string&) {
                           if (const auto id = area<SelectionState>(model).selectedID())
                               area<DrumKitsCoordinator>(model).buildKit(*id);
                       }});
    MenuRegistry::add({.id = "showEditor", .menu = "Sample", .group = 100, .order = 50, .kind = MenuItem::Kind::toggle,
                       .title = "Show Sample Editor", .key = cmdShift("S"),
                       .checked = [](const MenuFacts& facts) { return sample(facts).editorOpen; },
                       .perform = [](AppModel& model, const std::string&) {
                           // Asks for the opposite of what the drawer shows now, so the item both
                           // opens and closes the editor.
                           area<EditorCoordinator>(model).showEditor(!area<EditorState>(model).drawer().isOpen());
                       }});
    MenuRegistry::add({.id = "showSpectrogram", .menu = "Sample", .group = 100, .order = 60,
                       .kind = MenuItem::Kind::toggle, .title = "Show Spectrogram", .enabled = record,
                       .checked = [](const MenuFacts& facts) { return sample(facts).spectrogram; },
                       .perform = [](AppModel& model, const std::string&) {
                           // Two displays share one toggle: the spectrogram goes back to the
                           // waveform, and anything else goes to the spectrogram.
                           const bool shown = area<EditorState>(model).drawer().display == WaveformDisplay::spectrogram;
                           area<EditorCoordinator>(model).setDisplay(shown ? WaveformDisplay::waveform
                                                                           : WaveformDisplay::spectrogram);
                       }});
    // Children attach through this id. Because it only groups, its command stays empty and
    // canPerform is not asked about it, so `record` alone decides whether it is enabled.
    MenuRegistry::add({.id = "waveformToolMenu", .menu = "Sample", .group = 100, .order = 70,
                       .kind = MenuItem::Kind::submenu, .title = "Waveform Tool", .enabled = record,
                       .groupsOnly = true});
    // This entry is not drawn itself; toolItems supplies the items in its place. It still needs
    // its id, because that is the command those items carry and the way to this action.
    MenuRegistry::add({.id = "waveformTool", .menu = "Sample", .parent = "waveformToolMenu", .items = toolItems,
                       .perform = [](AppModel& model, const std::string& argument) {
                           // An argument that names no tool gives an empty result and is ignored.
                           if (const auto tool = waveformToolFrom(argument))
                               area<EditorCoordinator>(model).toggleSampleEditorTool(*tool);
                       }});
    // Both conditions count, since a zoom needs an open editor and a record to show. The zoom
    // items are built even while this submenu is disabled.
    MenuRegistry::add({.id = "timeline", .menu = "Sample", .group = 100, .order = 80, .kind = MenuItem::Kind::submenu,
                       .title = "Timeline",
                       .enabled = [](const MenuFacts& facts) { return sample(facts).editorOpen && record(facts); },
                       .groupsOnly = true});
    // As the editor's own zoom buttons: twice as close, twice as far, the whole recording.
    MenuRegistry::add(zoom("zoomIn", 10, "Zoom In", "=", &SampleMenuFacts::canZoomIn,
                           [](EditorCoordinator& editor) { editor.zoomTimeline(2); }));
    MenuRegistry::add(zoom("zoomOut", 20, "Zoom Out", "-", &SampleMenuFacts::canZoomOut,
                           [](EditorCoordinator& editor) { editor.zoomTimeline(0.5); }));
    // Shares canZoomOut with Zoom Out, so the two are enabled and disabled together: if the view
    // cannot go wider, there is nothing left to fit.
    MenuRegistry::add(zoom("fitTimeline", 30, "Fit Whole Recording", "0", &SampleMenuFacts::canZoomOut,
                           [](EditorCoordinator& editor) { editor.fitTimeline(); }));
    MenuRegistry::add({.id = "split", .menu = "Sample", .group = 100, .order = 110, .title = "Split Recording…",
                       .key = cmdOption("P"),
                       .enabled = [](const MenuFacts& facts) { return sample(facts).canSplit; },
                       .perform = [](AppModel& model, const std::string&) {
                           // The targets are collected at the moment of the click, from the same
                           // coordinator whose canSplit enabled the item.
                           auto& splits = area<SplitCoordinator>(model);
                           splits.openSplit(splits.splitActionTargets());
                       }});
}

}  // namespace

// Registration happens once, before any model is passed in; the lambdas stored here receive theirs
// on each call.
VELK_MENU_ENTRIES(registerSampleMenus);

}  // namespace velk
