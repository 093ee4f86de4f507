#pragma once

// The editor's tag views over the sound-edit model: the first sound made a
// field recording of a chosen length (in the store, for the tag rows' checks,
// and in the model's records), selected, with its tags and detections
// written straight into the store.

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <memory>
#include <string>

#include "../../App/OffscreenApp.hpp"
#include "../../Coordination/SoundEditFixture.hpp"
#include "VelkCore/State/Library/FieldState.hpp"
#include "VelkCore/Storage/Store/Areas/Tags/LibrarySoundTags.hpp"
#include "VelkStudio/Coordination/AppEnvironment.hpp"
#include "VelkStudio/Coordination/Focus/FocusCoordinator.hpp"
#include "VelkStudio/Coordination/TimelineTags/TimelineTagCoordinator.hpp"

namespace velk::test {

class FieldRecordingViewFixture : public SoundEditFixture {
protected:
    void SetUp() override {
        offscreenApplication();
        SoundEditFixture::SetUp();
        environment = std::make_unique<AppEnvironment>(AppEnvironment::of(model()));
        window = std::make_unique<QWidget>();
    }

    void makeFieldRecording(std::int64_t id, double seconds) {
        runSQL(library.file(), "UPDATE samples SET duration = " + std::to_string(seconds) +
                                   ", category_manual = 'Field recording' WHERE id = " + std::to_string(id));
        area<LibraryDataCoordinator>(model()).mutate(id, [seconds](SampleRecord& record) {
            record.duration = seconds;
            record.categoryManual = "Field recording";
        });
    }
    void selectSample(std::int64_t id) {
        area<FocusCoordinator>(model()).select(id, false, false, false);
        library.settle();
        library.queue.runPending();
    }
    // A user tag in the store, and the editor told of it.
    std::int64_t storeTag(double start, double end, const std::string& sound = "Birds") {
        const std::int64_t id = store().soundTags().addSoundTag(a, sound, start, end);
        area<TimelineTagCoordinator>(model()).reloadSoundTags(a);
        environment->fieldState.tagsChanged();
        library.queue.runPending();
        return id;
    }
    // A detection of `sound` over a segment of the first sound.
    void detect(int idx, const std::string& sound, double start, double end) {
        const std::string values = std::to_string(a) + ", " + std::to_string(idx);
        runSQL(library.file(), "INSERT INTO sample_segments(sample_id, idx, start, end, embedding) VALUES(" + values +
                                   ", " + std::to_string(start) + ", " + std::to_string(end) + ", x'0000')");
        runSQL(library.file(),
               "INSERT INTO segment_sounds(sample_id, idx, sound, score) VALUES(" + values + ", '" + sound + "', 0.9)");
        environment->fieldState.tagsChanged();
        library.queue.runPending();
    }
    EditorState& editor() { return environment->editorState; }
    void useTool(std::optional<WaveformTool> tool) {
        editor().updateDrawer([&](SampleEditorDrawer& drawer) {
            drawer.open();
            drawer.select(tool);
        });
        library.queue.runPending();
    }
    void showFrom(double lower, double upper) {
        editor().updateViewport([&](WaveformViewport& viewport) { viewport.visible = {lower, upper}; });
        library.queue.runPending();
    }
    void showWindow() {
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        QApplication::processEvents();
    }

    std::unique_ptr<AppEnvironment> environment;
    std::unique_ptr<QWidget> window;
};

}  // namespace velk::test
