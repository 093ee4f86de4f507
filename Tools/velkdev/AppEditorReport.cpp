/*
 * Applies the editor options to a running model and describes the resulting editor state as JSON.
 * addEditorReport works in a fixed order: select, show or hide the drawer, choose the display,
 * wait for the pictures to be read, play, wait for the play check, then report. The waits pump the
 * main queue, because the model's work lands there, and they return quietly at their time limit.
 * nullPlayer belongs to the time before the model runs: it supplies the player controls through
 * which --play is heard by nobody.
 */
#include "AppEditorReport.hpp"

#include <nlohmann/json.hpp>

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>

#include "Options.hpp"
#include "VelkCore/Features/Music/Playback/AudioOutput.hpp"
#include "VelkCore/State/Editor/EditorState.hpp"
#include "VelkCore/Support/Concurrency/RunLoopMainQueue.hpp"
#include "VelkStudio/Coordination/AppModel.hpp"
#include "VelkStudio/Coordination/Focus/FocusCoordinator.hpp"
#include "VelkStudio/Coordination/Core/PlaybackServices.hpp"
#include "VelkStudio/Coordination/Core/PlaybackStore.hpp"
#include "VelkStudio/Coordination/Playback/PlaybackCoordinator.hpp"
#include "VelkStudio/Coordination/Editor/EditorCoordinator.hpp"

namespace velkdev {

namespace {

using Json = nlohmann::ordered_json;

// The interval between two looks at the condition. Polling leaves the queue free in between, so
// the work being waited for can run.
constexpr auto tick = std::chrono::milliseconds(5);
// Applies to each wait separately, so a run that waits for the pictures and then for a play can
// take up to twice this.
constexpr auto longestWait = std::chrono::seconds(120);

// Runs the queue until `done` holds (or the wait is too long).
void runUntil(velk::RunLoopMainQueue& queue, const std::function<bool()>& done) {
    // No result tells the caller whether the condition held or the time ran out; the report that
    // follows shows the state as it is then. The posted copies of the check refer to locals of
    // this function, which holds because the branch that stops the queue posts no further copy.
    const auto deadline = std::chrono::steady_clock::now() + longestWait;
    std::function<void()> check;
    check = [&] {
        if (done() || std::chrono::steady_clock::now() > deadline) {
            queue.stop();
            return;
        }
        queue.postAfter(tick, check);
    };
    queue.post(check);
    queue.run();
}

Json picturePhase(velk::EditorPicturePhase phase) { return std::string(velk::toString(phase)); }

// The spectrogram's phase is given even when there is no value, with columns, bands and
// peakDecibels as null, so the object has the same keys in either case. A drawer without a tool
// likewise gives null.
Json editorJson(const velk::EditorState& editor) {
    const auto& drawer = editor.drawer();
    const auto& viewport = editor.viewport();
    const velk::Spectrogram* spectrogram = editor.spectrogramValue();
    return Json{{"presentation", std::string(velk::SampleEditorDrawer::toString(drawer.presentation))},
                {"tool", drawer.tool ? Json(std::string(velk::toString(*drawer.tool))) : Json(nullptr)},
                {"display", std::string(velk::toString(drawer.display))},
                {"viewport", Json::array({viewport.visible.lowerBound, viewport.visible.upperBound})},
                {"waveform", picturePhase(editor.waveformPicture().phase())},
                {"waveformRevision", editor.waveformRevision()},
                {"spectrogram", {{"phase", picturePhase(editor.spectrogramPicture().phase())},
                                 {"columns", spectrogram ? Json(spectrogram->columns) : Json(nullptr)},
                                 {"bands", spectrogram ? Json(spectrogram->bands) : Json(nullptr)},
                                 {"peakDecibels", spectrogram ? Json(spectrogram->peakDecibels) : Json(nullptr)}}}};
}

}  // namespace

bool wantsEditorReport(const Options& options) {
    return options.has("--select") || options.has("--editor") || options.has("--display") || options.has("--play");
}

std::function<std::shared_ptr<velk::SamplePlayerControls>(velk::SamplePlayer&)> nullPlayer(
        velk::RunLoopMainQueue& queue) {
    // Lives as long as the process: the model's callbacks may outlast the command.
    auto* player = new velk::SamplePlayer(queue, 4, [] { return std::make_unique<velk::NullOutput>(); });
    // The player the model offers is ignored; the controls wrap the one made above, whose output
    // is a NullOutput. Each call makes new controls, but they share that one player.
    return [player](velk::SamplePlayer&) { return std::make_shared<velk::LiveSamplePlayer>(*player); };
}

void addEditorReport(Json& result, velk::AppModel& model, velk::RunLoopMainQueue& queue, const Options& options) {
    if (!wantsEditorReport(options)) return;
    velk::EditorState& editor = model.editorState();
    // The sample whose play count is reported. --play overrides --select: with "--select 3 --play
    // 7" the count is that of 7. With neither option "playCount" is null.
    std::optional<std::int64_t> counted;
    if (const auto text = options.value("--select")) {
        const std::int64_t id = options.integer(*text);
        model.focus().select(id, false, false, false);
        counted = id;
    }
    if (const auto text = options.value("--editor")) {
        // The value is checked before the call, since the comparison below would take a misspelt
        // "open" as a wish to close the drawer.
        if (*text != "open" && *text != "closed") throw std::runtime_error("--editor takes open or closed.");
        model.editor().showEditor(*text == "open");
    }
    if (const auto text = options.value("--display")) {
        const auto display = velk::waveformDisplayFrom(*text);
        if (!display) throw std::runtime_error("--display takes waveform or spectrogram.");
        model.editor().setDisplay(*display);
    }
    const auto reading = [&] {
        return editor.waveformPicture().phase() == velk::EditorPicturePhase::reading ||
               editor.spectrogramPicture().phase() == velk::EditorPicturePhase::reading;
    };
    // Comes after the selection, drawer and display have been set, as any of them may start a
    // picture. Both pictures must have left the reading phase, not just the one displayed.
    runUntil(queue, [&] { return !reading(); });
    if (const auto text = options.value("--play")) {
        const std::int64_t id = options.integer(*text);
        const velk::SampleRecord* record = model.sampleByID()[id];
        if (!record) throw std::runtime_error("No sample has the id " + *text + ".");
        // The pointer leads into the model's own records. Playing changes the model, so the call
        // gets a copy that does not depend on that record staying in place.
        const velk::SampleRecord copy = *record;
        model.playing().playSample(copy, 0, false, true, 0);
        // The sample counts as played only after its check, so the wait lasts until the gate no
        // longer lists this id. Reading the count earlier would give the old number.
        runUntil(queue, [&] { return !model.playbackStore().gate().waiting().contains(id); });
        counted = id;
    }
    result["editor"] = editorJson(editor);
    // Looked up afresh after the waits instead of reusing an earlier pointer, so the count is
    // current. An id that --select named but the library does not hold gives null here, while
    // --play has already thrown for one.
    const velk::SampleRecord* record = counted ? model.sampleByID()[*counted] : nullptr;
    result["playCount"] = record ? Json(record->playCount) : Json(nullptr);
}

}  // namespace velkdev
