// Named states of the sample editor panel: the compact strip, the open
// editor without a sample, a trimmed and edited sound with cues, a field
// recording's tag panel, several samples selected, and the instructions.
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <vector>

#include "WindowStates.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/State/Editor/EditorState.hpp"
#include "VelkCore/State/Library/SelectionState.hpp"
#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Storage/Store/Areas/Tags/LibrarySoundTags.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Coordination/Cues/CueCoordinator.hpp"
#include "VelkStudio/Coordination/Focus/FocusCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Coordination/TimelineTags/TimelineTagCoordinator.hpp"
#include "VelkStudio/Coordination/Trims/TrimCoordinator.hpp"

namespace {

using velkdev::WindowStage;
using velkdev::WindowState;
using Drawer = velk::SampleEditorDrawer;

// Registers window states for the sample editor panel, from the compact strip to the open editor
// with its trim, cues, tags or help. All but the state without a sample go through
// focusPanelSample, which changes the first sample's record, runs an optional preparation, selects
// the sample, supplies made-up peaks and sets the drawer. Cues, a chosen tag or a wider selection
// follow that call, since they build on the focused sample. The constant is the sample rate given
// to the record, and it also turns cue times into sample positions.
constexpr double panelRate = 44'100;
// The open editor with its lists takes its ideal height below a list that
// keeps some rows.
constexpr int openEditorHeight = 1'100;

// A plucked note that rings out: (minimum, maximum) per bin.
std::vector<float> panelPeaks(double seconds) {
    // A thousand bins for each second: 2 seconds give 2,000 bins and 4,000 floats, 60 seconds give
    // 60,000 bins.
    const int bins = static_cast<int>(1'000 * seconds);
    std::vector<float> peaks;
    peaks.reserve(static_cast<std::size_t>(2 * bins));
    for (int k = 0; k < bins; ++k) {
        const double t = seconds * k / bins;
        // The decay takes the note from 0.73 in the first bin to under 0.06 after 2 seconds, where
        // the added 0.03 keeps a thin line visible. The limit matters at the start: with 2
        // seconds, bin 5 comes to about 1.02 and is cut to 1.
        const double level = std::min(1.0, std::exp(-1.8 * t) * (0.7 + 0.3 * std::sin(k * 0.29)) + 0.03);
        peaks.push_back(static_cast<float>(-level));
        peaks.push_back(static_cast<float>(level * 0.9));
    }
    return peaks;
}

// Makes the first sample a sound of `seconds`, lets `before` give it what
// it carries, focuses it with its picture ready and sets the drawer as
// `arrange` leaves it.
void focusPanelSample(WindowStage& stage, double seconds, const std::function<void(Drawer&)>& arrange,
                      const std::function<void(std::int64_t)>& before = {}) {
    const std::int64_t id = stage.sampleIDs.at(0);
    // The record is changed through the coordinator and not by SQL, so no wait for a reload
    // follows here.
    stage.area<velk::LibraryDataCoordinator>().mutate(id, [seconds](velk::SampleRecord& record) {
        record.status = velk::SampleStatus::ok;
        record.duration = seconds;
        record.sampleRate = panelRate;
        record.channels = 2;
    });
    // Runs after the record has its length and before the selection, so what it adds is in place
    // when the editor first meets the sample. The default empty function is skipped.
    if (before) before(id);
    stage.area<velk::FocusCoordinator>().select(id, false, false, false);
    velkdev::settleQuiet(stage);
    auto& editor = stage.area<velk::EditorState>();
    // The peaks come after the settle, as selecting a sample may set a waveform of its own, and
    // the drawer is arranged last.
    editor.setWaveform(velk::EditorState::Waveform::ready(panelPeaks(seconds)));
    editor.updateDrawer(arrange);
}

void openOnTrim(Drawer& drawer) {
    drawer.open();
    drawer.select(velk::WaveformTool::trim);
}

VELKDEV_WINDOW_STATE("editor-compact", [](WindowState& state) {
    state.samples = 3;
    state.setup = [](WindowStage& stage) {
        focusPanelSample(stage, 2, [](Drawer& drawer) { drawer.presentation = Drawer::Presentation::compact; });
    };
});

VELKDEV_WINDOW_STATE("editor-open-no-sample", [](WindowState& state) {
    state.samples = 3;
    state.setup = [](WindowStage& stage) {
        // Focusing nothing, with samples still in the list, gives the open editor its empty body;
        // focusPanelSample is left out because it always selects one.
        stage.area<velk::FocusCoordinator>().select(std::nullopt, false, false, false);
        stage.area<velk::EditorState>().updateDrawer(openOnTrim);
    };
});

VELKDEV_WINDOW_STATE("editor-full", [](WindowState& state) {
    state.samples = 3;
    state.height = openEditorHeight;
    state.setup = [](WindowStage& stage) {
        // The edit is there before the sound is focused, so its section opens.
        focusPanelSample(stage, 2, openOnTrim, [&stage](std::int64_t id) {
            velk::SampleEdit faster;
            faster.speedSemitones = 5;
            stage.area<velk::TrimCoordinator>().setTrim(velk::SampleTrim(0.2, 1.7, 0.3, faster), id, "Trim");
        });
        auto& cues = stage.area<velk::CueCoordinator>();
        // addCue takes no sample id, so the sound has to be focused already. The times become
        // positions 17,640, 39,690 and 61,740, all inside the trim of 0.2 to 1.7 seconds; rounding
        // keeps a product just under a whole number from losing one.
        for (const double at : {0.4, 0.9, 1.4}) cues.addCue(std::llround(at * panelRate));
    };
});

VELKDEV_WINDOW_STATE("editor-field-tags-panel", [](WindowState& state) {
    state.samples = 3;
    state.height = openEditorHeight;
    state.setup = [](WindowStage& stage) {
        const std::int64_t id = stage.sampleIDs.at(0);
        velk::LibraryStore& store = *stage.area<velk::AppServices>().store;
        {
            velk::SQLiteDB db(store.path());
            // The length is the same 60 that focusPanelSample is given below; the reload test
            // compares against it too, so the three have to change together.
            db.run("UPDATE samples SET duration = 60, category_manual = 'Field recording' WHERE id = ?", {id});
        }
        std::int64_t chosen = 0;
        store.soundTags().addSoundTag(id, "Birds", 4, 9);
        // Rain is the tag to be selected, so its id is kept; it is neither the first nor the last
        // row, and its end of 18.5 puts a fraction into the range.
        chosen = store.soundTags().addSoundTag(id, "Rain", 15, 18.5);
        store.soundTags().addSoundTag(id, "Water", 27, 35);
        store.soundTags().addSoundTag(id, "Insects", 44, 52);
        // Waits before focusPanelSample changes the record, since a reload arriving later could
        // put the stored values back over that change. Testing both length and category keeps the
        // record from before the update from passing.
        velkdev::reloadSamplesUntil(
            stage, id,
            [](const velk::SampleRecord& record) {
                return record.duration == 60 && record.categoryManual == "Field recording";
            },
            "The reloaded field recording");
        focusPanelSample(stage, 60, [](Drawer& drawer) {
            drawer.open();
            drawer.select(velk::WaveformTool::tag);
        });
        // The tags were written straight to the store, so they are read into the editor first and
        // the chosen id is set afterwards, when its row is there to be found.
        stage.area<velk::TimelineTagCoordinator>().reloadSoundTags(id);
        stage.area<velk::EditorState>().setSelectedSoundTagID(chosen);
    };
});

VELKDEV_WINDOW_STATE("editor-multi-selection", [](WindowState& state) {
    state.samples = 3;
    state.setup = [](WindowStage& stage) {
        focusPanelSample(stage, 2, openOnTrim);
        auto& selection = stage.area<velk::SelectionState>();
        // Focusing leaves one sample chosen, so the pair is set afterwards. The selected id is one
        // of the two, which keeps the focused sample part of the selection.
        selection.setIDs({stage.sampleIDs[0], stage.sampleIDs[1]});
        selection.setSelectedID(stage.sampleIDs[0]);
    };
});

VELKDEV_WINDOW_STATE("editor-help-shown", [](WindowState& state) {
    state.samples = 3;
    state.setup = [](WindowStage& stage) {
        focusPanelSample(stage, 2, [](Drawer& drawer) {
            drawer.open();
            drawer.select(velk::WaveformTool::cue);
            // The instructions are opened through the drawer's own flag, with no click on the
            // header's button, after the drawer is open and the cue tool is chosen.
            drawer.isHelpExpanded = true;
        });
    };
});

}  // namespace
