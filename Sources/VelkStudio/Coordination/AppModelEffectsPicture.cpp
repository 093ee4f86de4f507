// The selected sample drawn as it sounds through the effect chain: the
// trimmed sound is rendered offline into a temporary WAV file (the bounce),
// whose peaks and spectrogram replace the trimmed span of the pictures.

#include <chrono>
#include <filesystem>
#include <system_error>

#include "VelkCore/Features/Audio/Audio/AudioFile.hpp"
#include "VelkCore/Features/Music/Editor/EditedPicture.hpp"
#include "VelkCore/Features/Music/Editor/WaveformPeaks.hpp"
#include "VelkCore/State/Editor/EditorState.hpp"
#include "VelkCore/State/Library/SelectionState.hpp"
#include "VelkCore/Support/DataStructures/WrappingCounter.hpp"
#include "VelkCore/Support/Files/TempDirectory.hpp"
#include "VelkCore/Support/Text/RandomUUID.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Coordination/AppModel.hpp"

namespace velk {

namespace {

// Draws the trimmed span of the selected sample as the effect chain makes it sound. A request
// waits out a pause, is checked against the selection and trim, takes a snapshot of the chain if a
// session is live, then is rendered and analysed in the background. The result returns to the main
// queue, where it becomes the stored bounce and is laid over the plain pictures.
// effectsPictureToken ties the stages together: a new request or a clear steps it, and work
// holding an older token is dropped. The stored bounce owns its temporary file, so replacing or
// clearing the bounce deletes that file too.
void removeQuietly(const std::filesystem::path& url) {
    std::error_code ignored;
    std::filesystem::remove(url, ignored);
}

// The bounce's length and pictures, each failure giving its empty value.
struct BounceAnalysis {
    // Stays 0 when the file can't be opened or reports no sample rate; the publishing step then
    // rejects the whole result.
    double duration = 0;
    std::vector<float> peaks;
    // May be missing while the peaks are good: the waveform is then replaced and the spectrogram
    // left as it is.
    std::optional<Spectrogram> spectrum;
};

// Lets no std::exception out. Peaks and spectrogram are computed in separate steps, so a failed
// spectrogram doesn't cost the peaks, but a file that can't be opened ends the analysis at once.
BounceAnalysis analyse(const std::filesystem::path& url) {
    BounceAnalysis result;
    try {
        const auto file = AudioFile::open(url);
        // Length over rate gives seconds: 96000 frames at 48000 Hz make 2.0. The test keeps a zero
        // rate out of the division.
        if (file->sampleRate() > 0) result.duration = static_cast<double>(file->length()) / file->sampleRate();
    } catch (const std::exception&) {
        return result;
    }
    // Its own flag, never raised: the analysis runs to its end and a stale
    // result is dropped on the main queue.
    const CancelTokenPtr own = CancelToken::make();
    try {
        result.peaks = WaveformPeaks::compute(url, EffectsBounce::peakBins, own.get());
    } catch (const std::exception&) {
        result.peaks.clear();
    }
    try {
        result.spectrum =
                SpectrogramBuilder::compute(url, SpectrogramBuilder::maximumColumns, SpectrogramBuilder::bands, own.get());
    } catch (const std::exception&) {
        result.spectrum.reset();
    }
    return result;
}

}  // namespace

// The random part gives each render its own file, so a cancelled render that is still writing
// can't touch the file of the one after it.
std::filesystem::path EffectsBounce::newFile() {
    return TempDirectory::root() / ("velk-editor-picture-" + randomUUIDString() + ".wav");
}

// Puts the render off by the pause and withdraws whatever was under way. The stored bounce is
// kept, so a request that changes nothing can reuse it.
void AppModel::scheduleEffectsPicture(const SampleRecord& sample) {
    if (services_->effectsPictureTask) services_->effectsPictureTask->cancel();
    // Cancelling the task isn't enough, since its result may already be waiting on the main queue;
    // the new token makes that result stale.
    services_->effectsPictureToken = wrappingIncrement(services_->effectsPictureToken);
    const std::int64_t token = services_->effectsPictureToken;
    editorState_->setPictureIsRendering(false);
    // Requests within the pause render once: a later one steps the token.
    queue_.postAfter(std::chrono::duration_cast<MainQueue::Duration>(
                             std::chrono::duration<double>(effectsPicturePauseSeconds)),
                     [owner = weak_from_this(), sample, token] {
                         // The model may be gone when the pause ends, so it is held weakly. Of
                         // three requests in one pause, with tokens 5, 6 and 7, just the last
                         // still matches here.
                         const auto model = owner.lock();
                         if (!model || model->services_->effectsPictureToken != token) return;
                         model->renderEffectsPicture(sample, token);
                     });
}

// The token step also stops a request that is still in its pause and has no task to cancel yet.
// The pictures already set on the editor state aren't touched here.
void AppModel::clearEffectsPicture() {
    if (services_->effectsPictureTask) services_->effectsPictureTask->cancel();
    services_->effectsPictureTask.reset();
    services_->effectsPictureToken = wrappingIncrement(services_->effectsPictureToken);
    editorState_->setPictureIsRendering(false);
    if (auto& bounce = services_->effectsBounce) {
        removeQuietly(bounce->url);
        bounce.reset();
    }
}

// Picks the shortest way to the picture: a stored bounce that still fits, a render of the chain as
// it stands, or, with a live session, a snapshot of the chain first.
void AppModel::renderEffectsPicture(const SampleRecord& sample, std::int64_t token) {
    if (!usesEffects() || selectionState_->selectedID() != sample.id) return;
    const auto trim = clampedTrim(sample);
    if (!trim) return;
    // Read before the snapshot and the render, so if the revision moves on while they run, the
    // bounce is filed under the older one and isn't reused for the newer.
    const std::int64_t revision = effects_->pictureRevision();
    // Sample, trim and revision must all match, as a change in one of them can mean a different
    // sound. A match redraws without rendering.
    if (const auto& bounce = services_->effectsBounce;
        bounce && bounce->sampleID == sample.id && bounce->trim == trim && bounce->revision == revision) {
        applyEffectsBounce(*bounce);
        return;
    }
    if (!effects_->isLive()) return bounceEffectsPicture(sample, token, revision, effects_->chain());

    // The live session's chain holds the plug-ins' current settings; a
    // snapshot that fails ends the rendering silently.
    services_->effectsPictureTask = BackgroundTask::runPublishing<AppModel, EffectChain>(
            queue_, weak_from_this(),
            [effects = effects_](const TaskHandle&) { return effects->liveSnapshot(); },
            [token](AppModel& model) {
                return model.services_->effectsPictureToken == token && model.services_->effectsPictureTask &&
                       !model.services_->effectsPictureTask->isCancelled();
            },
            [sample, token, revision](AppModel& model, EffectChain chain) {
                model.bounceEffectsPicture(sample, token, revision, chain);
            });
    holdStoreTask(*services_->effectsPictureTask);
}

// Gathers what the render needs before the task starts, so the background work doesn't read the
// model's state, and posts the outcome back to the main queue.
void AppModel::bounceEffectsPicture(const SampleRecord& sample, std::int64_t token, std::int64_t revision,
                                    const EffectChain& chain) {
    if (services_->effectsPictureToken != token) return;
    // Read again, since the trim may have moved while a live snapshot was being taken.
    const auto trim = clampedTrim(sample);
    if (!trim) return;
    editorState_->setPictureIsRendering(true);

    struct Outcome {
        std::filesystem::path url;
        std::optional<BounceAnalysis> analysis;  // none: the bounce failed or was cancelled
    };
    const std::weak_ptr<AppModel> owner = weak_from_this();
    // Captured by reference, so the queue has to outlive the task; the model, held weakly, need
    // not.
    MainQueue& queue = queue_;
    services_->effectsPictureTask = TaskHandle::run(
            [&queue, owner, bouncer = effects_->bounce(), source = sample.url(), clamped = *trim, chain,
             tail = effects_->tailSeconds(), id = sample.id, token, revision](const TaskHandle& task) {
                Outcome outcome;
                try {
                    // Set before anything can fail in the writer, so the clean-up knows the path
                    // even of a half-written file.
                    outcome.url = EffectsBounce::newFile();
                    // Lands in the handler below, so a missing bouncer ends the same way as a
                    // failed render.
                    if (!bouncer) throw std::runtime_error("No renderer for the effect chain.");
                    bouncer->write(source, clamped, chain, outcome.url, tail, {}, task.cancelToken());
                    // A cancel raised while the writer was finishing is caught here, so no
                    // analysis is spent on a file that will be dropped.
                    task.cancelToken()->throwIfCancelled();
                    outcome.analysis = analyse(outcome.url);
                } catch (const std::exception&) {
                    outcome.analysis.reset();
                }
                // Posted after a failure or a cancel too, because the file is deleted and the
                // rendering mark taken down there.
                queue.post([owner, outcome = std::move(outcome), clamped, id, token, revision]() mutable {
                    const auto model = owner.lock();
                    if (!model) {
                        removeQuietly(outcome.url);
                        return;
                    }
                    AppServices& services = *model->services_;
                    const bool current = services.effectsPictureToken == token;
                    const auto& analysis = outcome.analysis;
                    // The outcome is accepted only for the newest request and the sample still
                    // selected, with peaks and a positive length. A missing spectrogram doesn't
                    // bar it.
                    if (current && analysis && model->selectionState_->selectedID() == id && !analysis->peaks.empty() &&
                        analysis->duration > 0) {
                        // The old file goes before its record is overwritten, which would lose the
                        // path and leave the file behind.
                        if (services.effectsBounce) removeQuietly(services.effectsBounce->url);
                        services.effectsBounce = EffectsBounce{id,
                                                               clamped,
                                                               revision,
                                                               outcome.url,
                                                               analysis->duration,
                                                               std::move(outcome.analysis->peaks),
                                                               std::move(outcome.analysis->spectrum)};
                        model->applyEffectsBounce(*services.effectsBounce);
                        model->editorState_->setPictureIsRendering(false);
                        return;
                    }
                    removeQuietly(outcome.url);
                    // A stale outcome leaves the mark alone, as it now belongs to a newer request.
                    if (current) model->editorState_->setPictureIsRendering(false);
                });
            });
    holdStoreTask(*services_->effectsPictureTask);
}

// Starts from the plain pictures and not from the ones on show, so repeated calls don't pile one
// bounce on another. Does nothing once another sample is selected.
void AppModel::applyEffectsBounce(const EffectsBounce& bounce) {
    const SampleRecord* found = selectedRecord();
    if (!found || bounce.sampleID != found->id) return;
    const ClosedRange span = EditedPicture::span(clampedTrim(*found), found->duration);
    editorState_->setWaveform(EditorState::Waveform::ready(
            EditedPicture::rendered(services_->plainWaveform, found->duration, span, bounce.peaks, bounce.duration)));
    // Replaced only when both the plain spectrogram and the bounce's own exist; the waveform above
    // doesn't wait for either.
    const auto& plain = services_->plainSpectrogram;
    if (plain && !plain->isEmpty() && bounce.spectrum)
        editorState_->setSpectrogramPicture(EditorState::SpectrogramPicture::ready(EditedPicture::renderedSpectrogram(
                *plain, found->duration, span, *bounce.spectrum, bounce.duration)));
}

}  // namespace velk
