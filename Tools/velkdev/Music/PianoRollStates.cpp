// The piano roll's named states (two tracks with ghosts, a selection and the
// playhead; a hundred bars scrolled to bar 40; a picking box being dragged)
// and its fields in the melody panel's report.
#include "PianoRollReport.hpp"

#include <nlohmann/json.hpp>

#include <QWidget>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "WindowReports.hpp"
#include "WindowStates.hpp"
#include "VelkCore/Features/Music/Melody/MelodyPattern.hpp"
#include "VelkCore/State/Music/MelodyState.hpp"
#include "VelkStudio/Coordination/Core/PlaybackStore.hpp"
#include "VelkStudio/Coordination/Melody/MelodyCoordinator.hpp"
#include "VelkStudio/Views/Melody/PianoRoll.hpp"

namespace {

using velkdev::WindowStage;
using velkdev::WindowState;

// Fills the melody panel with a predictable two-track tune, drives the piano roll into the named
// situations, and reports the roll's fields. openRoll builds the tracks and selects the lead; the
// states then add a selection, a scroll position or a half-finished drag. Whatever acts on the
// roll widget itself comes after settleQuiet, because the widget belongs to the window and not to
// the state that openRoll fills. addPianoRoll is the one function used from outside and reads only
// what the roll says it shows.
velk::MelodyTrack rollStateTrack(std::string id, std::int64_t sample, std::string label, std::int64_t root,
                                 std::vector<velk::MelodyNote> notes) {
    velk::MelodyTrack track;
    track.id = std::move(id);
    track.sampleID = sample;
    track.label = std::move(label);
    track.rootNote = root;
    track.notes = std::move(notes);
    return track;
}

// A rising figure on the lead and a bass line under it, every bar alike.
std::vector<velk::MelodyTrack> rollStateTracks(const WindowStage& stage, std::int64_t bars) {
    std::vector<velk::MelodyNote> lead, bass;
    const std::int64_t figure[] = {60, 64, 67, 72, 71, 67, 64, 62};
    for (std::int64_t bar = 0; bar < bars; ++bar) {
        // A bar is 16 steps, so bar 2, counted from 0, begins at step 32.
        const auto base = static_cast<double>(bar * 16);
        // Eight notes two steps apart fill the bar. Most last 1.5 steps and leave a gap, but the
        // fourth lasts 3: it runs from step 6 to 9 and overlaps the next note, which starts at 8.
        // Velocity climbs from 0.45 to 0.94 across the figure.
        for (std::int64_t i = 0; i < 8; ++i)
            lead.push_back({"L" + std::to_string(bar) + "-" + std::to_string(i), figure[i], base + 2.0 * static_cast<double>(i),
                            i == 3 ? 3.0 : 1.5, 0.45f + 0.07f * static_cast<float>(i)});
        // In the lead's rows, so its ghosts show beside the lead's notes.
        bass.push_back({"B" + std::to_string(bar) + "-0", 63, base + 1, 5, 0.9f});
        bass.push_back({"B" + std::to_string(bar) + "-1", 70, base + 9, 5, 0.9f});
    }
    // A note across the first bar line.
    lead.push_back({"L-tie", 69, 14, 4, 1});
    return {rollStateTrack("R1", stage.sampleIDs.at(0), "Lead", 60, std::move(lead)),
            rollStateTrack("R2", stage.sampleIDs.at(1), "Bass", 48, std::move(bass))};
}

// The bar count goes to both the notes and the pattern, so the tune fills the pattern exactly.
// Selecting "R1" makes the lead the edited track, which leaves the bass to appear as ghosts.
void openRoll(WindowStage& stage, std::int64_t bars) {
    stage.area<velk::MelodyCoordinator>().openMelody();
    auto& melody = stage.area<velk::MelodyState>();
    melody.setPattern(velk::MelodyPattern(rollStateTracks(stage, bars), bars));
    melody.updateSession([](velk::MelodySession& session) { session.selectedTrack = "R1"; });
}

velk::PianoRoll* rollIn(QWidget* window) { return velk::PianoRoll::in(window); }

VELKDEV_WINDOW_STATE("melody-roll", [](WindowState& state) {
    state.samples = 4;
    state.setup = [](WindowStage& stage) {
        openRoll(stage, 4);
        // These ids come from rollStateTracks: the lead's pitches 67 at step 4 and 72 at step 6,
        // plus the note tied across the bar line.
        stage.area<velk::MelodyState>().setSelectedNotes({"L0-2", "L0-3", "L-tie"});
        stage.area<velk::PlaybackStore>().setTransport(velk::SequencerTransport::playing(std::nullopt, 9));
    };
});

VELKDEV_WINDOW_STATE("melody-roll-long", [](WindowState& state) {
    state.samples = 4;
    state.setup = [](WindowStage& stage) {
        openRoll(stage, 100);
        velkdev::settleQuiet(stage);
        // 40 bars of 16 steps make step 640 of the pattern's 1600, so there are bars on both sides
        // of the view.
        if (velk::PianoRoll* roll = rollIn(stage.window)) roll->setScroll(40 * 16);
    };
});

VELKDEV_WINDOW_STATE("melody-roll-box", [](WindowState& state) {
    state.samples = 4;
    state.setup = [](WindowStage& stage) {
        openRoll(stage, 4);
        velkdev::settleQuiet(stage);
        velk::PianoRoll* roll = rollIn(stage.window);
        if (!roll) return;
        // A Shift-drag from an empty spot over the second beat's notes, not yet let go.
        roll->shiftHeld = [] { return true; };
        const auto g = roll->rollGeometry();
        // Turns a step and a pitch into a point on the grid. Rows are 12 high with pitch 127 at
        // the top, so pitch 70 lies at y = 684 and pitch 62 at y = 780; horizontally the
        // scrolled-away steps are taken off first.
        const auto at = [&](double step, double pitch) {
            return QPointF((step - g.left) * g.stepWidth, 12 * (127 - pitch));
        };
        // The press lands where no note lies. The box then spans steps 3.2 to 7.6 and takes in the
        // lead's 67 at step 4, while the 72 at step 6 stays above it.
        roll->gridPressed(at(3.2, 70));
        roll->gridMoved(at(7.6, 62));
        // Takes back the forced Shift answer once the drag has been fed in. No release is sent, so
        // the box stays open.
        roll->shiftHeld = {};
    };
});

}  // namespace

void velkdev::addPianoRoll(WindowLook& look, Json& panel) {
    velk::PianoRoll* roll = velk::PianoRoll::in(look.window);
    // isVisibleTo asks whether the roll would show if the window did, so a window that is itself
    // not on screen still gets its report. A missing or hidden roll leaves the panel without a
    // "roll" key.
    if (!roll || !roll->isVisibleTo(look.window)) return;
    const velk::PianoRollShown shown = roll->shown();
    // "barsBuilt" is a pair, first and last bar. The playhead's position is null when there is
    // none, which keeps it apart from a playhead at x = 0.
    panel["roll"] = {{"track", shown.track},
                     {"stepWidth", shown.stepWidth},
                     {"scroll", shown.scroll},
                     {"maxScroll", shown.maxScroll},
                     {"barsBuilt", {shown.firstBar, shown.lastBar}},
                     {"notes", shown.notes},
                     {"selected", shown.selected},
                     {"playheadX", shown.playheadX ? Json(*shown.playheadX) : Json(nullptr)},
                     {"accessibility", shown.accessibility}};
}
