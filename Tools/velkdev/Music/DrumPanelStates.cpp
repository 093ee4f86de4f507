// The drum panel's named states (empty, a pattern of four kinds of tracks
// with a playing step, a drag over a row, a drag between rows, a long
// pattern scrolled sideways) and the window report of what it shows.
#include <nlohmann/json.hpp>

#include <QWidget>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "DrumControlsReport.hpp"
#include "Options.hpp"
#include "WindowReports.hpp"
#include "WindowStates.hpp"
#include "VelkCore/Features/Music/Drums/DrumPattern.hpp"
#include "VelkCore/State/Music/DrumState.hpp"
#include "VelkStudio/App/StudioApp.hpp"
#include "VelkStudio/Coordination/Core/PlaybackStore.hpp"
#include "VelkStudio/Coordination/Drops/DropsCoordinator.hpp"
#include "VelkStudio/Coordination/Drums/DrumsCoordinator.hpp"
#include "VelkStudio/Views/Drums/DrumPanel.hpp"
#include "VelkStudio/Views/MainWindowView.hpp"
#include "VelkStudio/Views/PlaceholderViews.hpp"

namespace {

using velkdev::WindowStage;
using velkdev::WindowState;

// Builds a track whose bar of 16 steps repeats: bars 2 with on {4, 12} sets steps 4, 12, 20 and
// 28. Entries of on must lie in 0 to 15, because the index is not checked; 16 or more would spill
// into the next bar or, in the last one, past the end.
velk::DrumTrack stateTrack(std::string id, std::int64_t sample, std::string label, std::int64_t bars,
                           const std::vector<std::int64_t>& on) {
    velk::DrumTrack track;
    track.id = std::move(id);
    track.sampleID = sample;
    track.label = std::move(label);
    velk::DrumTrack::Hits hits(static_cast<std::size_t>(bars * 16), false);
    for (std::int64_t bar = 0; bar < bars; ++bar)
        for (const std::int64_t step : on) hits[static_cast<std::size_t>(bar * 16 + step)] = true;
    track.setHits(std::move(hits));
    return track;
}

// Opens the drum machine and then puts the given pattern in it. The bars passed here should match
// those given to stateTrack, which sizes each track's hits by itself.
void openPattern(WindowStage& stage, std::vector<velk::DrumTrack> tracks, std::int64_t bars) {
    auto& drums = stage.area<velk::DrumsCoordinator>();
    drums.openDrums();
    drums.applyDrumPattern(velk::DrumPattern(std::move(tracks), 0, bars));
}

// Assigned, missing, unassigned, and locked with three alternatives.
void fourDrumTracks(WindowStage& stage) {
    // Reads the first four sample ids with at(), which throws when there are fewer. That is why
    // the states built on this pattern ask for 4 samples.
    const auto& ids = stage.sampleIDs;
    velk::DrumTrack locked = stateTrack("D4", ids.at(1), "HiHat", 1, {0, 2, 4, 6, 8, 10, 12, 14});
    locked.alternatives = {ids.at(1), ids.at(2), ids.at(3)};
    locked.locked = true;
    locked.history = {ids.at(2)};
    // The second track's id 999'999 stands for a sample the library does not hold, which gives the
    // missing row. The track ids matter too: the row-drop state names "D2".
    openPattern(stage,
                {stateTrack("D1", ids.at(0), "Kick", 1, {0, 6, 8}), stateTrack("D2", 999'999, "Snare", 1, {4, 12}),
                 stateTrack("D3", velk::DrumTrack::unassignedSampleID, "Tom", 1, {}), locked},
                1);
}

VELKDEV_WINDOW_STATE("drums-empty", [](WindowState& state) {
    state.samples = 4;
    state.setup = [](WindowStage& stage) { openPattern(stage, {}, 1); };
});

VELKDEV_WINDOW_STATE("drums-pattern", [](WindowState& state) {
    state.samples = 4;
    state.setup = [](WindowStage& stage) {
        fourDrumTracks(stage);
        // Counted as in stateTrack, position 6 is a hit for D1 and D4 but not for D2 or D3, so the
        // playing step crosses both set and unset cells.
        stage.area<velk::PlaybackStore>().setTransport(velk::SequencerTransport::playing(6, std::nullopt));
    };
});

VELKDEV_WINDOW_STATE("drums-drop-row", [](WindowState& state) {
    state.samples = 4;
    state.setup = [](WindowStage& stage) {
        fourDrumTracks(stage);
        // Only the hover is set, with no real drag. The id must be one that fourDrumTracks
        // creates, here the row with the missing sample.
        stage.area<velk::DropsCoordinator>().setDropHover(velk::DropZone{velk::DropZone::DrumTrack{"D2"}});
    };
});

VELKDEV_WINDOW_STATE("drums-drop-insert", [](WindowState& state) {
    state.samples = 4;
    state.setup = [](WindowStage& stage) {
        fourDrumTracks(stage);
        // Names a gap between rows by index instead of a track by id.
        stage.area<velk::DropsCoordinator>().setDropHover(velk::DropZone{velk::DropZone::DrumInsert{1}});
    };
});

VELKDEV_WINDOW_STATE("drums-long", [](WindowState& state) {
    state.samples = 4;
    state.setup = [](WindowStage& stage) {
        const auto& ids = stage.sampleIDs;
        // 16 bars of 16 steps make 256 steps in each track, for a pattern wide enough to scroll.
        openPattern(stage,
                    {stateTrack("L1", ids.at(0), "Kick", 16, {0, 8}), stateTrack("L2", ids.at(1), "Snare", 16, {4, 12}),
                     stateTrack("L3", ids.at(2), "HiHat", 16, {0, 2, 4, 6, 8, 10, 12, 14})},
                    16);
        // The window settles on the new pattern first, and the panel is looked up and scrolled
        // afterwards. If no panel is found, the state is left unscrolled without an error.
        velkdev::settleQuiet(stage);
        if (auto* panel = velk::DrumPanel::of(stage.app.mainView().view(velk::ViewKinds::drums))) panel->setScroll(1.5);
    };
});

// Used for both the header and the row buttons. Each inner list starts with a string key, so
// nlohmann/json makes it an object; ordered_json keeps title ahead of enabled. No items give an
// empty array, not null.
nlohmann::ordered_json items(const std::vector<velk::DrumPanelShown::Item>& shown) {
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    for (const auto& item : shown) out.push_back({{"title", item.title}, {"enabled", item.enabled}});
    return out;
}

// Turns what the panel says it shows into JSON with a fixed set of keys. Optional parts that are
// absent (empty, insertionLine, scroller) are written as null, so a reader can count on every key
// being there.
nlohmann::ordered_json panelJson(const velk::DrumPanelShown& shown) {
    nlohmann::ordered_json rows = nlohmann::ordered_json::array();
    for (const auto& row : shown.rows) {
        rows.push_back({{"title", row.title},
                        {"sound", row.sound},
                        {"missing", row.missing},
                        {"steps", row.steps},
                        {"arrows", row.arrows},
                        {"buttons", items(row.buttons)},
                        {"muted", row.muted},
                        {"solo", row.solo},
                        {"volume", std::round(row.volume * 1000) / 1000},
                        {"dropTarget", row.dropTarget}});
    }
    return {{"shown", shown.shown},
            {"header", items(shown.header)},
            {"unit", shown.unit},
            {"empty", shown.empty ? nlohmann::ordered_json(*shown.empty) : nlohmann::ordered_json(nullptr)},
            {"rows", rows},
            {"insertionLine",
             shown.insertionLine ? nlohmann::ordered_json(*shown.insertionLine) : nlohmann::ordered_json(nullptr)},
            {"scroller", shown.scroller ? nlohmann::ordered_json{{"maximum", shown.scroller->maximum},
                                                                 {"value", shown.scroller->value}}
                                        : nlohmann::ordered_json(nullptr)}};
}

// The macro registers the report, and the add function decides for each window whether the
// drumPanel key appears at all.
VELKDEV_WINDOW_REPORT({.name = "drumPanel",
                       .summary = "drumPanel: {shown, header: [{title, enabled}], unit, empty, rows: [{title, sound, "
                                  "missing, steps, arrows, buttons, muted, solo, volume, dropTarget}], insertionLine, "
                                  "scroller}, while the drum machine is open or when named",
                       .order = 125,
                       .add = [](velkdev::WindowLook& look, velkdev::Json& out) {
                           // Only while open or when named, so the window's other outputs stay as they were.
                           const auto asked = look.options.value("--report");
                           // This is a substring test, so the name is also found inside a longer
                           // --report value that lists several reports. Being named overrides the
                           // check for an open drum machine.
                           const bool named = asked && asked->find("drumPanel") != std::string::npos;
                           if (!named && !velk::area<velk::DrumState>(look.app.model()).isOpen()) return;
                           auto* panel = velk::DrumPanel::of(look.app.mainView().view(velk::ViewKinds::drums));
                           // Without a panel the key is left out, even when the report was named.
                           if (!panel) return;
                           out["drumPanel"] = panelJson(panel->shown());
                           // Runs last because it adds to the drumPanel entry that the line above
                           // has just created.
                           velkdev::addDrumControls(look, out["drumPanel"]);
                       }});

}  // namespace
