// Named states of the sample editor's waveform: a trimmed sound under the
// trim tool, numbered cues, the start marker while playing, the spectrogram
// and a sound that could not be read.
#include <cmath>
#include <cstdint>
#include <vector>

#include "WindowStates.hpp"
#include "VelkCore/Features/Music/Editor/Sonogram.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/State/Editor/EditorState.hpp"
#include "VelkStudio/Coordination/Cues/CueCoordinator.hpp"
#include "VelkStudio/Coordination/Focus/FocusCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Coordination/Playback/PlaybackCoordinator.hpp"
#include "VelkStudio/Coordination/Trims/TrimCoordinator.hpp"

namespace {

using velkdev::WindowStage;
using velkdev::WindowState;

// Shared by the peaks, the record's duration and the spectrogram's time axis, so the three stay in
// step when it changes.
constexpr double seconds = 2;
// Also converts times to frame numbers for cues and the start marker: 1.75 seconds is frame
// 77,175.
constexpr double rate = 44'100;

// A drum hit and its echo: (minimum, maximum) per bin.
std::vector<float> drumPeaks() {
    constexpr int bins = 2'000;
    std::vector<float> peaks;
    // Two values per bin make 4,000 floats, with the minimum first in each pair.
    peaks.reserve(2 * bins);
    for (int k = 0; k < bins; ++k) {
        const double t = seconds * k / bins;
        // The echo's factor is 0 up to and including 1.1 seconds. Bin 1,101 (t = 1.101) is the
        // first to have it, at about 0.446, when the first hit has faded to about 0.001.
        const double hit = std::exp(-6 * t) + 0.45 * std::exp(-9 * std::max(t - 1.1, 0.0)) * (t > 1.1);
        // The sine makes the level ripple between half and all of the hit. Bin 0 gets 1 * 0.75,
        // stored as -0.75 and 0.69; the 0.92 makes the two halves slightly unequal.
        const double level = std::min(1.0, hit * (0.75 + 0.25 * std::sin(k * 0.37)));
        peaks.push_back(static_cast<float>(-level));
        peaks.push_back(static_cast<float>(level * 0.92));
    }
    return peaks;
}

// Focuses the first sample as a 2-second sound with its picture ready, and
// opens the drawer on `tool`.
void openEditor(WindowStage& stage, std::optional<velk::WaveformTool> tool) {
    // The call to at() throws when the stage has no samples, so a state that uses this function
    // has to ask for at least one.
    const auto id = stage.sampleIDs.at(0);
    // The record gets the same length and rate that the states use to place trims and cues, so a
    // frame number computed from them falls at the intended second.
    stage.area<velk::LibraryDataCoordinator>().mutate(id, [](velk::SampleRecord& record) {
        record.status = velk::SampleStatus::ok;
        record.duration = seconds;
        record.sampleRate = rate;
        record.channels = 2;
    });
    stage.area<velk::FocusCoordinator>().select(id, false, false, false);
    // The stand-in file's own picture lands first.
    velkdev::settleQuiet(stage);
    auto& editor = stage.area<velk::EditorState>();
    editor.setWaveform(velk::EditorState::Waveform::ready(drumPeaks()));
    // Passing no tool hands an empty choice to the drawer, which the playing, spectrogram and
    // unreadable states rely on.
    editor.updateDrawer([&](velk::SampleEditorDrawer& drawer) {
        drawer.open();
        drawer.select(tool);
    });
}

VELKDEV_WINDOW_STATE("editor-waveform-trimmed", [](WindowState& state) {
    state.samples = 3;
    state.setup = [](WindowStage& stage) {
        openEditor(stage, velk::WaveformTool::trim);
        // Of the 2 seconds, 0.3 are cut at the start and 0.55 at the end, so both trim edges lie
        // inside the sound.
        stage.area<velk::TrimCoordinator>().setTrimRange({0.3, 1.45});
    };
});

VELKDEV_WINDOW_STATE("editor-cues", [](WindowState& state) {
    state.samples = 3;
    state.setup = [](WindowStage& stage) {
        openEditor(stage, velk::WaveformTool::cue);
        // The range ends at 1.5 seconds, so the first two cues fall inside the trim and the third,
        // at 1.75, outside it.
        stage.area<velk::TrimCoordinator>().setTrimRange({0.1, 1.5});
        auto& cues = stage.area<velk::CueCoordinator>();
        cues.addCue(static_cast<std::int64_t>(0.35 * rate));
        const auto second = cues.addCue(static_cast<std::int64_t>(1.1 * rate));
        cues.addCue(static_cast<std::int64_t>(1.75 * rate));
        // Adding a cue may yield nothing, so the selection is made only when the middle cue
        // exists.
        if (second) stage.area<velk::EditorState>().setSelectedCueID(second->id);
    };
});

VELKDEV_WINDOW_STATE("editor-start-marker-playing", [](WindowState& state) {
    state.samples = 3;
    state.setup = [](WindowStage& stage) {
        openEditor(stage, std::nullopt);
        // Frame 26,460, the same 0.6 seconds at which the playback below starts.
        stage.area<velk::EditorState>().setStartMarkerFrame(static_cast<std::int64_t>(0.6 * rate));
        auto& playback = stage.area<velk::PlaybackCoordinator>();
        velk::PlaybackState playing;
        // The start time is the coordinator's own clock reading, so the playback counts as having
        // begun just now.
        playing.playing = velk::PlaybackState::Playing{stage.sampleIDs.at(0), playback.wallNow()};
        playing.startSeconds = 0.6;
        playing.duration = 60;
        playback.setPlayback(playing);
    };
});

VELKDEV_WINDOW_STATE("editor-spectrogram", [](WindowState& state) {
    state.samples = 3;
    state.setup = [](WindowStage& stage) {
        openEditor(stage, std::nullopt);
        velk::Spectrogram spectrogram;
        spectrogram.columns = 600;
        spectrogram.bands = 128;
        // 600 columns by 128 bands give 76,800 bytes, one level each. The size has to be set
        // before the loops, which write by index.
        spectrogram.values.resize(static_cast<std::size_t>(spectrogram.columns * spectrogram.bands));
        for (std::int64_t b = 0; b < spectrogram.bands; ++b)
            for (std::int64_t c = 0; c < spectrogram.columns; ++c) {
                const double t = seconds * static_cast<double>(c) / static_cast<double>(spectrogram.columns);
                // A broad body that fades with time and towards the higher bands: at t = 0 it is 1
                // in band 0 and about 0.21 in band 127.
                const double body = std::exp(-2.5 * t) * (1 - static_cast<double>(b) / 160);
                // A thin line that swings between bands 30 and 50. At t = 0 it is centred on 40
                // and lights bands 39, 40 and 41.
                const double tone = std::abs(static_cast<double>(b) - 40 - 10 * std::sin(t * 4)) < 2 ? 0.9 : 0;
                // Levels are stored band by band, so band 2, column 5 is at 2 * 600 + 5 = 1,205.
                // The louder of body and line wins: at t = 0 band 40 has 0.75 against 0.9 and
                // stores 229.
                spectrogram.values[static_cast<std::size_t>(b * spectrogram.columns + c)] =
                    static_cast<std::uint8_t>(255 * std::clamp(std::max(body, tone * std::exp(-t)), 0.0, 1.0));
            }
        auto& editor = stage.area<velk::EditorState>();
        editor.setSpectrogramPicture(velk::EditorState::SpectrogramPicture::ready(std::move(spectrogram)));
        // The drawer is already open from openEditor, so only its display is switched, after the
        // picture has been set.
        editor.updateDrawer([](velk::SampleEditorDrawer& drawer) {
            drawer.selectDisplay(velk::WaveformDisplay::spectrogram);
        });
    };
});

VELKDEV_WINDOW_STATE("editor-unreadable", [](WindowState& state) {
    state.samples = 3;
    state.setup = [](WindowStage& stage) {
        openEditor(stage, std::nullopt);
        // This has to follow openEditor, which has just set a ready waveform that would otherwise
        // replace the unavailable one.
        stage.area<velk::EditorState>().setWaveformPicture(velk::EditorState::Waveform::unavailable());
    };
});

}  // namespace
