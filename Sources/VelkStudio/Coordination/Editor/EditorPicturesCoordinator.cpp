// The editor's two pictures of the selected sample in three layers: the
// whole-file pictures, the edited pictures derived from them for the trim
// and the sound edit, and (EditorEffectsPicture.cpp) the sound through
// the effect chain.

#include "VelkStudio/Coordination/Editor/EditorPicturesCoordinator.hpp"

#include <algorithm>
#include <memory>

#include "VelkCore/Features/Music/Editor/EditedPicture.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/Features/Music/Editor/WaveformPeaks.hpp"
#include "VelkCore/State/Editor/EditorState.hpp"
#include "VelkCore/State/Library/SelectionState.hpp"
#include "VelkCore/Support/Concurrency/BackgroundTask.hpp"
#include "VelkCore/Support/DataStructures/WrappingCounter.hpp"
#include "VelkCore/Support/Error.hpp"
#include "VelkCore/Support/Logging/Log.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Composition/Editor/EffectsControls.hpp"
#include "VelkStudio/Coordination/Core/PlaybackServices.hpp"

namespace velk {

namespace {

// The whole-file spectrogram shows frequencies up to this.
constexpr double topFrequency = 20'000;
// A cached decoded buffer may be this much shorter than the record.
constexpr double bufferShortfall = 0.001;

// Half the sample rate, the highest frequency it can carry, but at most 20,000 Hz. Rates of 44,100
// and 48,000 both give 20,000, while 22,050 gives 11,025.
double shownTop(double rate) { return std::min(rate / 2, topFrequency); }

// Compares what the envelope was read for: sample, span and both filters, the numbers exactly.
// Other parts of the edit don't count, since EditedPicture::peaks receives the edit anew at each
// drawing.
bool envelopeFits(const AppServices::FilteredEnvelope& envelope, std::int64_t id, ClosedRange span,
                  const SampleEdit& edit) {
    return envelope.sampleID == id && envelope.span.lower == span.lowerBound &&
           envelope.span.upper == span.upperBound && envelope.lowPassHz == edit.lowPassHz &&
           envelope.highPassHz == edit.highPassHz;
}

}  // namespace

// Shares ownership of the host's lifetime object while pointing at this coordinator. Once that
// lifetime has ended the result owns nothing, though its pointer is not null; a weak pointer made
// from it then locks to null, so test it that way.
std::shared_ptr<EditorPicturesCoordinator> EditorPicturesCoordinator::self() {
    return std::shared_ptr<EditorPicturesCoordinator>(host_.lifetime().lock(), this);
}

void EditorPicturesCoordinator::refreshSpectrogramIfNeeded() {
    const SampleEditorDrawer& drawer = editor().drawer();
    if (drawer.isOpen() && drawer.display == WaveformDisplay::spectrogram && !editor().hasSpectrogram())
        refreshSpectrogram();
}

// Drops what was there and reads again, even for the same sample. The result is kept as the plain
// spectrogram and reaches the editor through redrawEditedSpectrogram.
void EditorPicturesCoordinator::refreshSpectrogram() {
    if (services().spectrogramTask) services().spectrogramTask->cancel();
    services().spectrogramToken = wrappingIncrement(services().spectrogramToken);
    // Dropped before the new read starts, so that a redraw in the meantime finds nothing and can't
    // show the earlier spectrogram.
    services().plainSpectrogram.reset();

    const SampleEditorDrawer& drawer = editor().drawer();
    const SampleRecord* found = host_.selectedRecord();
    // Tested after the cancel and the new token, so a call with the drawer closed or nothing
    // selected also ends a read under way. The negated comparison refuses a duration that is not a
    // number as well.
    if (!drawer.isOpen() || drawer.display != WaveformDisplay::spectrogram || !found || !(found->duration > 0)) {
        editor().setSpectrogramPicture(EditorState::SpectrogramPicture::nothing());
        return;
    }
    editor().setSpectrogramPicture(EditorState::SpectrogramPicture::reading());
    // The job and its checks get values, not the record pointer, since the focus may change while
    // they run.
    const std::int64_t token = services().spectrogramToken;
    const std::int64_t id = found->id;
    const std::filesystem::path url = found->url();

    // The player's decoded copy serves when it shows the same frequencies
    // and covers the whole sound; a resampled copy of a low-rate file does not.
    AudioBufferCache::Buffer buffer = host_.player().cachedBuffer(url);
    if (buffer) {
        const double bufferRate = buffer->sampleRate;
        // A record without a rate is taken to have the buffer's, which then passes the comparison
        // of frequencies.
        const double fileRate = found->sampleRate > 0 ? found->sampleRate : bufferRate;
        // A 48,000 Hz copy of a 44,100 Hz file passes, as both show up to 20,000 Hz. For a 22,050
        // Hz file it fails, 20,000 against 11,025, and the file itself is read.
        const bool sameTop = bufferRate > 0 && shownTop(bufferRate) == shownTop(fileRate);
        // For a record of 10 seconds at 48,000 Hz, 479,980 frames are about 9.9996 seconds and
        // pass; 479,000 are about 9.979 and fail. The rate is tested first to keep 0 out of the
        // division.
        const bool covers =
                bufferRate > 0 && found->duration - bufferShortfall <= static_cast<double>(buffer->frameLength) / bufferRate;
        if (!sameTop || !covers) buffer = nullptr;
    }

    services().spectrogramTask = BackgroundTask::runPublishing<EditorPicturesCoordinator, Spectrogram>(
            host_.queue(), self(),
            [buffer, url](const TaskHandle& task) -> Spectrogram {
                // A job cancelled while it waited ends before any decoding.
                task.cancelToken()->throwIfCancelled();
                Spectrogram spectrogram;
                try {
                    spectrogram = buffer ? SpectrogramBuilder::compute(*buffer, SpectrogramBuilder::maximumColumns,
                                                                       SpectrogramBuilder::bands, task.cancelToken())
                                         : SpectrogramBuilder::compute(url, SpectrogramBuilder::maximumColumns,
                                                                       SpectrogramBuilder::bands, task.cancelToken());
                } catch (const CancellationError&) {
                    // Passed on ahead of the broader catch, which would turn a cancel into an
                    // empty spectrogram and so into a sound shown as unavailable.
                    throw;
                } catch (const std::exception& error) {
                    // The spectrogram job's boundary, around the decoder:
                    // an empty picture stands for a file that could not be read.
                    Log::goingPast(Log::playback(), "A sound's spectrogram could not be read; it shows none", error);
                    spectrogram = Spectrogram::empty();
                }
                // Asked again because the computation may have ended, well or badly, after a
                // cancel came in.
                task.cancelToken()->throwIfCancelled();
                return spectrogram;
            },
            [token, id](EditorPicturesCoordinator& pictures) {
                // The token drops the result of an older request, the id one whose sample lost the
                // focus without a new request.
                return pictures.services().spectrogramToken == token && pictures.host_.selectedID() == id;
            },
            [](EditorPicturesCoordinator& pictures, Spectrogram spectrogram) {
                // The plain spectrogram stays unset, so later redraws leave the unavailable
                // picture standing.
                if (spectrogram.isEmpty()) {
                    pictures.editor().setSpectrogramPicture(EditorState::SpectrogramPicture::unavailable());
                    return;
                }
                // Shared and constant, so a redraw's job can go on reading it after a later
                // refresh has let go of it here.
                pictures.services().plainSpectrogram = std::make_shared<const Spectrogram>(std::move(spectrogram));
                pictures.redrawEditedSpectrogram();
            });
    host_.holdStoreTask(*services().spectrogramTask);
}

// Draws at once what can be derived from the plain waveform, then starts the slower part: the
// effect chain if it is in use, else a read of the file through the filters. Until the plain
// waveform is there it returns before touching any task or token.
void EditorPicturesCoordinator::refreshEditedPicture() {
    const SampleRecord* found = host_.selectedRecord();
    if (!found || !(found->duration > 0) || services().plainWaveform.empty()) return;
    const SampleRecord record = *found;
    if (services().editPictureTask) services().editPictureTask->cancel();
    // Stepped before the redraw below, whose job takes the same token, so an edited spectrogram
    // still under way for the earlier edit is dropped too.
    services().editPictureToken = wrappingIncrement(services().editPictureToken);

    const ClosedRange span = EditedPicture::span(host_.clampedTrim(record), record.duration);
    const SampleEdit edit = host_.selectedEdit();
    const auto& envelope = services().filteredEnvelope;
    // Null when the stored envelope belongs to another sample, span or filter setting; the
    // waveform is then drawn without it until the read below delivers one.
    const std::vector<float>* filtered =
            envelope && envelopeFits(*envelope, record.id, span, edit) ? &envelope->peaks : nullptr;
    editor().setWaveform(EditorState::Waveform::ready(
            EditedPicture::peaks(services().plainWaveform, record.duration, span, edit, filtered)));
    redrawEditedSpectrogram();

    // The filtered read is skipped here: the edited picture just drawn stands until the bounce
    // replaces the trimmed span.
    if (host_.usesEffects()) {
        services().editPictureTask.reset();
        scheduleEffectsPicture(record);
        return;
    }
    // Leaving the chain also ends a waiting or running bounce and removes the stored one with its
    // file.
    clearEffectsPicture();
    // No read for a closed drawer, for an edit with neither filter set, or when the matching
    // envelope has already been drawn.
    if (!editor().drawer().isOpen() || (!edit.lowPassHz && !edit.highPassHz) || filtered) return;

    const std::int64_t token = services().editPictureToken;
    const std::int64_t id = record.id;
    const double duration = record.duration;
    // A copy as it is now, so the result is drawn into the waveform its span and duration belong
    // to, even if the services hold another by then.
    auto plain = std::make_shared<const std::vector<float>>(services().plainWaveform);
    using Peaks = std::vector<float>;
    services().editPictureTask = BackgroundTask::runPublishing<EditorPicturesCoordinator, Peaks>(
            host_.queue(), self(),
            [url = record.url(), span, edit](const TaskHandle& task) -> Peaks {
                Peaks peaks;
                try {
                    peaks = WaveformPeaks::compute(url, WaveformPeaks::zoomBins, span, edit, task.cancelToken());
                } catch (const CancellationError&) {
                    throw;
                } catch (const std::exception& error) {
                    // The filtered waveform job's boundary, around the decoder.
                    Log::goingPast(Log::playback(), "A sound's filtered waveform could not be read", error);
                    peaks.clear();
                }
                // A cancelled or failed read leaves the unfiltered picture.
                if (task.isCancelled() || peaks.empty()) throw CancellationError();
                return peaks;
            },
            [token, id](EditorPicturesCoordinator& pictures) {
                return pictures.services().editPictureToken == token && pictures.host_.selectedID() == id;
            },
            [id, span, edit, duration, plain](EditorPicturesCoordinator& pictures, Peaks peaks) {
                auto& stored = pictures.services().filteredEnvelope;
                // Stored under the values it was read for, before it is drawn. The next refresh
                // with the same span and filters finds it through envelopeFits and needs no read.
                stored = AppServices::FilteredEnvelope{
                        id, {span.lowerBound, span.upperBound}, edit.lowPassHz, edit.highPassHz, std::move(peaks)};
                pictures.editor().setWaveform(EditorState::Waveform::ready(
                        EditedPicture::peaks(*plain, duration, span, edit, &stored->peaks)));
            });
    host_.holdStoreTask(*services().editPictureTask);
}

// Picks one of three pictures: the stored bounce if it still matches, the plain spectrogram for a
// neutral edit, or one edited in a job. Both refreshEditedPicture and a finished whole-file read
// call it.
void EditorPicturesCoordinator::redrawEditedSpectrogram() {
    const SampleRecord* found = host_.selectedRecord();
    const auto& plain = services().plainSpectrogram;
    if (!found || !plain || plain->isEmpty()) return;
    const SampleRecord record = *found;
    // Read but not stepped, because the filtered waveform's job depends on the same token;
    // stepping it when a spectrogram arrives would drop that waveform.
    const std::int64_t token = services().editPictureToken;
    const auto trim = host_.clampedTrim(record);
    const ClosedRange span = EditedPicture::span(trim, record.duration);

    const auto& bounce = services().effectsBounce;
    // The same match as in renderEffectsPicture, and a spectrogram besides. A bounce of an earlier
    // revision or trim is passed over, and the edited picture shows until a new one is ready.
    if (host_.usesEffects() && bounce && bounce->sampleID == record.id && bounce->trim == trim &&
        bounce->revision == host_.effects().pictureRevision() && bounce->spectrum) {
        editor().setSpectrogramPicture(EditorState::SpectrogramPicture::ready(EditedPicture::renderedSpectrogram(
                *plain, record.duration, span, *bounce->spectrum, bounce->duration)));
        return;
    }
    const SampleEdit edit = host_.selectedEdit();
    // Nothing to compute, so the plain spectrogram is shown at once and whole, whatever the trim.
    if (edit.isNeutral()) {
        editor().setSpectrogramPicture(EditorState::SpectrogramPicture::ready(*plain));
        return;
    }
    // Never cancelled: a stale result is dropped by the token.
    const std::int64_t id = record.id;
    host_.holdStoreTask(BackgroundTask::runPublishing<EditorPicturesCoordinator, Spectrogram>(
            host_.queue(), self(),
            [input = plain, duration = record.duration, span, edit](const TaskHandle&) {
                // The captured pointer keeps the plain spectrogram alive for the job, even if
                // refreshSpectrogram resets the services' own meanwhile.
                return EditedPicture::spectrogram(*input, duration, span, edit);
            },
            [token, id](EditorPicturesCoordinator& pictures) {
                return pictures.services().editPictureToken == token && pictures.host_.selectedID() == id;
            },
            [](EditorPicturesCoordinator& pictures, Spectrogram spectrogram) {
                pictures.editor().setSpectrogramPicture(EditorState::SpectrogramPicture::ready(std::move(spectrogram)));
            }));
}

}  // namespace velk
