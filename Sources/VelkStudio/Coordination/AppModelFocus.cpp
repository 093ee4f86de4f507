// The focused sample: selecting it, its waveform, its cues and the values
// derived from it.

#include <cmath>
#include <limits>

#include "VelkCore/Features/Library/Library/Filtering/LibraryEdit.hpp"
#include "VelkCore/Features/Music/Editor/WaveformPeaks.hpp"
#include "VelkCore/Features/Music/Cues/CueCycle.hpp"
#include "VelkCore/State/Library/MapState.hpp"
#include "VelkCore/State/Library/SelectionState.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/DataStructures/WrappingCounter.hpp"
#include "VelkCore/Support/Error.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Coordination/AppModel.hpp"
#include "VelkStudio/Coordination/Playback/PlaybackCoordinator.hpp"
#include "VelkCore/Model/Records/IndexRecords.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkStudio/Coordination/Search/SearchCoordinator.hpp"
#include "VelkCore/State/Editor/EditorState.hpp"
#include "VelkCore/Storage/Store/Areas/LibraryCues.hpp"
#include "VelkStudio/Coordination/Core/PlaybackServices.hpp"
#include "VelkStudio/Coordination/TimelineTags/TimelineTagCoordinator.hpp"
#include "VelkStudio/Coordination/Editor/EditorCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryOpeningCoordinator.hpp"

namespace velk {

namespace {

// Keeps the editor in step with the one focused sample. select moves the selection, clears what
// belonged to the sample before, then loads cues, tags, similar sounds and pictures, and starts
// playback last. The waveform is read in the background and shown only if its sample is still
// selected. The small helpers convert between seconds and frames at the sample's own rate, with a
// fallback where none is known.
constexpr double fallbackRate = 44100;
constexpr std::int64_t waveformBins = 65536;

// The result is above zero even for a missing record, so callers can divide by it.
double rateOf(const SampleRecord* record) {
    return record && record->sampleRate > 0 ? record->sampleRate : fallbackRate;
}

}  // namespace

// Gives the nearest frame, or none when it doesn't fit: 1.5 s at 44100 Hz is frame 66150.
std::optional<std::int64_t> AppModel::roundedFrame(double seconds, double rate) {
    const double frame = std::round(seconds * rate);  // halves away from zero
    // 2^63 itself does not fit; the cast of anything outside is undefined.
    constexpr double limit = 9223372036854775808.0;
    // The finite test is needed for NaN, which would pass both comparisons. The lower bound itself
    // is allowed, as -2^63 is the smallest value the type holds.
    if (!std::isfinite(frame) || frame >= limit || frame < -limit) return std::nullopt;
    return static_cast<std::int64_t>(frame);
}

double AppModel::nativeRate() const {
    const auto id = selectionState_->selectedID();
    return rateOf(id ? libraryData_->sampleByID()[*id] : nullptr);
}

// The record's length comes first. The player's stands in while a sample without a stored length
// is playing; otherwise the answer is 0.
double AppModel::selectedDuration() const {
    const auto id = selectionState_->selectedID();
    if (!id) return 0;
    if (const SampleRecord* record = libraryData_->sampleByID()[*id]; record && record->duration > 0) return record->duration;
    if (playing().playback().isPlaying(id)) return playing().playback().duration;
    return 0;
}

double AppModel::seconds(const CuePoint& cue) const { return static_cast<double>(cue.positionFrames) / nativeRate(); }

// Selecting the same sample again does nothing unless it is to be played. It then runs through the
// steps once more but keeps the start marker, the cue cycle and the viewport.
void AppModel::select(std::optional<std::int64_t> id, bool play, bool keepSweep, bool keepSelection) {
    const bool reselection = id == selectionState_->selectedID();
    if (reselection && !play) return;
    if (!keepSweep) map_->setSweep({});
    if (!reselection) {
        // Cleared before the segment lookup below, which sets a marker only where there is none.
        editorState_->setStartMarkerFrame(std::nullopt);
        services_->cueCycle.reset();
    }
    selectionState_->setSelectedID(id);

    const SampleRecord* found = id ? libraryData_->sampleByID()[*id] : nullptr;
    std::optional<SegmentMatch> match;
    if (id) {
        const auto& segments = search_->soundSegments();
        if (const auto hit = segments.find(*id); hit != segments.end()) {
            match = hit->second;
            // A match starting at 2.0 s in a 48000 Hz sample puts the marker at frame 96000. A
            // marker kept by a reselection isn't moved.
            if (!editorState_->startMarkerFrame() && found) {
                if (const auto frame = roundedFrame(match->start, rateOf(found)))
                    editorState_->setStartMarkerFrame(frame);
            }
        }
    }
    if (!keepSelection) {
        SelectionState::IDs target;
        if (id) target.insert(*id);
        // Set only on a difference, so an equal selection causes no needless update.
        if (selectionState_->selectedIDs() != target) selectionState_->setSelection(std::move(target));
    }
    editorState_->setSelectedCueID(std::nullopt);
    editorState_->setSelectedSoundTagID(std::nullopt);
    editorState_->setSelectedTag(std::nullopt);

    // Covers both no id and an id without a record. The plain pictures are emptied too, since
    // later redraws would start from them.
    if (!found) {
        search_->clearSimilar();
        editorState_->setCues({});
        editorState_->setWaveform(EditorState::Waveform::nothing());
        editorState_->setSpectrogramPicture(EditorState::SpectrogramPicture::nothing());
        services_->plainWaveform.clear();
        services_->filteredEnvelope.reset();
        services_->plainSpectrogram.reset();
        editorState_->setSelectedSoundTags({});
        editorState_->setViewport(WaveformViewport(0));
        return;
    }
    // A copy: the refreshes below may replace the table.
    const SampleRecord record = *found;
    // The tag tool only serves field recordings.
    if (editorState_->drawer().tool == WaveformTool::tag && !record.isFieldRecording())
        editorState_->updateDrawer([](SampleEditorDrawer& drawer) { drawer.select(std::nullopt); });
    // Taken after the tool change above, so only what sampleSelected alters counts as a change to
    // store.
    const SampleEditorDrawer drawerBefore = editorState_->drawer();
    editorState_->sampleSelected();
    editor_->storeEditorIfChanged(drawerBefore);
    if (!reselection) editorState_->setViewport(WaveformViewport(record.duration));

    reloadCues();
    timelineTags().reloadSoundTags(record.id);
    // A version left waiting is loaded once a sample is selected. It is moved out and reset before
    // the call, so the next selection doesn't load it again.
    if (services_->pendingAnalysisModelVersion) {
        std::string version = std::move(*services_->pendingAnalysisModelVersion);
        services_->pendingAnalysisModelVersion.reset();
        opening_->loadAnalysisSnapshotAsync(std::move(version));
    }
    search_->updateSimilar(record.id);
    loadWaveform(record);
    // A reselection keeps the spectrogram it already has.
    if (!reselection || !editorState_->hasSpectrogram()) refreshSpectrogram();

    if (play && playing().autoplay()) {
        // A sound of 0.4 s gets a tail of 0.5; one of 1.0 s or more gets none, and neither does an
        // unknown length of 0.
        const double tail = record.duration > 0 && record.duration < 1 ? 0.5 : 0;
        playing().playSample(record, match ? match->start : 0, false, true, tail);
    }
}

// Takes the peaks from cached audio when that is complete, otherwise from the file. The old plain
// peaks are cleared first, so no picture is built for this sample from another's.
void AppModel::loadWaveform(const SampleRecord& record) {
    editorState_->setWaveform(EditorState::Waveform::reading());
    services_->plainWaveform.clear();
    services_->filteredEnvelope.reset();
    if (services_->editPictureTask) services_->editPictureTask->cancel();
    // An edited picture still being made rests on the old peaks, so its token is outdated as well
    // as its task cancelled.
    services_->editPictureToken = wrappingIncrement(services_->editPictureToken);

    AudioBufferCache::Buffer buffer = player_->cachedBuffer(record.url());
    // A cached buffer that may hold only part of the sound is passed over; a millisecond is
    // allowed for rounding. For a 10 s sample, 9.9995 s will do and 9.9 s won't.
    if (buffer && (buffer->sampleRate <= 0 ||
                   static_cast<double>(buffer->frameLength) / buffer->sampleRate < record.duration - 0.001))
        buffer = nullptr;
    using Peaks = std::optional<std::vector<float>>;
    const std::int64_t id = record.id;
    BackgroundTask::request<AppModel, Peaks>(
        services_->waveformTask, services_->waveformToken, queue_, weak_from_this(),
        [](const AppModel& model) { return model.services_->waveformToken; },
        [buffer, url = record.url()](const TaskHandle& task) -> Peaks {
            // Throws instead of returning no peaks, which would be shown as an unavailable
            // waveform.
            if (task.isCancelled()) throw CancellationError();
            Peaks peaks;
            try {
                peaks = buffer ? AudioBufferCache::peaks(*buffer, waveformBins) : WaveformPeaks::compute(url, waveformBins);
            } catch (const CancellationError&) {
                // Passed on ahead of the general handler, which would turn a cancel into an
                // unreadable file.
                throw;
            } catch (const std::exception&) {
                peaks.reset();
            }
            if (task.isCancelled()) throw CancellationError();
            // An empty result counts as a failed read, so the waveform isn't called ready with
            // nothing to draw.
            if (peaks && peaks->empty()) peaks.reset();
            return peaks;
        },
        [id](AppModel& model, Peaks peaks) {
            // Needed besides the token: clearing the selection starts no new request, so the token
            // would still match.
            if (model.selectionState_->selectedID() != id) return;
            if (!peaks) {
                model.editorState_->setWaveform(EditorState::Waveform::unavailable());
                return;
            }
            // Kept apart from the waveform on show, because the effects picture is built from the
            // plain peaks.
            model.services_->plainWaveform = std::move(*peaks);
            model.editorState_->setWaveform(EditorState::Waveform::ready(model.services_->plainWaveform));
            model.refreshEditedPicture();
        });
    holdStoreTask(*services_->waveformTask);
}

// The store's cues are taken as they are, and the count on the record is brought into line with
// them.
void AppModel::reloadCues() {
    const auto id = selectionState_->selectedID();
    if (!services_->store || !id) {
        editorState_->setCues({});
        return;
    }
    std::vector<CuePoint> cues = services_->store->cues().cues(*id);
    const auto count = static_cast<int>(cues.size());
    editorState_->setCues(std::move(cues));
    const SampleRecord* record = libraryData_->sampleByID()[*id];
    // Written back only when the count differs, so a plain reload causes no library edit.
    if (!record || record->cueCount != count) {
        libraryData_->mutate(*id, [count](SampleRecord& changed) { changed.cueCount = count; });
        libraryData_->apply(LibraryEdit({*id}, LibraryField::cueCount));
    }
}

}  // namespace velk
