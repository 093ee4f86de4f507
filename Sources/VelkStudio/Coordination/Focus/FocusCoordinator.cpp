// The focused sample: selecting it, its waveform, its cues and the values
// derived from it; its record, trim and sound edit.

#include "VelkStudio/Coordination/Focus/FocusCoordinator.hpp"

#include <cmath>
#include <exception>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "VelkCore/Features/Library/List/Filtering/LibraryEdit.hpp"
#include "VelkCore/Features/Library/List/Table/SampleTable.hpp"
#include "VelkCore/Features/Music/Cues/CueCycle.hpp"
#include "VelkCore/Features/Music/Editor/WaveformPeaks.hpp"
#include "VelkCore/Model/Records/IndexRecords.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/State/Editor/EditorState.hpp"
#include "VelkCore/State/Library/MapState.hpp"
#include "VelkCore/State/Library/SelectionState.hpp"
#include "VelkCore/Storage/Store/Areas/Editing/LibraryCues.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/Concurrency/BackgroundTask.hpp"
#include "VelkCore/Support/DataStructures/WrappingCounter.hpp"
#include "VelkCore/Support/Error.hpp"
#include "VelkCore/Support/Logging/Log.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Coordination/Core/PlaybackServices.hpp"

namespace velk {

namespace {

// Moves the focus from one sample to another and rebuilds what depends on it. select() stores the
// new id first, because the steps after it ask the host for the selected sample; it then refreshes
// editor state, cues, similar sounds and pictures, and may start playback. Peaks are computed in a
// background task and published only if the same sample is still selected. The coordinator keeps
// no copy of record, trim or edit: the getters look them up through the host at each call.
constexpr double fallbackRate = 44100;
constexpr std::int64_t waveformBins = 65536;

// A missing record or a rate of zero or less gives the fallback, so seconds() never divides by
// zero.
double rateOf(const SampleRecord* record) {
    return record && record->sampleRate > 0 ? record->sampleRate : fallbackRate;
}

}  // namespace

std::optional<std::int64_t> FocusCoordinator::roundedFrame(double seconds, double rate) {
    const double frame = std::round(seconds * rate);  // halves away from zero
    // 2^63 itself does not fit; the cast of anything outside is undefined.
    constexpr double limit = 9223372036854775808.0;
    // The upper test is >= because 2^63 is one past the largest value, while -2^63 itself still
    // fits. For example, 2.5 s at 48000 gives 120000.
    if (!std::isfinite(frame) || frame >= limit || frame < -limit) return std::nullopt;
    return static_cast<std::int64_t>(frame);
}

const SampleRecord* FocusCoordinator::selectedRecord() const {
    const auto id = host_.selectedID();
    return id ? host_.samples()[*id] : nullptr;
}

double FocusCoordinator::nativeRate() const { return rateOf(selectedRecord()); }

// The record's own length wins; the player's is used only while this very sample plays, and 0
// means unknown.
double FocusCoordinator::selectedDuration() const {
    const auto id = host_.selectedID();
    if (!id) return 0;
    if (const SampleRecord* record = host_.samples()[*id]; record && record->duration > 0) return record->duration;
    if (host_.playback().isPlaying(id)) return host_.playback().duration;
    return 0;
}

double FocusCoordinator::seconds(const CuePoint& cue) const {
    return static_cast<double>(cue.positionFrames) / nativeRate();
}

void FocusCoordinator::select(std::optional<std::int64_t> id, bool play, bool keepSweep, bool keepSelection) {
    SelectionState& selection = host_.selectionState();
    EditorState& editor = host_.editorState();
    AppServices& services = host_.services();
    const bool reselection = id == selection.selectedID();
    // Choosing the focused sample again without play changes nothing, not even the sweep or the
    // multiple selection.
    if (reselection && !play) return;
    if (!keepSweep) host_.map().setSweep({});
    // On a reselection the start marker and the cue cycle survive, so playing the same sample
    // again does not lose them.
    if (!reselection) {
        editor.setStartMarkerFrame(std::nullopt);
        services.cueCycle.reset();
    }
    selection.setSelectedID(id);

    const SampleRecord* found = id ? host_.samples()[*id] : nullptr;
    std::optional<SegmentMatch> match;
    if (id) {
        const auto& segments = host_.soundSegments();
        if (const auto hit = segments.find(*id); hit != segments.end()) {
            match = hit->second;
            // After a change of focus the marker is empty and takes the start of the search match;
            // a marker kept through a reselection is not overwritten.
            if (!editor.startMarkerFrame() && found) {
                if (const auto frame = roundedFrame(match->start, rateOf(found))) editor.setStartMarkerFrame(frame);
            }
        }
    }
    // Without keepSelection the selection shrinks to the focused sample, or to nothing when there
    // is no id.
    if (!keepSelection) {
        SelectionState::IDs target;
        if (id) target.insert(*id);
        if (selection.selectedIDs() != target) selection.setSelection(std::move(target));
    }
    editor.setSelectedCueID(std::nullopt);
    editor.setSelectedSoundTagID(std::nullopt);
    editor.setSelectedTag(std::nullopt);

    // Reached both without an id and with an id that has no record, so either case empties the
    // editor and never plays.
    if (!found) {
        host_.clearSimilar();
        editor.setCues({});
        editor.setWaveform(EditorState::Waveform::nothing());
        editor.setSpectrogramPicture(EditorState::SpectrogramPicture::nothing());
        services.plainWaveform.clear();
        services.filteredEnvelope.reset();
        services.plainSpectrogram.reset();
        editor.setSelectedSoundTags({});
        editor.setViewport(WaveformViewport(0));
        return;
    }
    // A copy: the refreshes below may replace the table.
    const SampleRecord record = *found;
    // The tag tool only serves field recordings.
    if (editor.drawer().tool == WaveformTool::tag && !record.isFieldRecording())
        editor.updateDrawer([](SampleEditorDrawer& drawer) { drawer.select(std::nullopt); });
    // Taken after the tag tool may have been dropped, so the comparison below covers only what
    // sampleSelected() changes.
    const SampleEditorDrawer drawerBefore = editor.drawer();
    editor.sampleSelected();
    host_.storeEditorIfChanged(drawerBefore);
    if (!reselection) editor.setViewport(WaveformViewport(record.duration));

    reloadCues();
    host_.reloadSoundTags(record.id);
    // The pending version is moved out and reset before the call, so one request is loaded once,
    // by the first focus that finds a record.
    if (services.pendingAnalysisModelVersion) {
        std::string version = std::move(*services.pendingAnalysisModelVersion);
        services.pendingAnalysisModelVersion.reset();
        host_.loadAnalysisSnapshotAsync(std::move(version));
    }
    host_.updateSimilar(record.id);
    loadWaveform(record);
    // A reselection keeps a spectrogram that is already there and asks for one only if it is
    // missing.
    if (!reselection || !editor.hasSpectrogram()) host_.refreshSpectrogram();

    if (play && host_.autoplay()) {
        // Sounds shorter than a second get half a second of tail: 0.4 s gets 0.5, while exactly 1
        // s or an unknown length of 0 gets none.
        const double tail = record.duration > 0 && record.duration < 1 ? 0.5 : 0;
        host_.playSample(record, match ? match->start : 0, false, true, tail);
    }
}

// Old peaks and the edited picture's job are dropped before the new job starts, so the previous
// sample's picture does not stay up while this one is read.
void FocusCoordinator::loadWaveform(const SampleRecord& record) {
    AppServices& services = host_.services();
    host_.editorState().setWaveform(EditorState::Waveform::reading());
    services.plainWaveform.clear();
    services.filteredEnvelope.reset();
    if (services.editPictureTask) services.editPictureTask->cancel();
    services.editPictureToken = wrappingIncrement(services.editPictureToken);

    AudioBufferCache::Buffer buffer = host_.player().cachedBuffer(record.url());
    // A cached buffer serves only if it covers the record's length to within a millisecond. With
    // 441000 frames at 44100 it holds 10 s, so for a 12 s record it is passed over and the file is
    // read instead.
    if (buffer && (buffer->sampleRate <= 0 ||
                   static_cast<double>(buffer->frameLength) / buffer->sampleRate < record.duration - 0.001))
        buffer = nullptr;
    using Peaks = std::optional<std::vector<float>>;
    const std::int64_t id = record.id;
    // Published while the model lives, which owns this coordinator.
    const std::shared_ptr<FocusCoordinator> self(host_.lifetime().lock(), this);
    BackgroundTask::request<FocusCoordinator, Peaks>(
        services.waveformTask, services.waveformToken, host_.queue(), self,
        [](const FocusCoordinator& focus) { return focus.host_.services().waveformToken; },
        [buffer, url = record.url()](const TaskHandle& task) -> Peaks {
            if (task.isCancelled()) throw CancellationError();
            Peaks peaks;
            try {
                peaks = buffer ? AudioBufferCache::peaks(*buffer, waveformBins) : WaveformPeaks::compute(url, waveformBins);
            } catch (const CancellationError&) {
                // Has to stand before the general handler, or a cancelled job could be logged and
                // shown as an unreadable file.
                throw;
            } catch (const std::exception& error) {
                // The waveform job's boundary, around the decoder: no peaks
                // stand for a file that could not be read.
                Log::goingPast(Log::playback(), "A sound's waveform could not be read; it shows none", error);
                peaks.reset();
            }
            if (task.isCancelled()) throw CancellationError();
            // Empty peaks count as a failed read, so the editor shows the waveform as unavailable
            // instead of ready with nothing in it.
            if (peaks && peaks->empty()) peaks.reset();
            return peaks;
        },
        [id](FocusCoordinator& focus, Peaks peaks) {
            FocusHost& host = focus.host_;
            // The focus can move to nothing without starting another waveform job, so the id is
            // checked here as well.
            if (host.selectedID() != id) return;
            if (!peaks) {
                host.editorState().setWaveform(EditorState::Waveform::unavailable());
                return;
            }
            host.services().plainWaveform = std::move(*peaks);
            host.editorState().setWaveform(EditorState::Waveform::ready(host.services().plainWaveform));
            host.refreshEditedPicture();
        });
    host_.holdStoreTask(*services.waveformTask);
}

void FocusCoordinator::reloadCues() {
    const auto id = host_.selectedID();
    LibraryStore* store = host_.store();
    if (!store || !id) {
        host_.editorState().setCues({});
        return;
    }
    std::vector<CuePoint> cues = store->cues().cues(*id);
    // Counted before the list is moved into the editor, which leaves it unusable for counting.
    const auto count = static_cast<int>(cues.size());
    host_.editorState().setCues(std::move(cues));
    const SampleRecord* record = host_.samples()[*id];
    // With three cues stored and a record saying two, the record is set to three and the lists are
    // told; equal counts touch neither.
    if (!record || record->cueCount != count) {
        host_.mutate(*id, [count](SampleRecord& changed) { changed.cueCount = count; });
        host_.apply(LibraryEdit({*id}, LibraryField::cueCount));
    }
}

std::optional<SampleTrim> FocusCoordinator::clampedTrim(const SampleRecord& record) const {
    const auto trim = host_.editorState().trim(record.id);
    return trim ? trim->clamped(record.duration) : std::nullopt;
}

// On a 10 s sample a trim of 0 to 10 without a fade-out gives none, while the same range with a
// 0.5 s fade-out is returned.
std::optional<SampleTrim> FocusCoordinator::selectedTrim() const {
    const SampleRecord* record = selectedRecord();
    if (!record) return std::nullopt;
    const auto trim = clampedTrim(*record);
    if (!trim || (trim->coversWholeFile(record->duration) && trim->fadeOut <= 0)) return std::nullopt;
    return trim;
}

SampleEdit FocusCoordinator::selectedEdit() const {
    const SampleRecord* record = selectedRecord();
    if (!record) return {};
    // Read from the clamped trim and not from selectedTrim(), which hides a whole-length trim even
    // when it carries an edit.
    const auto trim = clampedTrim(*record);
    return trim ? trim->edit : SampleEdit{};
}

void FocusCoordinator::setEdit(const SampleEdit& edit, bool audition) {
    const SampleRecord* found = selectedRecord();
    // Written as a negated test so that a NaN length is refused along with zero and negative ones.
    if (!found || !(found->duration > 0)) return;
    const SampleRecord record = *found;
    const auto kept = selectedTrim();
    if (edit == selectedEdit()) return;
    // An edit is stored inside a trim, so an existing range and fade-out are carried over; without
    // them the trim spans 0 to the full length.
    const SampleTrim trim = kept ? SampleTrim(kept->start, kept->end, kept->fadeOut, edit.clamped())
                                 : SampleTrim(0, record.duration, 0, edit.clamped());
    host_.setTrim(trim, record.id, "Edit Sound");
    if (audition) host_.playSample(record, 0, false, true, 0);
}

}  // namespace velk
