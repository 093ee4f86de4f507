// The split sheet's preview: the chosen recording's pieces one after another
// on the sample player, a short pause between them, round and round until
// stopped; and the waveform peaks the sheet draws.

#include <chrono>
#include <cmath>

#include "VelkCore/Features/Music/Editor/WaveformPeaks.hpp"
#include "VelkCore/Features/Music/Playback/PlaybackRules.hpp"
#include "VelkCore/Features/Recording/Split/SplitRegion.hpp"
#include "VelkCore/Support/Audio/AudioTime.hpp"
#include "VelkCore/Features/Music/Playback/SamplePlayer.hpp"
#include "VelkCore/Support/Concurrency/MainQueue.hpp"
#include "VelkCore/Support/Logging/Log.hpp"
#include "VelkStudio/Coordination/Core/PlaybackServices.hpp"
#include "VelkStudio/Coordination/Splits/SplitCoordinator.hpp"
#include "VelkStudio/Coordination/Splits/SplitHost.hpp"
#include "VelkStudio/Coordination/Core/CarriedFailure.hpp"

namespace velk {

namespace {

inline constexpr std::int64_t peakBins = 480;

// The pointer leads into the analysis's own entries, so it must not be kept across a change of the
// analysis; loadSplitPeaks looks its entry up again for that reason.
const SplitAnalysis::Entry* entryWithID(const SplitAnalysis& analysis, const std::string& id) {
    for (const auto& entry : analysis.entries())
        if (entry.id == id) return &entry;
    return nullptr;
}

}  // namespace

void SplitCoordinator::toggleSplitPreview() {
    if (state_.isPreviewRunning()) {
        performSplitPreview(state_.stopPreview());
        return;
    }
    const auto recording = state_.resolvedPreviewRecording();
    if (!recording) return;
    performSplitPreview(state_.startPreview(state_.analysis().spans(*recording)));
}

void SplitCoordinator::selectSplitRecording(const std::string& entryID) {
    // Compared with the explicit choice, not the resolved one: with nothing chosen yet, picking
    // the first entry still goes through, although it is already the one that would play.
    if (!entryWithID(state_.analysis(), entryID) || state_.previewRecording() == entryID) return;
    // Set before the action is performed, because playSplitPreviewPiece asks which recording is
    // chosen. The other way round, the new cuts would be played from the old file.
    state_.setPreviewRecording(entryID);
    performSplitPreview(state_.previewRecordingChanged(state_.analysis().spans(entryID)));
}

void SplitCoordinator::restoreLooping() { host_.player().setLooping(host_.loopsPlayback()); }

// Every preview step returns an Action and ends up here, the one place that turns it into playing,
// waiting or stopping. An Action of another kind leaves the player and the pause alone.
void SplitCoordinator::performSplitPreview(const SplitPreview::Action& action) {
    if (const auto* play = std::get_if<SplitPreview::Play>(&action)) {
        state_.cancelPauseTask();
        playSplitPreviewPiece(play->piece, play->token);
    } else if (const auto* wait = std::get_if<SplitPreview::Wait>(&action)) {
        state_.cancelPauseTask();
        // Each pause gets its own token. The posted block stays in the queue after a cancel and
        // finds out from the token that it has nothing left to do.
        const auto pause = CancelToken::make();
        state_.pauseTask = pause;
        const std::weak_ptr<void> owner = host_.lifetime();
        const auto delay = std::chrono::duration_cast<MainQueue::Duration>(
            std::chrono::duration<double>(SplitPreview::pauseSeconds));
        host_.queue().postAfter(delay, [this, owner, pause, token = wait->token] {
            const auto alive = owner.lock();
            if (!alive || pause->isCancelled()) return;
            performSplitPreview(state_.previewPauseElapsed(token));
        });
    } else if (std::holds_alternative<SplitPreview::Stop>(action)) {
        state_.cancelPauseTask();
        host_.player().stop(true);
        restoreLooping();
    }
}

void SplitCoordinator::playSplitPreviewPiece(std::int64_t piece, std::int64_t token) {
    // This goes back through performSplitPreview, whose Stop branch does not call this method
    // again, so the two do not go round in circles.
    const auto stop = [&] { performSplitPreview(state_.stopPreview()); };
    const auto recording = state_.resolvedPreviewRecording();
    const SplitAnalysis::Entry* entry = recording ? entryWithID(state_.analysis(), *recording) : nullptr;
    // A rate exists only once the recording's measurement was accepted, so one that is unmeasured
    // or failed stops the preview here.
    const auto rate = recording ? state_.fileRate(*recording) : std::nullopt;
    const auto& spans = state_.currentPreviewSpans();
    // With four spans, pieces 0 to 3 pass and 4 stops the preview.
    if (!entry || !rate || piece < 0 || piece >= std::int64_t(spans.size())) return stop();
    const std::int64_t totalFrames =
        AudioTime::frameCount(entry->duration().value_or(0), *rate, RoundingRule::toNearestOrAwayFromZero);
    const auto frames = SplitPiece::frames(spans[std::size_t(piece)], *rate, totalFrames);
    if (!frames) return stop();

    // A looping player would repeat this one piece and never report its end, so neither the pause
    // nor the next piece would come.
    host_.player().setLooping(false);
    SamplePlayerControls::Request request;
    // The id carries the token, by which splitPlayerStateChanged tells the preview's own sounds
    // from others.
    request.sampleID = SplitPreview::playerID(token);
    request.url = entry->source.url;
    request.region = true;
    request.start = frames->playbackStart(*rate);
    request.end = frames->playbackEnd(*rate);
    // Short fades at both edges, as a cut through a sounding waveform can click.
    request.fadeIn = 0.003;
    request.fadeOut = 0.003;
    const std::weak_ptr<void> owner = host_.lifetime();
    MainQueue& queue = host_.queue();
    host_.player().play(request, [this, owner, token, &queue](std::exception_ptr failure) {
        if (!failure) return;
        queue.post([this, owner, token, failure] {
            const auto alive = owner.lock();
            // A failure of a piece the preview has already left is ignored, so it cannot stop the
            // one playing now.
            if (!alive || state_.previewToken() != token) return;
            performSplitPreview(state_.stopPreview());
            showPlayFailure(failure);
        });
    });
}

void SplitCoordinator::showPlayFailure(std::exception_ptr failure) {
    showCarriedFailure(host_, failure, std::string(splitPlayFailedSentence));
}

void SplitCoordinator::splitPlayerStateChanged(const PlaybackState& state) {
    // stopPreview changes the state before the Stop branch stops the player, so the player's
    // report of that stop ends here and is not taken for the end of a piece.
    if (!state_.isPreviewRunning()) return;
    if (!state.playing) {
        performSplitPreview(state_.previewSoundEnded());
    } else if (const auto token = SplitPreview::token(state.playing->sampleID)) {
        state_.previewSoundStarted(*token);
    } else {
        // Another sound has taken the player. Looping is put back whatever Action comes, so that
        // sound follows the user's play mode.
        performSplitPreview(state_.previewInterrupted());
        restoreLooping();
    }
}

void SplitCoordinator::loadSplitPeaks(const std::string& entryID) {
    const SplitAnalysis::Entry* entry = entryWithID(state_.analysis(), entryID);
    // Empty peaks count as read: peaksValue then points to an empty vector, not null, so a file
    // that failed is not tried again during this measurement.
    if (!entry || state_.peaksValue(entryID)) return;
    // Serves as the mark of the current measurement. Once stopMeasuring clears it or a new run
    // replaces it, the comparison below fails and the peaks are dropped.
    const SplitState::AnalysisRun measuring = state_.analysisTask();
    const std::filesystem::path url = entry->source.url;
    const std::weak_ptr<void> owner = host_.lifetime();
    MainQueue& queue = host_.queue();
    peakReads_.hold(TaskHandle::run([=, this, &queue](const TaskHandle&) {
        std::vector<float> peaks;
        try {
            peaks = WaveformPeaks::compute(url, peakBins);
        } catch (const std::exception& error) {
            // The peak job's boundary: empty peaks stand for a file that could not be read.
            Log::goingPast(Log::errors(), "A split part's peaks could not be read; it shows none", error);
        }
        queue.post([=, this, peaks = std::move(peaks)]() mutable {
            const auto alive = owner.lock();
            if (!alive) return;
            const SplitAnalysis::Entry* entry = entryWithID(state_.analysis(), entryID);
            if (!entry || entry->source.url != url || state_.analysisTask() != measuring) return;
            state_.setPeaks(std::move(peaks), entryID);
        });
    }));
}

}  // namespace velk
