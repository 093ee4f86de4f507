// The editor's two pictures of the selected sample in three layers: the
// whole-file pictures, the edited pictures derived from them for the trim
// and the sound edit, and (AppModelEffectsPicture.cpp) the sound through
// the effect chain.

#include <algorithm>
#include <memory>

#include "VelkCore/Features/Music/Editor/EditedPicture.hpp"
#include "VelkCore/Features/Music/Editor/WaveformPeaks.hpp"
#include "VelkCore/State/Editor/EditorState.hpp"
#include "VelkCore/State/Library/SelectionState.hpp"
#include "VelkCore/Support/DataStructures/WrappingCounter.hpp"
#include "VelkCore/Support/Error.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Coordination/AppModel.hpp"
#include "VelkStudio/Coordination/Core/PlaybackServices.hpp"

namespace velk {

namespace {

// The whole-file spectrogram shows frequencies up to this.
constexpr double topFrequency = 20'000;
// A cached decoded buffer may be this much shorter than the record.
constexpr double bufferShortfall = 0.001;

// Half the sample rate, capped at topFrequency. Rates of 44100 and 96000 both give 20000, while
// 22050 gives 11025.
double shownTop(double rate) { return std::min(rate / 2, topFrequency); }

// Only the sample, the span and the two filters are compared, so a change to another part of the
// edit reuses the envelope. Exact comparison of the doubles works because the envelope stores
// copies of the values it was made with.
bool envelopeFits(const AppServices::FilteredEnvelope& envelope, std::int64_t id, ClosedRange span,
                  const SampleEdit& edit) {
    return envelope.sampleID == id && envelope.span.lower == span.lowerBound &&
           envelope.span.upper == span.upperBound && envelope.lowPassHz == edit.lowPassHz &&
           envelope.highPassHz == edit.highPassHz;
}

}  // namespace

// Empty when the sample has no trim; otherwise the trim is fitted to the record's duration before
// anyone uses it.
std::optional<SampleTrim> AppModel::clampedTrim(const SampleRecord& record) const {
    const auto trim = editorState_->trim(record.id);
    return trim ? trim->clamped(record.duration) : std::nullopt;
}

// Starts a read only when the open drawer shows the spectrogram and has none yet, so it can be
// called after any drawer change.
void AppModel::refreshSpectrogramIfNeeded() {
    const SampleEditorDrawer& drawer = editorState_->drawer();
    if (drawer.isOpen() && drawer.display == WaveformDisplay::spectrogram && !editorState_->hasSpectrogram())
        refreshSpectrogram();
}

// Starts over from the file: the old task, token and spectrogram go first, then the picture
// becomes either nothing or reading until the task publishes. Edits do not need this;
// redrawEditedSpectrogram derives them from the plain spectrogram kept here.
void AppModel::refreshSpectrogram() {
    if (services_->spectrogramTask) services_->spectrogramTask->cancel();
    // A task that finishes in spite of the cancel still carries the old token, and its result is
    // refused.
    services_->spectrogramToken = wrappingIncrement(services_->spectrogramToken);
    // Dropped before the early return below, so that redrawEditedSpectrogram cannot draw the
    // previous sample's spectrogram for a new selection.
    services_->plainSpectrogram.reset();

    const SampleEditorDrawer& drawer = editorState_->drawer();
    const SampleRecord* found = selectedRecord();
    if (!drawer.isOpen() || drawer.display != WaveformDisplay::spectrogram || !found || !(found->duration > 0)) {
        editorState_->setSpectrogramPicture(EditorState::SpectrogramPicture::nothing());
        return;
    }
    editorState_->setSpectrogramPicture(EditorState::SpectrogramPicture::reading());
    const std::int64_t token = services_->spectrogramToken;
    const std::int64_t id = found->id;
    const std::filesystem::path url = found->url();

    // The player's decoded copy serves when it shows the same frequencies
    // and covers the whole sound; a resampled copy of a low-rate file does not.
    AudioBufferCache::Buffer buffer = player_->cachedBuffer(url);
    if (buffer) {
        const double bufferRate = buffer->sampleRate;
        // A record without a sample rate borrows the buffer's, so the comparison of tops then
        // passes for any positive rate.
        const double fileRate = found->sampleRate > 0 ? found->sampleRate : bufferRate;
        // A 22050 file decoded to 44100 fails here: the buffer would show up to 20000, the file
        // only up to 11025.
        const bool sameTop = bufferRate > 0 && shownTop(bufferRate) == shownTop(fileRate);
        // A record of 2 seconds accepts a buffer of 1.999 seconds but not one of 1.9. The rate is
        // tested first because it is the divisor.
        const bool covers =
                bufferRate > 0 && found->duration - bufferShortfall <= static_cast<double>(buffer->frameLength) / bufferRate;
        // Without a buffer the task below reads the file itself.
        if (!sameTop || !covers) buffer = nullptr;
    }

    // The task gets the model weakly, along with three steps: compute the spectrogram, check that
    // it is still wanted, and publish it. The compute step captures only the buffer and the path,
    // not the model.
    services_->spectrogramTask = BackgroundTask::runPublishing<AppModel, Spectrogram>(
            queue_, weak_from_this(),
            [buffer, url](const TaskHandle& task) -> Spectrogram {
                task.cancelToken()->throwIfCancelled();
                Spectrogram spectrogram;
                try {
                    spectrogram = buffer ? SpectrogramBuilder::compute(*buffer, SpectrogramBuilder::maximumColumns,
                                                                       SpectrogramBuilder::bands, task.cancelToken())
                                         : SpectrogramBuilder::compute(url, SpectrogramBuilder::maximumColumns,
                                                                       SpectrogramBuilder::bands, task.cancelToken());
                } catch (const CancellationError&) {
                    // Rethrown so that a cancelled read does not end as an empty spectrogram,
                    // which would be shown as unavailable.
                    throw;
                } catch (const std::exception&) {
                    // Any other failure becomes an empty spectrogram, which the publishing step
                    // turns into the unavailable picture.
                    spectrogram = Spectrogram::empty();
                }
                // Catches a cancel that came in while the computation was finishing.
                task.cancelToken()->throwIfCancelled();
                return spectrogram;
            },
            [token, id](AppModel& model) {
                // Both must hold: no newer refresh has begun, and the sample is still the selected
                // one.
                return model.services_->spectrogramToken == token && model.selectionState_->selectedID() == id;
            },
            [](AppModel& model, Spectrogram spectrogram) {
                if (spectrogram.isEmpty()) {
                    model.editorState_->setSpectrogramPicture(EditorState::SpectrogramPicture::unavailable());
                    return;
                }
                // Kept whole and unedited, so that later trims and edits are drawn from it without
                // another read. The redraw that follows puts the current edit on it.
                model.services_->plainSpectrogram = std::make_shared<const Spectrogram>(std::move(spectrogram));
                model.redrawEditedSpectrogram();
            });
    holdStoreTask(*services_->spectrogramTask);
}

// Shows what can be derived at once from the plain waveform, then lets either the effect chain or
// a filtered read replace it later. Call it after any change to the trim, the edit or the use of
// effects.
void AppModel::refreshEditedPicture() {
    const SampleRecord* found = selectedRecord();
    // Returning here leaves a running task and its token as they are.
    if (!found || !(found->duration > 0) || services_->plainWaveform.empty()) return;
    const SampleRecord record = *found;
    if (services_->editPictureTask) services_->editPictureTask->cancel();
    services_->editPictureToken = wrappingIncrement(services_->editPictureToken);

    const ClosedRange span = EditedPicture::span(clampedTrim(record), record.duration);
    const SampleEdit edit = selectedEdit();
    const auto& envelope = services_->filteredEnvelope;
    // Points into the stored envelope and is null when that was made for another sample, span or
    // filter. It must not outlive this call, since a later result replaces the envelope.
    const std::vector<float>* filtered =
            envelope && envelopeFits(*envelope, record.id, span, edit) ? &envelope->peaks : nullptr;
    // With filters set but no fitting envelope, this first picture is drawn without them; the task
    // below replaces it.
    editorState_->setWaveform(EditorState::Waveform::ready(
            EditedPicture::peaks(services_->plainWaveform, record.duration, span, edit, filtered)));
    // Has to follow the token increment above, because the spectrogram task is tagged with the
    // same token.
    redrawEditedSpectrogram();

    // With effects in use the picture comes from the chain, so no filtered read is started.
    if (usesEffects()) {
        services_->editPictureTask.reset();
        scheduleEffectsPicture(record);
        return;
    }
    clearEffectsPicture();
    // A read is needed only for an open drawer with a low or high pass whose envelope is not at
    // hand.
    if (!editorState_->drawer().isOpen() || (!edit.lowPassHz && !edit.highPassHz) || filtered) return;

    const std::int64_t token = services_->editPictureToken;
    const std::int64_t id = record.id;
    const double duration = record.duration;
    // The task's own copy of the peaks, so that its result is combined with the waveform it was
    // started for.
    auto plain = std::make_shared<const std::vector<float>>(services_->plainWaveform);
    using Peaks = std::vector<float>;
    services_->editPictureTask = BackgroundTask::runPublishing<AppModel, Peaks>(
            queue_, weak_from_this(),
            [url = record.url(), span, edit](const TaskHandle& task) -> Peaks {
                Peaks peaks;
                try {
                    // Filters cannot be applied to finished peaks the way the first picture is
                    // derived, so the span is read from the file again.
                    peaks = WaveformPeaks::compute(url, WaveformPeaks::zoomBins, span, edit, task.cancelToken());
                } catch (const CancellationError&) {
                    throw;
                } catch (const std::exception&) {
                    peaks.clear();
                }
                // A cancelled or failed read leaves the unfiltered picture.
                if (task.isCancelled() || peaks.empty()) throw CancellationError();
                return peaks;
            },
            [token, id](AppModel& model) {
                return model.services_->editPictureToken == token && model.selectionState_->selectedID() == id;
            },
            [id, span, edit, duration, plain](AppModel& model, Peaks peaks) {
                auto& stored = model.services_->filteredEnvelope;
                // The peaks are moved into the model first and drawn from there. The next refresh
                // with the same sample, span and filters finds them and starts no read.
                stored = AppServices::FilteredEnvelope{
                        id, {span.lowerBound, span.upperBound}, edit.lowPassHz, edit.highPassHz, std::move(peaks)};
                model.editorState_->setWaveform(EditorState::Waveform::ready(
                        EditedPicture::peaks(*plain, duration, span, edit, &stored->peaks)));
            });
    holdStoreTask(*services_->editPictureTask);
}

// Picks one of three sources: the spectrum of a matching effects bounce, the plain spectrogram for
// a neutral edit, or an edited one computed in the background. Does nothing until
// refreshSpectrogram has delivered a plain spectrogram.
void AppModel::redrawEditedSpectrogram() {
    const SampleRecord* found = selectedRecord();
    const auto& plain = services_->plainSpectrogram;
    if (!found || !plain || plain->isEmpty()) return;
    const SampleRecord record = *found;
    const std::int64_t token = services_->editPictureToken;
    const auto trim = clampedTrim(record);
    const ClosedRange span = EditedPicture::span(trim, record.duration);

    // The bounce counts only if sample, trim and effects revision all match the present state and
    // it carries a spectrum. Otherwise the code falls through to the sound edit.
    const auto& bounce = services_->effectsBounce;
    if (usesEffects() && bounce && bounce->sampleID == record.id && bounce->trim == trim &&
        bounce->revision == effects_->pictureRevision() && bounce->spectrum) {
        editorState_->setSpectrogramPicture(EditorState::SpectrogramPicture::ready(EditedPicture::renderedSpectrogram(
                *plain, record.duration, span, *bounce->spectrum, bounce->duration)));
        return;
    }
    const SampleEdit edit = selectedEdit();
    if (edit.isNeutral()) {
        editorState_->setSpectrogramPicture(EditorState::SpectrogramPicture::ready(*plain));
        return;
    }
    // Never cancelled: a stale result is dropped by the token.
    const std::int64_t id = record.id;
    holdStoreTask(BackgroundTask::runPublishing<AppModel, Spectrogram>(
            queue_, weak_from_this(),
            [input = plain, duration = record.duration, span, edit](const TaskHandle&) {
                // The captured shared pointer keeps the input alive even if refreshSpectrogram
                // resets the model's own pointer meanwhile.
                return EditedPicture::spectrogram(*input, duration, span, edit);
            },
            [token, id](AppModel& model) {
                return model.services_->editPictureToken == token && model.selectionState_->selectedID() == id;
            },
            [](AppModel& model, Spectrogram spectrogram) {
                model.editorState_->setSpectrogramPicture(EditorState::SpectrogramPicture::ready(std::move(spectrogram)));
            }));
}

}  // namespace velk
