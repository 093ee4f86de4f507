// A microphone take as a search: the record button's phases, the take's end
// by hand or after ten seconds, and the search with it as "your recording".

#include <exception>
#include <string>
#include <utility>
#include <variant>

#include "VelkCore/Features/Search/Microphone/AudioRecorder.hpp"
#include "VelkCore/Support/Concurrency/MainQueue.hpp"
#include "VelkCore/Support/Logging/Log.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Coordination/Search/SearchCoordinator.hpp"
#include "VelkStudio/Coordination/Search/SearchHost.hpp"
#include "VelkCore/Support/Text/TechnicalText.hpp"

namespace velk {

namespace {

// The error's sentence, then what it meant for the take.
std::string nothingRecorded(const std::string& description) {
    // The second sentence is appended with a leading space, so "No input." becomes "No input.
    // Nothing was recorded."
    std::string message = description;
    message += " Nothing was recorded.";
    return message;
}

}  // namespace

void SearchCoordinator::startRecording() {
    // A copy is changed and then set as a whole, so observers hear of the new phase through the
    // setter.
    RecordingPhase phase = recording();
    if (!phase.beginStarting()) return;  // asking already, or recording
    setRecording(phase);
    host_.setErrorMessage(std::nullopt);
    std::weak_ptr<SearchCoordinator> owner = weakSelf();
    // The start is posted, so this call returns with the starting phase already published; if the
    // coordinator is gone by then, nothing happens.
    host_.queue().post([owner] {
        if (const auto self = owner.lock()) self->beginRecording();
    });
}

void SearchCoordinator::beginRecording() {
    // Shared by both ways a start can fail: the phase goes back, the technical text goes to the
    // log and the error's own sentence to the user.
    const auto failed = [this](const std::exception& error) {
        RecordingPhase phase = recording();
        phase.startFailed();
        setRecording(phase);
        std::string line = "Recording could not start: ";
        line += technicalDescription(error);
        Log::playback().error(line);
        host_.setErrorMessage(nothingRecorded(error.what()));
    };
    try {
        // Asked before playback is stopped, so a failure here leaves whatever is playing alone.
        AudioRecorder::requestAccess();
    } catch (const std::exception& error) {
        failed(error);
        return;
    }
    // What plays would be heard in the take.
    host_.stopPlaybackForRecording();
    // The recorder's callbacks may come after the coordinator is gone, so they hold it weakly.
    std::weak_ptr<SearchCoordinator> owner = weakSelf();
    try {
        host_.services().recorder->start(
                [owner](float level, double seconds) {
                    const auto self = owner.lock();
                    if (!self) return;
                    RecordingPhase phase = self->recording();
                    if (phase.progress(level, seconds)) self->setRecording(phase);
                },
                [owner](AudioRecorder::Outcome outcome) {
                    const auto self = owner.lock();
                    if (!self) {
                        // Nobody is left to search with the take, so it is discarded here.
                        AudioRecorder::discard(outcome);
                        return;
                    }
                    if (const auto* file = std::get_if<std::filesystem::path>(&outcome)) {
                        self->recordingFinished(*file);
                    } else {
                        // Made a std::string explicitly: a bare character pointer could become
                        // either a path or a string, and the variant could not choose.
                        self->recordingFinished(std::string(std::get<RecordingError>(outcome).what()));
                    }
                });
    } catch (const std::exception& error) {
        failed(error);
        return;
    }
    // The phase is read afresh after the recorder has started, and set only if it accepts the
    // step.
    RecordingPhase phase = recording();
    if (phase.started()) setRecording(phase);
}

void SearchCoordinator::finishRecording() {
    if (!recording().isRecording()) return;
    try {
        recordingFinished(host_.services().recorder->stop());
    } catch (const std::exception& error) {
        recordingFinished(std::string(error.what()));
    }
}

void SearchCoordinator::cancelRecording() {
    if (!recording().isRecording()) return;
    // Reset before the recorder stops, so an outcome that still arrives finds no recording and its
    // file is merely discarded.
    setRecording(RecordingPhase());
    try {
        AudioRecorder::discard(host_.services().recorder->stop());
    } catch (const std::exception& error) {
        // The recorder's failures arrive as any standard error, as when it starts.
        Log::goingPast(Log::playback(), "A cancelled take had failed and left no file", error);
    }
}

// Both ends of a take meet here, and the first one wins. If the button is pressed just as the time
// limit ends the take, the first call resets the phase and the second only discards its file.
void SearchCoordinator::recordingFinished(std::variant<std::filesystem::path, std::string> outcome) {
    const auto* file = std::get_if<std::filesystem::path>(&outcome);
    if (!recording().isRecording()) {
        // Cancelled or finished already: only the take goes.
        if (file) AudioRecorder::discard(*file);
        return;
    }
    setRecording(RecordingPhase());
    if (!file) {
        std::string line = "Recording could not be finished: ";
        line += std::get<std::string>(outcome);
        Log::playback().error(line);
        // The user gets a general sentence; the reason is in the log line above.
        host_.setErrorMessage(std::string("The recording could not be finished. Nothing was recorded."));
        return;
    }
    // The last argument hands the file over: findSimilar() removes it when done.
    findSimilar(*file, std::string("your recording"), true);
}

}  // namespace velk
