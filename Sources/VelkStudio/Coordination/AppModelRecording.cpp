// A microphone take as a search: the record button's phases, the take's end
// by hand or after ten seconds, and the search with it as "your recording".

#include <exception>
#include <string>
#include <utility>
#include <variant>

#include "VelkCore/Features/Search/Recording/AudioRecorder.hpp"
#include "VelkCore/Support/Concurrency/MainQueue.hpp"
#include "VelkCore/Support/Logging/Log.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Coordination/AppModel.hpp"

namespace velk {

namespace {

// The error's sentence, then what it meant for the take.
std::string nothingRecorded(const std::string& description) {
    // The description needs its own full stop: "No input found." becomes "No input found. Nothing
    // was recorded."
    std::string message = description;
    message += " Nothing was recorded.";
    return message;
}

}  // namespace

// The phase is changed on a copy and then set, so a refused start publishes nothing. Asking for
// the microphone waits for the queue, and the weak pointer lets the model go before that turn
// comes.
void AppModel::startRecording() {
    RecordingPhase phase = recording();
    if (!phase.beginStarting()) return;  // asking already, or recording
    setRecording(phase);
    setErrorMessage(std::nullopt);
    std::weak_ptr<AppModel> owner = weak_from_this();
    queue_.post([owner] {
        if (const auto model = owner.lock()) model->beginRecording();
    });
}

// Runs with the phase already set to starting. Both steps that can throw end in the same handler,
// which takes the phase back; without that the button would stay in starting.
void AppModel::beginRecording() {
    const auto failed = [this](const std::exception& error) {
        RecordingPhase phase = recording();
        phase.startFailed();
        setRecording(phase);
        std::string line = "Recording could not start: ";
        line += error.what();
        Log::playback().error(line);
        setErrorMessage(nothingRecorded(error.what()));
    };
    try {
        AudioRecorder::requestAccess();
    } catch (const std::exception& error) {
        failed(error);
        return;
    }
    // What plays would be heard in the take.
    notePlaceholder("stopPlaybackForRecording");
    std::weak_ptr<AppModel> owner = weak_from_this();
    try {
        // Both callbacks hold the model weakly, so a running take does not keep it alive.
        services_->recorder->start(
                [owner](float level, double seconds) {
                    const auto model = owner.lock();
                    if (!model) return;
                    RecordingPhase phase = model->recording();
                    if (phase.progress(level, seconds)) model->setRecording(phase);
                },
                [owner](AudioRecorder::Outcome outcome) {
                    const auto model = owner.lock();
                    if (!model) {
                        // With no model left to search with the take, its file has to be discarded
                        // here.
                        AudioRecorder::discard(outcome);
                        return;
                    }
                    if (const auto* file = std::get_if<std::filesystem::path>(&outcome)) {
                        model->recordingFinished(*file);
                    } else {
                        model->recordingFinished(std::string(std::get<RecordingError>(outcome).what()));
                    }
                });
    } catch (const std::exception& error) {
        failed(error);
        return;
    }
    // The phase is read again because it may have changed since the start was asked for; started()
    // decides whether it still moves on.
    RecordingPhase phase = recording();
    if (phase.started()) setRecording(phase);
}

// The phase stays on recording until recordingFinished has run, because that method discards a
// take that arrives in another phase.
void AppModel::finishRecording() {
    if (!recording().isRecording()) return;
    try {
        recordingFinished(services_->recorder->stop());
    } catch (const std::exception& error) {
        recordingFinished(std::string(error.what()));
    }
}

void AppModel::cancelRecording() {
    if (!recording().isRecording()) return;
    // The phase is reset before the recorder stops, so an end reported afterwards finds no
    // recording and its file is discarded instead of searched.
    setRecording(RecordingPhase());
    try {
        AudioRecorder::discard(services_->recorder->stop());
    } catch (const std::exception&) {
        // A take that failed left no file.
    }
}

// Takes both ends of a recording, by hand and from the recorder's callback: a path is the take, a
// string the failure's text.
void AppModel::recordingFinished(std::variant<std::filesystem::path, std::string> outcome) {
    const auto* file = std::get_if<std::filesystem::path>(&outcome);
    if (!recording().isRecording()) {
        // Cancelled or finished already: only the take goes.
        if (file) AudioRecorder::discard(*file);
        return;
    }
    // Reset before the search starts, so a second outcome of the same take is turned away above.
    setRecording(RecordingPhase());
    if (!file) {
        std::string line = "Recording could not be finished: ";
        line += std::get<std::string>(outcome);
        Log::playback().error(line);
        // The failure's own text goes to the log; the user gets a fixed sentence.
        setErrorMessage(std::string("The recording could not be finished. Nothing was recorded."));
        return;
    }
    findSimilar(*file, std::string("your recording"), true);
}

}  // namespace velk
