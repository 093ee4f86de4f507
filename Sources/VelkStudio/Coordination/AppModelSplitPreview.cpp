// The split sheet's preview: the chosen recording's pieces one after another
// on the sample player, a short pause between them, round and round until
// stopped; and the waveform peaks the sheet draws.

#include <chrono>
#include <cmath>

#include "VelkCore/Features/Music/Editor/WaveformPeaks.hpp"
#include "VelkCore/Features/Music/Playback/PlaybackRules.hpp"
#include "VelkCore/Features/Recording/Split/SplitRegion.hpp"
#include "VelkCore/Support/Audio/AudioTime.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Coordination/AppModel.hpp"
#include "VelkStudio/Coordination/Core/PlaybackServices.hpp"
#include "VelkStudio/Coordination/Core/PlaybackStore.hpp"
#include "VelkStudio/Coordination/Core/SplitState.hpp"

namespace velk {

namespace {

// Carries out the actions SplitState hands back: performSplitPreview starts a piece, sets the
// timer for a pause, or stops. The player's state changes come back through
// splitPlayerStateChanged, and what SplitState makes of them is the next action, so the round is
// driven by events. A token goes with each piece and each pause, so that a late callback can be
// told from the current one. Peaks take a separate path: a task measures the file, and the result
// is stored from the main queue if the entry it belongs to still stands.
inline constexpr std::int64_t peakBins = 480;

// Gives a pointer into the analysis, or null for an unknown id. It must not be kept across a
// queued step: loadSplitPeaks looks the entry up again there.
const SplitAnalysis::Entry* entryWithID(const SplitAnalysis& analysis, const std::string& id) {
    for (const auto& entry : analysis.entries())
        if (entry.id == id) return &entry;
    return nullptr;
}

}  // namespace

void AppModel::toggleSplitPreview() {
    SplitState& split = splitState();
    if (split.isPreviewRunning()) {
        performSplitPreview(split.stopPreview());
        return;
    }
    // With no recording to play, the toggle does nothing and no preview starts.
    const auto recording = split.resolvedPreviewRecording();
    if (!recording) return;
    performSplitPreview(split.startPreview(split.analysis().spans(*recording)));
}

void AppModel::selectSplitRecording(const std::string& entryID) {
    SplitState& split = splitState();
    // Choosing the recording that is already chosen returns here, so a running preview is not
    // disturbed.
    if (!entryWithID(split.analysis(), entryID) || split.previewRecording() == entryID) return;
    // Stored before the action is performed, because a Play action asks SplitState for the
    // recording at once.
    split.setPreviewRecording(entryID);
    performSplitPreview(split.previewRecordingChanged(split.analysis().spans(entryID)));
}

void AppModel::performSplitPreview(const SplitPreview::Action& action) {
    SplitState& split = splitState();
    if (const auto* play = std::get_if<SplitPreview::Play>(&action)) {
        // A pause still waiting must not fire into the piece that starts now.
        split.cancelPauseTask();
        playSplitPreviewPiece(play->piece, play->token);
    } else if (const auto* wait = std::get_if<SplitPreview::Wait>(&action)) {
        split.cancelPauseTask();
        // The timer and SplitState share this token. The queued step cannot be taken back, so it
        // looks at the token when it runs and returns if the pause was cancelled meanwhile.
        const auto pause = CancelToken::make();
        split.pauseTask = pause;
        std::weak_ptr<AppModel> owner = weak_from_this();
        const auto delay = std::chrono::duration_cast<MainQueue::Duration>(
            std::chrono::duration<double>(SplitPreview::pauseSeconds));
        queue_.postAfter(delay, [owner, pause, token = wait->token] {
            const auto model = owner.lock();
            if (!model || pause->isCancelled()) return;
            model->performSplitPreview(model->splitState().previewPauseElapsed(token));
        });
    } else if (std::holds_alternative<SplitPreview::Stop>(action)) {
        split.cancelPauseTask();
        // Playing a piece turned looping off, so stopping also puts it back to what the playback
        // mode says.
        player_->stop(true);
        player_->setLooping(playbackStore_->mode() == PlaybackMode::loop);
    }
}

void AppModel::playSplitPreviewPiece(std::int64_t piece, std::int64_t token) {
    SplitState& split = splitState();
    const auto stop = [&] { performSplitPreview(split.stopPreview()); };
    const auto recording = split.resolvedPreviewRecording();
    const SplitAnalysis::Entry* entry = recording ? entryWithID(split.analysis(), *recording) : nullptr;
    const auto rate = recording ? split.fileRate(*recording) : std::nullopt;
    const auto& spans = split.currentPreviewSpans();
    // The piece is an index into the current spans: with three spans, 0 to 2 play and 3 stops the
    // preview. A missing entry or file rate stops it too, so the preview never stays running
    // without a sound.
    if (!entry || !rate || piece < 0 || piece >= std::int64_t(spans.size())) return stop();
    // A missing duration counts as zero frames. An entry of 2.5 seconds at 48000 frames a second
    // gives 120000.
    const std::int64_t totalFrames =
        AudioTime::frameCount(entry->duration().value_or(0), *rate, RoundingRule::toNearestOrAwayFromZero);
    const auto frames = SplitPiece::frames(spans[std::size_t(piece)], *rate, totalFrames);
    if (!frames) return stop();

    // The next piece follows when the player falls silent. A looping region would not end, and the
    // round would stay on its first piece.
    player_->setLooping(false);
    SamplePlayerControls::Request request;
    // The id carries the token, by which splitPlayerStateChanged knows the preview's own sounds
    // from others.
    request.sampleID = SplitPreview::playerID(token);
    request.url = entry->source.url;
    request.region = true;
    request.start = frames->playbackStart(*rate);
    request.end = frames->playbackEnd(*rate);
    request.fadeIn = 0.003;
    request.fadeOut = 0.003;
    std::weak_ptr<AppModel> owner = weak_from_this();
    MainQueue& queue = queue_;
    // Called with a null failure when nothing went wrong. The handling is posted and not done
    // here, so the model is not changed from inside the player's callback. The queue is held by
    // reference and has to outlive that callback.
    player_->play(request, [owner, token, &queue](std::exception_ptr failure) {
        if (!failure) return;
        queue.post([owner, token, failure] {
            const auto model = owner.lock();
            // A failure that belongs to an earlier piece is dropped: if token 7 fails while 8 is
            // current, 8 goes on.
            if (!model || model->splitState().previewToken() != token) return;
            model->performSplitPreview(model->splitState().stopPreview());
            try {
                std::rethrow_exception(failure);
            } catch (const std::exception& error) {
                model->show(error, std::string(splitPlayFailedSentence));
            } catch (...) {
                model->showFailure(std::string(splitPlayFailedSentence));
            }
        });
    });
}

void AppModel::splitPlayerStateChanged(const PlaybackState& state) {
    SplitState& split = splitState();
    if (!split.isPreviewRunning()) return;
    // Silence means the piece is over, and SplitState answers with what comes next.
    if (!state.playing) {
        performSplitPreview(split.previewSoundEnded());
    } else if (const auto token = SplitPreview::token(state.playing->sampleID)) {
        split.previewSoundStarted(*token);
    } else {
        // Some other sound has taken the player. It should loop or not as the user's mode says, so
        // the setting changed for the pieces is put back.
        performSplitPreview(split.previewInterrupted());
        player_->setLooping(playbackStore_->mode() == PlaybackMode::loop);
    }
}

void AppModel::loadSplitPeaks(const std::string& entryID) {
    SplitState& split = splitState();
    const SplitAnalysis::Entry* entry = entryWithID(split.analysis(), entryID);
    if (!entry || split.peaksValue(entryID)) return;
    // The task and the file are noted now, to tell later whether the peaks still belong to what is
    // shown.
    const Task measuring = split.analysisTask();
    const std::filesystem::path url = entry->source.url;
    std::weak_ptr<AppModel> owner = weak_from_this();
    MainQueue& queue = queue_;
    TaskHandle::run([=, &queue](const TaskHandle&) {
        std::vector<float> peaks;
        try {
            peaks = WaveformPeaks::compute(url, peakBins);
        } catch (const std::exception&) {
            // Empty peaks stand for a file that could not be read.
        }
        queue.post([=, peaks = std::move(peaks)]() mutable {
            const auto model = owner.lock();
            if (!model) return;
            SplitState& split = model->splitState();
            const SplitAnalysis::Entry* entry = entryWithID(split.analysis(), entryID);
            // The result is dropped if the entry is gone, names another file, or a new analysis
            // has begun since the measuring started.
            if (!entry || entry->source.url != url || split.analysisTask() != measuring) return;
            split.setPeaks(std::move(peaks), entryID);
        });
    });
}

}  // namespace velk
