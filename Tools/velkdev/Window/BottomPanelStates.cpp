// States of the panels under the library opened together at the window's
// default size, where they share less height than they ask for.
#include <cstdint>
#include <string>
#include <vector>

#include "WindowStates.hpp"
#include "VelkCore/Features/Music/Drums/DrumPattern.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/State/Editor/EditorState.hpp"
#include "VelkStudio/Coordination/Drums/DrumsCoordinator.hpp"
#include "VelkStudio/Coordination/Melody/MelodyCoordinator.hpp"
#include "VelkStudio/Coordination/EffectsAudition/EffectsAuditionCoordinator.hpp"
#include "VelkStudio/Coordination/Focus/FocusCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"

namespace {

using velkdev::WindowStage;
using velkdev::WindowState;

// Builds one drum track of 16 steps. Every hit starts off and the steps listed in `on` are
// switched on, so {4, 12} sounds the fifth and the thirteenth step. The indexing is unchecked, so
// each listed step must lie in 0 to 15.
velk::DrumTrack track(std::string id, std::int64_t sample, std::string label, const std::vector<std::int64_t>& on) {
    velk::DrumTrack made;
    made.id = std::move(id);
    made.sampleID = sample;
    made.label = std::move(label);
    velk::DrumTrack::Hits hits(16, false);
    for (const std::int64_t step : on) hits[static_cast<std::size_t>(step)] = true;
    made.setHits(std::move(hits));
    return made;
}

// The first sample, two seconds long, in the open editor on the trim tool.
void openEditor(WindowStage& stage) {
    // `at` throws when the state was staged without samples, so every state that calls this has to
    // ask for at least one.
    const std::int64_t id = stage.sampleIDs.at(0);
    // The record gets its status, length and format before it is selected, so whatever follows the
    // selection already finds a finished two-second stereo sample.
    stage.area<velk::LibraryDataCoordinator>().mutate(id, [](velk::SampleRecord& record) {
        record.status = velk::SampleStatus::ok;
        record.duration = 2;
        record.sampleRate = 44'100;
        record.channels = 2;
    });
    stage.area<velk::FocusCoordinator>().select(id, false, false, false);
    velkdev::settleQuiet(stage);
    // The waveform and the drawer are written only after the selection has settled, which makes
    // the made-up peaks the last thing this function puts into the editor.
    auto& editor = stage.area<velk::EditorState>();
    std::vector<float> peaks;
    // Even values of i give -0.6 and odd ones 0.6, so the 400 values swing evenly around zero and
    // the picture is the same in every run.
    for (int i = 0; i < 400; ++i) peaks.push_back(i % 2 ? 0.6f : -0.6f);
    editor.setWaveform(velk::EditorState::Waveform::ready(peaks));
    editor.updateDrawer([](velk::SampleEditorDrawer& drawer) {
        drawer.open();
        drawer.select(velk::WaveformTool::trim);
    });
}

VELKDEV_WINDOW_STATE("panels-editor-effects", [](WindowState& state) {
    state.samples = 3;
    state.width = 1200;
    state.height = 760;
    state.setup = [](WindowStage& stage) {
        openEditor(stage);
        stage.area<velk::EffectsAuditionCoordinator>().setShowEffects(true);
    };
});

// Melody, drums of `tracks` tracks, and the open editor.
void openAllPanels(WindowStage& stage, int tracks) {
    // One row of the kit: the label of a track and the steps it plays.
    struct Made {
        const char* label;
        std::vector<std::int64_t> steps;
    };
    // Eight rows are all there are. `kit.at(i)` throws for a ninth, so `tracks` may be at most 8.
    static const std::vector<Made> kit{{"Kick", {0, 6, 8}},  {"Snare", {4, 12}},     {"Clap", {4, 12, 14}},
                                       {"Closed Hat", {0, 2, 4, 6, 8, 10, 12, 14}},  {"Open Hat", {7, 15}},
                                       {"Tom", {13, 14}},    {"Rim", {3, 11}},      {"Shaker", {1, 5, 9, 13}}};
    const auto& ids = stage.sampleIDs;
    std::vector<velk::DrumTrack> made;
    // Sample IDs are reused in turn when there are fewer samples than tracks: with 4 samples, the
    // fifth track (i = 4) takes ID 4 % 4 = 0, the first again. The remainder needs at least one
    // sample.
    for (std::size_t i = 0; i < static_cast<std::size_t>(tracks); ++i)
        made.push_back(track("D" + std::to_string(i + 1), ids.at(i % ids.size()), kit.at(i).label, kit.at(i).steps));
    auto& drums = stage.area<velk::DrumsCoordinator>();
    drums.openDrums();
    drums.applyDrumPattern(velk::DrumPattern(std::move(made), 0, 1));
    stage.area<velk::MelodyCoordinator>().openMelody();
    // The editor comes last, after the drums and the melody are open, so its selection is made
    // with both panels already there.
    openEditor(stage);
}

VELKDEV_WINDOW_STATE("panels-melody-drums-editor", [](WindowState& state) {
    state.samples = 4;
    state.width = 1200;
    state.height = 760;
    state.setup = [](WindowStage& stage) { openAllPanels(stage, 2); };
});

// A full drum machine: the panels ask for more height than the default window has.
VELKDEV_WINDOW_STATE("panels-melody-drums8-editor", [](WindowState& state) {
    // As many samples as tracks, so i % 8 gives each of the eight tracks a sample of its own.
    state.samples = 8;
    state.width = 1200;
    state.height = 760;
    state.setup = [](WindowStage& stage) { openAllPanels(stage, 8); };
});

}  // namespace
