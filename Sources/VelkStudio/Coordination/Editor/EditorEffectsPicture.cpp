// The selected sample drawn as it sounds through the effect chain: the
// trimmed sound is rendered offline into a temporary WAV file (the bounce),
// whose peaks and spectrogram replace the trimmed span of the pictures.

#include "VelkStudio/Coordination/Editor/EditorPicturesCoordinator.hpp"

#include <chrono>
#include <filesystem>
#include <system_error>

#include "VelkCore/Features/Audio/Decoding/AudioFile.hpp"
#include "VelkCore/Features/Music/Editor/EditedPicture.hpp"
#include "VelkCore/Features/Music/Effects/EffectBounce.hpp"
#include "VelkCore/Features/Music/Editor/WaveformPeaks.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/State/Editor/EditorState.hpp"
#include "VelkCore/State/Library/SelectionState.hpp"
#include "VelkCore/Support/Concurrency/BackgroundTask.hpp"
#include "VelkCore/Support/DataStructures/WrappingCounter.hpp"
#include "VelkCore/Support/Files/TempDirectory.hpp"
#include "VelkCore/Support/Error.hpp"
#include "VelkCore/Support/Logging/Log.hpp"
#include "VelkCore/Support/Text/RandomUUID.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Composition/Editor/EffectsControls.hpp"

namespace velk {

namespace {

// Uses the overload that reports through an error code, so a missing file, an empty path or a
// failed removal never throws into the callers' clean-up. At worst a temporary file stays behind.
void removeQuietly(const std::filesystem::path& url) {
    std::error_code ignored;
    std::filesystem::remove(url, ignored);
}

// The bounce's length and pictures, each failure giving its empty value.
struct BounceAnalysis {
    // In seconds. It stays 0 when the file can't be opened or gives no positive rate, and
    // bounceEffectsPicture then refuses the whole bounce.
    double duration = 0;
    std::vector<float> peaks;
    // May be missing while the peaks are there: the bounce then still replaces the waveform and
    // leaves the spectrogram as it was.
    std::optional<Spectrogram> spectrum;
};

// Runs inside the bounce job, off the main queue's state. Only Error is handled here; another
// exception reaches the job's own catch, which drops the whole analysis.
BounceAnalysis analyse(const std::filesystem::path& url) {
    BounceAnalysis result;
    try {
        const auto file = AudioFile::open(url);
        // Frames over rate, so 96,000 frames at 48,000 Hz give 2 seconds. The guard keeps a rate
        // of 0 out of the division.
        if (file->sampleRate() > 0) result.duration = static_cast<double>(file->length()) / file->sampleRate();
    } catch (const Error& error) {
        Log::goingPast(Log::playback(), "The effects bounce could not be opened; it has no pictures", error);
        return result;
    }
    // Its own flag, never raised: the analysis runs to its end and a stale
    // result is dropped on the main queue.
    const CancelTokenPtr own = CancelToken::make();
    try {
        result.peaks = WaveformPeaks::compute(url, EffectsBounce::peakBins, own.get());
    } catch (const Error& error) {
        Log::goingPast(Log::playback(), "The effects bounce's waveform could not be read; it shows none", error);
        // Empty peaks cost the whole bounce when it is published, whereas the missing spectrogram
        // below costs only that one picture.
        result.peaks.clear();
    }
    try {
        result.spectrum =
                SpectrogramBuilder::compute(url, SpectrogramBuilder::maximumColumns, SpectrogramBuilder::bands, own.get());
    } catch (const Error& error) {
        Log::goingPast(Log::playback(), "The effects bounce's spectrogram could not be read; it shows none", error);
        result.spectrum.reset();
    }
    return result;
}

}  // namespace

// Adds nothing of its own: the arguments go on unchanged, the cancel token included, and what the
// writing throws reaches the caller.
void LiveEffectsRenderer::write(const std::filesystem::path& source, const SampleTrim& trim, const EffectChain& chain,
                                const std::filesystem::path& destination, double tailSeconds,
                                const std::vector<std::filesystem::path>& protectedSources, const CancelToken* cancel) {
    EffectBounce::write(source, trim, chain, destination, tailSeconds, protectedSources, cancel);
}

// Only builds a path and creates nothing. The random part keeps a new rendering off the file of
// the stored bounce and off that of a cancelled job still writing. Whoever receives the path has
// to remove the file.
std::filesystem::path EffectsBounce::newFile() {
    return TempDirectory::root() / ("velk-editor-picture-" + randomUUIDString() + ".wav");
}

// First step of three: this waits, renderEffectsPicture decides whether a rendering is needed,
// bounceEffectsPicture does it. Requests at 0, 0.1 and 0.2 seconds post three timers, and only the
// last, due at 0.6, still finds its own token.
void EditorPicturesCoordinator::scheduleEffectsPicture(const SampleRecord& sample) {
    if (services().effectsPictureTask) services().effectsPictureTask->cancel();
    // Cancelling alone is not enough, since a finished job may already have posted its result; the
    // new token makes that result stale.
    services().effectsPictureToken = wrappingIncrement(services().effectsPictureToken);
    const std::int64_t token = services().effectsPictureToken;
    // Cleared here because the job just cancelled will find its token stale and leave the flag
    // alone.
    editor().setPictureIsRendering(false);
    // Requests within the pause render once: a later one steps the token.
    host_.queue().postAfter(std::chrono::duration_cast<MainQueue::Duration>(
                                    std::chrono::duration<double>(effectsPicturePauseSeconds)),
                            [owner = std::weak_ptr<EditorPicturesCoordinator>(self()), sample, token] {
                                // The pause doesn't keep the coordinator alive; if it is gone by
                                // then, the request lapses.
                                const auto pictures = owner.lock();
                                if (!pictures || pictures->services().effectsPictureToken != token) return;
                                pictures->renderEffectsPicture(sample, token);
                            });
}

void EditorPicturesCoordinator::clearEffectsPicture() {
    if (services().effectsPictureTask) services().effectsPictureTask->cancel();
    services().effectsPictureTask.reset();
    // Also ends a request still in its pause, for which there may be no task to cancel.
    services().effectsPictureToken = wrappingIncrement(services().effectsPictureToken);
    editor().setPictureIsRendering(false);
    // The stored bounce owns its temporary file, so the file goes first, while its path is still
    // known.
    if (auto& bounce = services().effectsBounce) {
        removeQuietly(bounce->url);
        bounce.reset();
    }
}

// Runs after the pause, when the chain, the focus or the trim may have changed, so each is asked
// for again and a request that no longer applies ends without a picture.
void EditorPicturesCoordinator::renderEffectsPicture(const SampleRecord& sample, std::int64_t token) {
    if (!host_.usesEffects() || host_.selectedID() != sample.id) return;
    const auto trim = host_.clampedTrim(sample);
    if (!trim) return;
    // Read before the chain is taken. If the revision steps while a snapshot is being made, the
    // stored bounce carries the older number and the next request renders again.
    const std::int64_t revision = host_.effects().pictureRevision();
    // Sample, trim and revision together identify a bounce. With revision 7 stored and 7 current,
    // the pictures are redrawn without rendering; at 8 the chain is rendered again.
    if (const auto& bounce = services().effectsBounce;
        bounce && bounce->sampleID == sample.id && bounce->trim == trim && bounce->revision == revision) {
        applyEffectsBounce(*bounce);
        return;
    }
    if (!host_.effects().isLive()) return bounceEffectsPicture(sample, token, revision, host_.effects().chain());

    // The live session's chain holds the plug-ins' current settings; a
    // snapshot that fails ends the rendering silently.
    services().effectsPictureTask = BackgroundTask::runPublishing<EditorPicturesCoordinator, EffectChain>(
            host_.queue(), self(),
            [&effects = host_.effects()](const TaskHandle&) { return effects.liveSnapshot(); },
            [token](EditorPicturesCoordinator& pictures) {
                // The token answers for newer requests; the task check also drops a snapshot whose
                // task was cancelled or let go while the token stayed the same.
                return pictures.services().effectsPictureToken == token && pictures.services().effectsPictureTask &&
                       !pictures.services().effectsPictureTask->isCancelled();
            },
            [sample, token, revision](EditorPicturesCoordinator& pictures, EffectChain chain) {
                // The bounce takes over the task slot under the same token, so one cancel reaches
                // whichever of the two steps is running.
                pictures.bounceEffectsPicture(sample, token, revision, chain);
            });
    host_.holdStoreTask(*services().effectsPictureTask);
}

// Renders and analyses in a job that works on copies taken here, then publishes on the main queue,
// where the services and the editor state are touched.
void EditorPicturesCoordinator::bounceEffectsPicture(const SampleRecord& sample, std::int64_t token, std::int64_t revision,
                                    const EffectChain& chain) {
    if (services().effectsPictureToken != token) return;
    // Taken afresh, since a live snapshot may have come between this and the trim seen by
    // renderEffectsPicture.
    const auto trim = host_.clampedTrim(sample);
    if (!trim) return;
    editor().setPictureIsRendering(true);

    struct Outcome {
        // Set before the writing starts, so a partly written file can be removed too.
        std::filesystem::path url;
        std::optional<BounceAnalysis> analysis;  // none: the bounce failed or was cancelled
    };
    const std::weak_ptr<EditorPicturesCoordinator> owner = self();
    // The job posts to the queue even when the coordinator is gone, so the queue has to outlive
    // the job.
    MainQueue& queue = host_.queue();
    services().effectsPictureTask = TaskHandle::run(
            [&queue, owner, bouncer = host_.effects().renderer(), source = sample.url(), clamped = *trim, chain,
             tail = host_.effects().tailSeconds(), id = sample.id, token, revision](const TaskHandle& task) {
                Outcome outcome;
                try {
                    outcome.url = EffectsBounce::newFile();
                    // A missing renderer takes the same way out as a failed rendering, which also
                    // lowers the rendering flag.
                    if (!bouncer) throw std::runtime_error("No renderer for the effect chain.");
                    bouncer->write(source, clamped, chain, outcome.url, tail, {}, task.cancelToken());
                    // Last point at which a cancel takes effect in the job, as the analysis
                    // listens only to its own token.
                    task.cancelToken()->throwIfCancelled();
                    outcome.analysis = analyse(outcome.url);
                } catch (const std::exception& error) {
                    // The bounce job's boundary: the renderer and the file
                    // system under it throw standard errors as well as ours.
                    // Without a bounce the editor keeps the plain pictures.
                    Log::goingPast(Log::playback(), "The effect chain could not be bounced for its pictures", error);
                    outcome.analysis.reset();
                }
                // Posted after failure and cancellation as well, because the file still has to be
                // removed and the flag may have to be lowered.
                queue.post([owner, outcome = std::move(outcome), clamped, id, token, revision]() mutable {
                    const auto pictures = owner.lock();
                    if (!pictures) {
                        removeQuietly(outcome.url);
                        return;
                    }
                    AppServices& services = pictures->services();
                    const bool current = services.effectsPictureToken == token;
                    const auto& analysis = outcome.analysis;
                    // The spectrogram is not asked for here, only a waveform and a length, without
                    // which the trimmed span could not be drawn.
                    if (current && analysis && pictures->host_.selectedID() == id && !analysis->peaks.empty() &&
                        analysis->duration > 0) {
                        // The new bounce has a file name of its own, so removing the replaced
                        // one's file leaves it untouched.
                        if (services.effectsBounce) removeQuietly(services.effectsBounce->url);
                        // From here the stored bounce owns the file. Its trim and revision are
                        // those it was rendered with, not the current ones, so later comparisons
                        // stay true.
                        services.effectsBounce = EffectsBounce{id,
                                                               clamped,
                                                               revision,
                                                               outcome.url,
                                                               analysis->duration,
                                                               std::move(outcome.analysis->peaks),
                                                               std::move(outcome.analysis->spectrum)};
                        pictures->applyEffectsBounce(*services.effectsBounce);
                        pictures->editor().setPictureIsRendering(false);
                        return;
                    }
                    // A failed, stale or no longer selected result has no owner for its file.
                    removeQuietly(outcome.url);
                    // A stale result must not lower the flag, which may already belong to a newer
                    // rendering.
                    if (current) pictures->editor().setPictureIsRendering(false);
                });
            });
    host_.holdStoreTask(*services().effectsPictureTask);
}

// Starts from the plain pictures each time, so applying the same bounce twice gives the same
// result instead of layering one on the other.
void EditorPicturesCoordinator::applyEffectsBounce(const EffectsBounce& bounce) {
    const SampleRecord* found = host_.selectedRecord();
    if (!found || bounce.sampleID != found->id) return;
    const ClosedRange span = EditedPicture::span(host_.clampedTrim(*found), found->duration);
    editor().setWaveform(EditorState::Waveform::ready(
            EditedPicture::rendered(services().plainWaveform, found->duration, span, bounce.peaks, bounce.duration)));
    // Needs both spectrograms. If the plain one arrives later, redrawEditedSpectrogram puts the
    // stored bounce into it then.
    const auto& plain = services().plainSpectrogram;
    if (plain && !plain->isEmpty() && bounce.spectrum)
        editor().setSpectrogramPicture(EditorState::SpectrogramPicture::ready(EditedPicture::renderedSpectrogram(
                *plain, found->duration, span, *bounce.spectrum, bounce.duration)));
}

}  // namespace velk
