// Named states of the editor's tag rows: a two-minute field recording with
// the user's tags and detected sounds on the rail (one slot's popover open),
// its tag regions, a tag being drawn, the band of a detected sound, and the
// minimap under a fourfold zoom.
#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "WindowStates.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/State/Editor/EditorState.hpp"
#include "VelkCore/State/Library/FieldState.hpp"
#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Storage/Store/Areas/Tags/LibrarySoundTags.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Coordination/Focus/FocusCoordinator.hpp"
#include "VelkStudio/Coordination/TimelineTags/TimelineTagCoordinator.hpp"
#include "VelkStudio/Coordination/Trims/TrimCoordinator.hpp"
#include "VelkStudio/Views/Editor/TagTimelineRail.hpp"

namespace {

using velkdev::WindowStage;
using velkdev::WindowState;

// Registers window states that show a recording with known tags and detections in the editor. Each
// setup goes through openTagRecording, which writes the sample, its detections and its tags to the
// store, waits for the reloaded record, selects it, supplies made-up peaks and opens the drawer on
// the tag tool. Choosing a tag, pressing a badge, dragging or zooming comes after that call,
// because it acts on the rail and editor state filled there. The constant is the length in seconds
// shared by the database row, the peaks and the reload test.
constexpr double tagRecordingSeconds = 120;

// Wind with birdsong over it: (minimum, maximum) per bin.
std::vector<float> fieldPeaks() {
    // 4,000 bins over 120 seconds make 0.03 seconds a bin, so bin 1,000 lies at t = 30.
    constexpr int bins = 4'000;
    std::vector<float> peaks;
    peaks.reserve(2 * bins);
    for (int k = 0; k < bins; ++k) {
        const double t = tagRecordingSeconds * k / bins;
        const double wind = 0.18 + 0.08 * std::sin(t * 0.21) + 0.04 * std::sin(k * 0.91);
        // Song sounds for the first 1.6 seconds of every 9: at t = 36 the remainder is 0 and a
        // burst begins, at t = 30 it is 3 and only wind is left.
        const double song = std::fmod(t, 9.0) < 1.6 ? 0.45 * std::abs(std::sin(t * 7.3)) : 0;
        // Wind stays between 0.06 and 0.30 and song adds at most 0.45, so the level peaks near
        // 0.75 and the limit of 1 is a guard for changed constants.
        const double level = std::min(1.0, wind + song);
        peaks.push_back(static_cast<float>(-level));
        peaks.push_back(static_cast<float>(level * 0.94));
    }
    return peaks;
}

// Makes the first sample a two-minute field recording, lets `arrange` write
// its tags and detections, selects it with its picture ready and opens the
// drawer on the tag tool.
void openTagRecording(WindowStage& stage, const std::function<void(velk::LibraryStore&, std::int64_t)>& arrange) {
    // at() throws when the stage has no samples, so a state using this helper has to ask for at
    // least one.
    const std::int64_t id = stage.sampleIDs.at(0);
    velk::LibraryStore& store = *stage.area<velk::AppServices>().store;
    {
        // This is a second connection to the store's own file. The block ends its life before
        // arrange writes through the store.
        velk::SQLiteDB db(store.path());
        db.run("UPDATE samples SET duration = ?, sample_rate = 48000, channels = 2, category_manual = 'Field recording' "
               "WHERE id = ?",
               {tagRecordingSeconds, id});
        // Writes one detection as two rows, the segment with its times in seconds and the sound
        // with its score, tied together by the same sample id and idx. Each detection therefore
        // needs an idx of its own.
        const auto detect = [&](int idx, const char* sound, double start, double end) {
            db.run("INSERT INTO sample_segments(sample_id, idx, start, end, embedding) VALUES(?, ?, ?, ?, x'0000')",
                   {id, idx, start, end});
            db.run("INSERT INTO segment_sounds(sample_id, idx, sound, score) VALUES(?, ?, ?, 0.9)", {id, idx, sound});
        };
        detect(0, "Rain", 41, 46);
        detect(1, "Wind", 81, 84);
        detect(2, "Insects", 82, 86);
    }
    // Tags are written before the reload and the selection below, so the sample already carries
    // them when it is chosen. An empty function is allowed and adds none.
    if (arrange) arrange(store, id);
    // The sample is chosen once its record has the recording's length, not
    // after a guess at the snapshot's build time.
    velkdev::reloadSamplesUntil(
        stage, id, [](const velk::SampleRecord& record) { return record.duration == tagRecordingSeconds; },
        "The reloaded field recording");
    stage.area<velk::FocusCoordinator>().select(id, false, false, false);
    velkdev::settleQuiet(stage);
    auto& editor = stage.area<velk::EditorState>();
    // Supplied only after the window has settled from the selection; set earlier, the picture
    // could be replaced by whatever selecting a sample starts.
    editor.setWaveform(velk::EditorState::Waveform::ready(fieldPeaks()));
    editor.updateDrawer([](velk::SampleEditorDrawer& drawer) {
        drawer.open();
        drawer.select(velk::WaveformTool::tag);
    });
    // The tags and detections went straight into the database, so the coordinator has to read them
    // again and the field state has to be told. The second settle lets the rail take them up
    // before a caller looks at its places.
    stage.area<velk::TimelineTagCoordinator>().reloadSoundTags(id);
    stage.area<velk::FieldState>().tagsChanged();
    velkdev::settleQuiet(stage);
}

// A single tag, a stacked pair, and a slot of three behind "+2".
void railTags(velk::LibraryStore& store, std::int64_t id) {
    // Together with the detections, Birds at 8 stands alone, Birds at 40 meets Rain at 41, and
    // Water at 80 crowds with Wind at 81 and Insects at 82. Moving a time here or in detect() can
    // change which slots stack.
    store.soundTags().addSoundTag(id, "Birds", 8, 12);
    store.soundTags().addSoundTag(id, "Birds", 40, 43);
    store.soundTags().addSoundTag(id, "Water", 80, 83);
}

velk::TagTimelineRail* railOf(WindowStage& stage) {
    auto* widget = stage.window->findChild<QWidget*>(QStringLiteral("tagTimelineRail"));
    return widget ? velk::TagTimelineRail::of(widget) : nullptr;
}

// The rail's first tag chosen, as a click on it would.
void chooseFirstTag(WindowStage& stage) {
    velk::TagTimelineRail* rail = railOf(stage);
    // Without a rail, or with an empty one, nothing is chosen and no error is raised, so this
    // belongs after openTagRecording.
    if (!rail || rail->tags().empty()) return;
    stage.area<velk::EditorState>().setSelectedTag(rail->tags().front());
}

VELKDEV_WINDOW_STATE("editor-field-rail", [](WindowState& state) {
    state.samples = 3;
    state.setup = [](WindowStage& stage) {
        openTagRecording(stage, railTags);
        chooseFirstTag(stage);
    };
});

VELKDEV_WINDOW_STATE("editor-rail-popover", [](WindowState& state) {
    state.samples = 3;
    state.setup = [](WindowStage& stage) {
        openTagRecording(stage, railTags);
        velk::TagTimelineRail* rail = railOf(stage);
        if (!rail) return;
        for (const auto& place : rail->places()) {
            // Only a slot with a badge can be pressed for the popover; the first one found is
            // used.
            if (!place.badge) continue;
            // The press lands 12 across and 9 down from the badge's corner, in the rail widget's
            // own coordinates; the event also needs the same point in global ones.
            const QPointF at(place.badge->x + 12, place.badge->y + 9);
            QMouseEvent press(QEvent::MouseButtonPress, at, rail->widget()->mapToGlobal(at), Qt::LeftButton,
                              Qt::LeftButton, Qt::NoModifier);
            // sendEvent() delivers the press before it returns, so the popover can be asked for
            // right after the loop. The break then stops the walk over places, which the press may
            // have changed.
            QApplication::sendEvent(rail->widget(), &press);
            break;
        }
        if (QWidget* popover = rail->popover()) velkdev::pinPopup(stage.window, popover);
    };
});

VELKDEV_WINDOW_STATE("editor-tag-regions", [](WindowState& state) {
    state.samples = 3;
    state.setup = [](WindowStage& stage) {
        std::int64_t chosen = 0;
        openTagRecording(stage, [&](velk::LibraryStore& store, std::int64_t id) {
            store.soundTags().addSoundTag(id, "Birds", 6, 14);
            // The id of the middle tag is kept through a reference capture. That is sound because
            // openTagRecording calls the function before it returns, so chosen is set by the time
            // it is used below.
            chosen = store.soundTags().addSoundTag(id, "Birds", 30, 52);
            store.soundTags().addSoundTag(id, "Water", 70, 92);
        });
        stage.area<velk::EditorState>().setSelectedSoundTagID(chosen);
    };
});

VELKDEV_WINDOW_STATE("editor-tag-drawing", [](WindowState& state) {
    state.samples = 3;
    state.setup = [](WindowStage& stage) {
        openTagRecording(stage, [](velk::LibraryStore& store, std::int64_t id) {
            store.soundTags().addSoundTag(id, "Birds", 8, 20);
        });
        stage.area<velk::EditorState>().updateDrawer([](velk::SampleEditorDrawer& drawer) {
            // The drag runs backwards, from 64 to 47, and is not ended, so the state shows a tag
            // still being drawn from right to left.
            drawer.beginTagDrag(64);
            drawer.moveTagDrag(47);
        });
    };
});

VELKDEV_WINDOW_STATE("editor-detected-band", [](WindowState& state) {
    state.samples = 3;
    state.setup = [](WindowStage& stage) {
        openTagRecording(stage, railTags);
        velk::TagTimelineRail* rail = railOf(stage);
        if (!rail) return;
        // Takes the first detected sound in the rail's order and passes over the user's tags; with
        // none, the selection stays as it was.
        for (const velk::EditorTag& tag : rail->tags())
            if (tag.kind == velk::EditorTagKind::detectedSound) {
                stage.area<velk::EditorState>().setSelectedTag(tag);
                break;
            }
    };
});

VELKDEV_WINDOW_STATE("editor-zoomed-minimap", [](WindowState& state) {
    state.samples = 3;
    state.setup = [](WindowStage& stage) {
        openTagRecording(stage, railTags);
        // The trim of 6 to 104 seconds is far wider than the 30 of 120 seconds that a fourfold
        // zoom leaves in view.
        stage.area<velk::TrimCoordinator>().setTrimRange({6, 104});
        stage.area<velk::EditorState>().updateViewport(
            [](velk::WaveformViewport& viewport) { viewport.zoomTo(4, 45); });
    };
});

}  // namespace
