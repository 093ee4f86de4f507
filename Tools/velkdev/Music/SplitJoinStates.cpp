// The split and join sheets' named states: recordings being measured, cut
// into pieces, with one playing, all unreadable, too many pieces; the join
// sheet by default, with profiles and presets, and with invalid limits.
#include <QPushButton>
#include <QWidget>

#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "WindowStates.hpp"
#include "VelkCore/Features/Devices/Drives/DeviceRegistry.hpp"
#include "VelkCore/Features/Devices/Profiles/DeviceProfile.hpp"
#include "VelkCore/Support/State/Preferences.hpp"
#include "VelkStudio/Composition/Music/JoinSheetValues.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkCore/State/Devices/DevicesState.hpp"
#include "VelkStudio/Coordination/Joins/JoinCoordinator.hpp"
#include "VelkStudio/Coordination/Splits/SplitCoordinator.hpp"
#include "VelkStudio/Views/RootDialogs.hpp"

namespace {

using velkdev::WindowStage;
using velkdev::WindowState;

// Seconds between two loudness levels. The counts of 60 and 90 levels below are in these steps, so
// 60 of them last 0.6 s.
constexpr double stateHop = 0.01;
constexpr std::int64_t statePeakBins = 480;

// Loud stretches of 0.6 s with 0.9 s of quiet after each, every 10 ms.
velk::LoudnessEnvelope piecesEnvelope(int pieces) {
    // Each piece appends 60 + 90 = 150 levels, or 1.5 s, so five pieces give 750 levels and a
    // duration of 7.5 s. Zero pieces give an empty envelope with a duration of 0.
    velk::LoudnessEnvelope envelope;
    envelope.hop = stateHop;
    for (int i = 0; i < pieces; ++i) {
        envelope.levelsDB.insert(envelope.levelsDB.end(), 60, -12.0f);
        envelope.levelsDB.insert(envelope.levelsDB.end(), 90, -180.0f);
    }
    // Taken from the levels actually written, so the duration and the level count agree whatever
    // the stretch lengths are.
    envelope.duration = double(envelope.levelsDB.size()) * stateHop;
    return envelope;
}

// (minimum, maximum) pairs that swell and fade over each loud stretch.
std::vector<float> piecesPeaks(const velk::LoudnessEnvelope& envelope) {
    std::vector<float> peaks;
    const std::size_t levels = envelope.levelsDB.size();
    for (std::int64_t bin = 0; bin < statePeakBins; ++bin) {
        // Maps the bin onto a level by its share of the whole: with 750 levels, bin 240 reads
        // level 375. The share stays below 1, so the index can only miss when the envelope is
        // empty, which the size check on the next line catches before the read.
        const std::size_t at = std::size_t(double(bin) / double(statePeakBins) * double(levels));
        const bool loud = at < levels && envelope.levelsDB[at] > -100;
        // 150 is one loud stretch with its quiet, so the phase starts again at 0 with each piece.
        // It must change together with the 60 and 90 in piecesEnvelope, or the fades drift away
        // from the loud stretches.
        const std::size_t phase = at % 150;
        // A loud bin starts at a height of 0.55, 0.725 or 0.9, by bin % 3, and decays with the
        // phase to about a tenth of that at level 59. Quiet bins keep 0.01, so they draw a thin
        // line.
        const float swell = loud ? float(std::exp(-double(phase) / 25.0)) * (0.55f + 0.35f * float(bin % 3) / 2) : 0.01f;
        peaks.push_back(-swell);
        peaks.push_back(swell);
    }
    return peaks;
}

// Recordings named after the fixture; a count of pieces each, none for one
// that cannot be read, -1 for one still measuring. The first's peaks are drawn.
void measuredSplit(WindowStage& stage, const std::vector<std::optional<int>>& recordings,
                   std::optional<std::int64_t> playing = std::nullopt) {
    static const char* const names[] = {"Dawn Chorus Take 1", "Harbour Bells", "Night Rain on Tin", "Kitchen Foley"};
    auto& split = stage.area<velk::SplitCoordinator>().state();
    std::vector<velk::SplitSource> sources;
    // The paths lead to no file, because the measurements are handed in below. The names repeat
    // after four recordings.
    for (std::size_t i = 0; i < recordings.size(); ++i)
        sources.push_back({"/nonexistent/" + std::string(names[i % 4]) + ".wav", names[i % 4], std::int64_t(i + 1)});
    // Reads the first source, so at least one recording must be given.
    if (!split.openFlow(sources, sources.front().name)) throw std::runtime_error("The split did not open.");
    // The ids are used by position below, the i-th for the i-th recording. Each result is handed
    // back with the generation of this start.
    const auto started = split.startAnalysis(sources, velk::area<velk::Preferences>(stage.model));
    for (std::size_t i = 0; i < recordings.size(); ++i) {
        const std::string& id = started.ids[i];
        // An empty count fails the recording and a count of 0 or more delivers an envelope. A
        // negative count matches neither branch, so no result arrives and the recording goes on
        // measuring.
        if (!recordings[i]) {
            split.failAnalysis("unreadable", id, started.generation);
        } else if (*recordings[i] >= 0) {
            const auto envelope = piecesEnvelope(*recordings[i]);
            if (i == 0) split.setPeaks(piecesPeaks(envelope), id);
            split.acceptAnalysis(envelope, 44'100, id, started.generation);
        }
    }
    // The preview plays spans of the first recording, so that one must have been given a piece
    // count, and `playing` is an index from 0 into its pieces.
    if (playing) {
        const auto first = split.analysis().spans(started.ids.front());
        (void)split.startPreview(first);
        (void)split.playPreview(*playing);
        // No audio runs here, so the start of the sound is reported by hand. The token is read
        // after playPreview, so it is the one the state holds for this playback.
        split.previewSoundStarted(split.previewToken());
    }
}

// Registers one named split state. Both lambdas copy the recordings and the playing index, because
// they run after this function has returned and its parameters are gone.
void splitState(const char* name, std::vector<std::optional<int>> recordings,
                std::optional<std::int64_t> playing = std::nullopt) {
    velkdev::WindowStateRegistrar(name, [recordings, playing](WindowState& state) {
        state.samples = 3;
        state.setup = [recordings, playing](WindowStage& stage) { measuredSplit(stage, recordings, playing); };
    });
}

// The lambda is called to initialise this constant, so the states are registered during static
// initialisation, without a call from elsewhere. The 0 only gives the constant a value.
const int splitStates = [] {
    splitState("split-measuring", {4, -1, -1});
    splitState("split-pieces", {5, 4, 3});
    // The same with the preview sounding its second piece: that band is
    // stressed and the button reads Stop.
    splitState("split-playing", {5, 4, 3}, 1);
    splitState("split-all-failed", {std::nullopt, std::nullopt, std::nullopt});
    // 200 + 200 + 101 = 501: the total is what is large here, not the count of a single recording.
    splitState("split-501-pieces", {200, 200, 101});
    return 0;
}();

// Only the id, the name, the longest duration and the cue count vary between the profiles; the
// other values are fixed here.
velk::DeviceProfile joinProfile(std::string id, std::string name, std::optional<double> maxSeconds, std::int64_t cues) {
    velk::DeviceProfile profile;
    profile.id = std::move(id);
    profile.name = std::move(name);
    profile.audio.maxSeconds = maxSeconds;
    profile.audio.mono = true;
    profile.cues = velk::DeviceProfile::Cues{cues, 0.05};
    return profile;
}

// The preferences take bytes under the join sheet's keys, so the JSON text is copied byte for
// byte.
std::vector<std::uint8_t> stateBytes(const std::string& text) { return {text.begin(), text.end()}; }

// Puts the registry in place first, so the profiles are known by the time the join opens. An empty
// list replaces the registry with one that has no profiles.
void openJoin(WindowStage& stage, std::vector<velk::DeviceProfile> profiles) {
    stage.area<velk::DevicesState>().setRegistry(velk::DeviceRegistry({}, std::move(profiles), {}));
    static const char* const names[] = {"Kick Deep 01", "Snare Crack", "Hat Closed 04", "Rain on Tin",
                                        "Blackbird Dawn", "Pad Warm C", "Clap Stack", "Bass Pluck A",
                                        "Wind in Pines", "Tom Low", "Rim Shot", "Shaker Loop"};
    std::vector<velk::JoinSource> sources;
    for (const char* name : names) sources.emplace_back("/nonexistent/" + std::string(name) + ".wav", std::nullopt, std::string(name));
    const bool opened = stage.area<velk::JoinCoordinator>().modifyFlow(
            [&](velk::JoinFlow& flow) { return flow.open(sources, ""); });
    if (!opened) throw std::runtime_error("The join did not open.");
}

// Waits until the join's sheet is on screen and returns it. The lookup runs anew each time, since
// the dialogs may not exist at first, and once more after settling, so the pointer returned is the
// current one.
QWidget* shownSheet(WindowStage& stage) {
    const auto sheet = [&]() -> QWidget* {
        const velk::RootDialogs* dialogs = velk::RootDialogs::of(stage.window);
        return dialogs ? dialogs->sheetDialog() : nullptr;
    };
    velkdev::settleUntil([&] { return sheet() != nullptr; }, "The sheet's showing");
    velkdev::settleQuiet(stage);
    return sheet();
}

VELKDEV_WINDOW_STATE("join-default", [](WindowState& state) {
    state.samples = 3;
    state.samples = 3;
    state.setup = [](WindowStage& stage) { openJoin(stage, {}); };
});

VELKDEV_WINDOW_STATE("join-profiles-presets", [](WindowState& state) {
    state.samples = 3;
    state.setup = [](WindowStage& stage) {
        const std::vector<velk::SavedJoinPreset> presets = {
            {"5B0D3C1E-7A4F-4E21-9C63-2F8B1D6A0E47", "Long Pads", velk::JoinSettings{60, 0.5, 16, false}},
            {"A1C2E3F4-0B1D-4F2A-8C3E-5D6F7A8B9C0D", "Drum Hits", velk::JoinSettings{8, 0.05, 32, true}}};
        // The presets must be stored before openJoin, so that the sheet finds them when it opens.
        // The encoded text is dereferenced unchecked, which relies on these fixed presets being
        // encodable.
        velk::area<velk::Preferences>(stage.model).set(velk::JoinSheetKeys::presets,
                                      stateBytes(*velk::JoinSheetValues::encodePresets(presets)));
        openJoin(stage, {joinProfile("sampler-a", "Sampler A", std::nullopt, 64),
                         joinProfile("sampler-b", "Sampler B", 20, 128)});
        // The button can only be found once the sheet exists, so this waits for it. The click then
        // takes the state one step past the freshly opened sheet.
        QWidget* sheet = shownSheet(stage);
        auto* save = sheet->findChild<QPushButton*>(QStringLiteral("savePreset"));
        if (!save) throw std::runtime_error("The sheet has no Save Preset button.");
        save->click();
    };
});

VELKDEV_WINDOW_STATE("join-invalid", [](WindowState& state) {
    state.samples = 3;
    state.setup = [](WindowStage& stage) {
        // Stored before the sheet opens, like the presets above. The values 0 and 65'537 stand
        // where the Long Pads preset has 60 and 16, and they are the limits that make this state
        // invalid.
        velk::area<velk::Preferences>(stage.model).set(velk::JoinSheetKeys::settings,
                                      stateBytes(velk::JoinSettings{0, 0.1, 65'537, true}.toJson()));
        openJoin(stage, {});
    };
});

}  // namespace
