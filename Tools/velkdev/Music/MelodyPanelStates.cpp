// The melody panel's named states (empty, four tracks with notes, a selected
// track and a missing sample, the compact header, a drag over a tab, a drag
// over the panel) and the window report of what it shows.
#include <nlohmann/json.hpp>

#include <QWidget>

#include <cstdint>
#include <string>
#include <vector>

#include "JsonValues.hpp"
#include "Options.hpp"
#include "PianoRollReport.hpp"
#include "WindowReports.hpp"
#include "WindowStates.hpp"
#include "VelkCore/Features/Library/List/Table/SampleTable.hpp"
#include "VelkCore/Features/Music/Melody/MelodyPattern.hpp"
#include "VelkCore/State/Music/MelodyState.hpp"
#include "VelkStudio/App/StudioApp.hpp"
#include "VelkStudio/Coordination/Drops/DropsCoordinator.hpp"
#include "VelkStudio/Coordination/Melody/MelodyCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Views/MainWindowView.hpp"
#include "VelkStudio/Views/Melody/MelodyPanel.hpp"
#include "VelkStudio/Views/PlaceholderViews.hpp"

namespace {

using velkdev::json::orNull;

using velkdev::WindowStage;
using velkdev::WindowState;

// Puts the melody panel into fixed, repeatable situations and describes what it then shows as
// JSON. Each state's setup goes through openMelody, which opens the panel, replaces the pattern
// and picks the selected track; the drop states then set a hover on top of that. The report works
// from the other side: it finds the panel in the window, converts its shown values and lets
// addPianoRoll add the roll's fields. States and report share no variables, only the app's own
// melody state and views.
void openMelody(WindowStage& stage, std::vector<velk::MelodyTrack> tracks, std::optional<std::string> selected) {
    stage.area<velk::MelodyCoordinator>().openMelody();
    auto& melody = stage.area<velk::MelodyState>();
    melody.setPattern(velk::MelodyPattern(std::move(tracks), 2));
    melody.updateSession([&](velk::MelodySession& session) { session.selectedTrack = std::move(selected); });
}

// A short phrase on each track, the second shown, the third's sample gone
// from the library.
void fourMelodyTracks(WindowStage& stage) {
    // Looked up from the loaded library, so the labels are the names of whichever samples the
    // window was given.
    const velk::SampleTable& samples = stage.area<velk::LibraryDataCoordinator>().sampleByID();
    // Uses three real samples, so the stage must hold at least that many; at() throws if it holds
    // fewer. T1, T2 and T4 take samples 0, 1 and 2, and T3 takes the id meant to be absent.
    const std::vector<std::int64_t> ids{stage.sampleIDs.at(0), stage.sampleIDs.at(1), 999'999, stage.sampleIDs.at(2)};
    std::vector<velk::MelodyTrack> tracks;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        velk::MelodyTrack track;
        track.id = "T" + std::to_string(i + 1);
        track.sampleID = ids[i];
        // The lookup gives a null pointer for an id the table lacks, which is how the third track
        // gets its "Lost pad" label.
        const velk::SampleRecord* record = samples[ids[i]];
        track.label = record ? record->name : "Lost pad";
        for (std::int64_t n = 0; n < 4; ++n) {
            // Each track starts one step later than the one before and sits five semitones lower.
            // T2 (i = 1) has notes at steps 1, 5, 9 and 13 with pitches 55, 57, 59 and 61. T4's
            // last note runs from step 15 to 17, past a 16-step bar, which the pattern's two bars
            // leave room for. The casts keep the arithmetic signed; mixed with the unsigned i it
            // would turn unsigned and no longer fit the note's braces without narrowing.
            const auto step = static_cast<double>(n * 4 + static_cast<std::int64_t>(i));
            track.notes.push_back({track.id + "-" + std::to_string(n), 60 + n * 2 - static_cast<std::int64_t>(i) * 5,
                                   step, 2, 0.8f});
        }
        tracks.push_back(std::move(track));
    }
    // The selection is by track id, so "T2" has to match an id built in the loop above.
    openMelody(stage, std::move(tracks), "T2");
}

// Wide enough for the full header with four labelled tabs (the header keeps
// their room, with or without tracks).
constexpr int fullWidth = 1800;

VELKDEV_WINDOW_STATE("melody-empty", [](WindowState& state) {
    state.samples = 4;
    state.width = fullWidth;
    // No tracks means nothing can be selected, hence the empty optional. The width is the same as
    // in the four-track state, so the two can be compared with only the content differing.
    state.setup = [](WindowStage& stage) { openMelody(stage, {}, std::nullopt); };
});

VELKDEV_WINDOW_STATE("melody-four-tracks", [](WindowState& state) {
    state.samples = 4;
    state.width = fullWidth;
    state.setup = fourMelodyTracks;
});

// The default window with the inspector docked: too narrow for the full
// header's room for four labelled tabs.
VELKDEV_WINDOW_STATE("melody-compact", [](WindowState& state) {
    // No width is set here, which leaves the WindowState's own default in force. The setup is the
    // same as for melody-four-tracks, so the width alone separates the two.
    state.samples = 4;
    state.setup = fourMelodyTracks;
});

VELKDEV_WINDOW_STATE("melody-drop-tab", [](WindowState& state) {
    state.samples = 4;
    state.width = fullWidth;
    state.setup = [](WindowStage& stage) {
        fourMelodyTracks(stage);
        // The hover is set directly on the coordinator, with no real drag behind it. It names a
        // track by id, so the tracks must be in place first; T2 is also the selected one, so hover
        // and selection meet on the same tab.
        stage.area<velk::DropsCoordinator>().setDropHover(velk::DropZone{velk::DropZone::MelodyTrack{"T2"}});
    };
});

VELKDEV_WINDOW_STATE("melody-drop-panel", [](WindowState& state) {
    state.samples = 4;
    state.width = fullWidth;
    state.setup = [](WindowStage& stage) {
        fourMelodyTracks(stage);
        // This zone carries no track id: it stands for the panel as a whole, not for one tab.
        stage.area<velk::DropsCoordinator>().setDropHover(velk::DropZone{velk::DropZone::Melody{}});
    };
});

// Uses ordered_json so that the fields come out in the order written here; the plain json type
// would sort them by name. Optional texts go through orNull, so their keys stay present even
// without a value.
nlohmann::ordered_json melodyPanelJson(const velk::MelodyPanelShown& shown) {
    nlohmann::ordered_json tabs = nlohmann::ordered_json::array();
    for (const auto& tab : shown.tabs)
        tabs.push_back({{"label", orNull(tab.label)},
                        {"color", tab.color},
                        {"selected", tab.selected},
                        {"dropTarget", tab.dropTarget}});
    return {{"shown", shown.shown},
            {"header", shown.header},
            {"tabs", tabs},
            {"lengthChoices", shown.lengthChoices},
            {"sound", orNull(shown.sound)},
            {"playEnabled", shown.playEnabled},
            {"addEnabled", shown.addEnabled},
            {"empty", orNull(shown.empty)},
            {"dropBorder", shown.dropBorder}};
}

VELKDEV_WINDOW_REPORT({.name = "melodyPanel",
                       .summary = "melodyPanel: {shown, header, tabs: [{label, color, selected, dropTarget}], "
                                  "lengthChoices, sound, playEnabled, addEnabled, empty, dropBorder, roll: {track, stepWidth, "
                                  "scroll, maxScroll, barsBuilt, notes, selected, playheadX, accessibility}}, while the melody "
                                  "is open or when named",
                       .order = 128,
                       .add = [](velkdev::WindowLook& look, velkdev::Json& out) {
                           // Only while open or when named, so the window's other outputs stay as they were.
                           const auto asked = look.options.value("--report");
                           // A substring search, so the name is found anywhere in the option's
                           // value, also beside other report names.
                           const bool named = asked && asked->find("melodyPanel") != std::string::npos;
                           if (!named && !velk::area<velk::MelodyState>(look.app.model()).isOpen()) return;
                           // No panel in the view means no "melodyPanel" key at all, even when the
                           // report was asked for by name.
                           auto* panel = velk::MelodyPanel::of(look.app.mainView().view(velk::ViewKinds::melody));
                           if (!panel) return;
                           // Must come before addPianoRoll, which adds its "roll" entry to this
                           // same object; assigning afterwards would wipe that entry out.
                           out["melodyPanel"] = melodyPanelJson(panel->shown());
                           velkdev::addPianoRoll(look, out["melodyPanel"]);
                       }});

}  // namespace
