// Every audition of a library sample, previews, the start marker and grabs.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <unistd.h>

#include "VelkCore/Features/Audio/Descriptors/LoudnessMatch.hpp"
#include "VelkCore/Features/Library/Library/Filtering/LibraryEdit.hpp"
#include "VelkCore/Features/Library/Library/Table/SampleTable.hpp"
#include "VelkCore/Features/Music/Cues/CueCycle.hpp"
#include "VelkCore/Features/Search/Map/LibraryAnalyzer.hpp"
#include "VelkCore/State/Library/SelectionState.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Coordination/AppModel.hpp"
#include "VelkCore/Model/Editing/SampleEdit.hpp"
#include "VelkCore/Model/Records/IndexRecords.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/State/Editor/EditorState.hpp"
#include "VelkStudio/Coordination/Core/PlaybackServices.hpp"
#include "VelkStudio/Coordination/Core/PlaybackStore.hpp"
#include "VelkStudio/Coordination/TempoAndTags/TempoAndTagsCoordinator.hpp"
#include "VelkStudio/Coordination/EffectsAudition/EffectsAuditionCoordinator.hpp"

namespace velk {

namespace {

constexpr double fadeInSeconds = 0.003;
// Compared with the start position, not with the file's length: starting at 119 s or later goes
// through playRegion with an open end, starting at 118 s makes a plain request.
constexpr double longFileSeconds = 119;

}  // namespace

// Calendar time for stored dates such as lastPlayed. It can jump when the system clock is set,
// which is why the heard deadlines use uptime instead.
double AppModel::wallNow() const {
    if (now_) return now_();
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Not a pure test: on failure it also sets the error message shown to the user, so callers just
// return.
bool AppModel::fileIsReadable(const SampleRecord& record) {
    // access succeeds for a readable directory as well, hence the second condition; it is
    // evaluated only once the path is known to be reachable.
    if (::access(record.url().c_str(), R_OK) == 0 && !std::filesystem::is_directory(record.url())) return true;
    std::string sentence = record.name;
    sentence += " is not available. Put the file back or connect its drive, then Rescan.";
    setErrorMessage(std::move(sentence));
    setErrorDetail(std::nullopt);
    return false;
}

SamplePlayer::Completion AppModel::playCompletion(const SampleRecord& record) {
    // Built now and captured by value, so the completion does not depend on the record still
    // existing when playback ends.
    std::string sentence = "Cannot play ";
    sentence += record.name;
    sentence += '.';
    return [&queue = queue_, owner = weak_from_this(), sentence](std::exception_ptr failure) {
        if (!failure) return;
        queue.post([owner, sentence, failure] {
            const auto model = owner.lock();
            if (!model) return;
            try {
                // Rethrown to get at the concrete error: a std::exception is shown with its
                // details, anything else with the sentence alone.
                std::rethrow_exception(failure);
            } catch (const std::exception& error) {
                model->show(error, sentence);
            } catch (...) {
                model->showFailure(sentence);
            }
        });
    };
}

// Estimates how long the audition will last, for the heard deadline. With a trim from 1 s to 3 s
// in a 10 s file, starting at 0 gives 2 s, at 2.5 s gives 0.5 s, and at 5 s, outside the trim,
// gives the remaining 5 s. An edit that changes timing falls back to the rest of the file, and a
// start past the end gives 0, which scheduleHeard ignores.
double AppModel::soundingSeconds(const SampleRecord& record, double from, bool fullFile) const {
    const auto trim = fullFile ? std::nullopt : clampedTrim(record);
    if (trim && !trim->edit.changesTiming() && (from == 0 || (trim->start <= from && from < trim->end)))
        return trim->end - std::max(from, trim->start);
    return std::max(record.duration - from, 0.0);
}

void AppModel::playSample(const SampleRecord& record, double from, bool fullFile, bool countsAsPlay,
                          double tailSeconds) {
    if (!fileIsReadable(record)) return;
    const TempoAndTagsCoordinator::Adjustment adjusted = tempoAndTags_->adjustment(record);
    const double rate = adjusted.rate;
    const double pitchCents = adjusted.semitones * 100;
    // Settled before the effects branch below, so auditions through the effects enter the history
    // in the same way as direct ones.
    if (countsAsPlay) {
        // Moving on to another sample withdraws the pending play of the one before. For the same
        // sample scheduleHeard replaces the timer itself.
        if (const auto previous = playbackStore_->preview(); previous && *previous != record.id)
            playbackStore_->cancel(*previous);
        playbackStore_->setPreview(record.id);
        scheduleHeard(record.id, soundingSeconds(record, from, fullFile), rate);
    }
    if (usesEffects()) return effectsAudition_->auditionEffects(record, from, fullFile);
    effects_->stopPreview();

    const auto trim = clampedTrim(record);
    if (!fullFile && trim) {
        // Starting at 0 means the trimmed sound from its own beginning, not the beginning of the
        // file.
        if (from == 0) return playRegion(record, trim->start, trim->end, trim->fadeOut, std::nullopt, tailSeconds);
        // A start inside the trim keeps the whole region and passes the position as startAt: trim
        // 1 to 3 with from at 2 plays region 1 to 3 from 2. This is limited to sounds that are
        // neither reversed nor changed in speed, where a place in the file is also a place in what
        // is heard.
        if (from > 0 && trim->start <= from && from < trim->end && !trim->edit.reverse &&
            trim->edit.speedSemitones == 0)
            return playRegion(record, trim->start, trim->end, trim->fadeOut, from, tailSeconds);
        // Any other start on an edited sound plays from there with an open end, and playRegion
        // attaches the edit. A neutral edit needs none of this and falls through to the plain
        // request.
        if (!trim->edit.isNeutral()) return playRegion(record, from, std::nullopt, 0, std::nullopt, tailSeconds);
    }
    if (from >= longFileSeconds) return playRegion(record, from, std::nullopt, 0, std::nullopt, tailSeconds);

    SamplePlayerControls::Request request;
    request.sampleID = record.id;
    request.url = record.url();
    request.start = from;
    request.rate = rate;
    request.pitchCents = pitchCents;
    request.gainDB = project().matchLoudness ? LoudnessMatch::gainDB(record.loudnessDB, record.peakDB) : 0;
    request.tailSeconds = tailSeconds;
    player_->play(request, playCompletion(record));
}

void AppModel::playRegion(const SampleRecord& record, double start, std::optional<double> end, double fadeOut,
                          std::optional<double> startAt, double tailSeconds) {
    if (!fileIsReadable(record)) return;
    effects_->stopPreview();
    const auto trim = clampedTrim(record);
    SamplePlayerControls::Request request;
    request.sampleID = record.id;
    request.url = record.url();
    request.region = true;
    request.start = start;
    request.end = end;
    request.fadeIn = fadeInSeconds;
    // Never shorter than the declick length, so the fade of 0 passed for open-ended regions still
    // ends softly.
    request.fadeOut = std::max(fadeOut, SampleTrim::declick);
    request.startAt = startAt;
    // The trim supplies only the edit here; the range played is the one the caller passed.
    if (trim) request.edit = trim->edit;
    const TempoAndTagsCoordinator::Adjustment adjusted = tempoAndTags_->adjustment(record);
    request.rate = adjusted.rate;
    request.pitchCents = adjusted.semitones * 100;
    request.gainDB = project().matchLoudness ? LoudnessMatch::gainDB(record.loudnessDB, record.peakDB) : 0;
    request.tailSeconds = tailSeconds;
    player_->play(request, playCompletion(record));
}

void AppModel::togglePlayback() {
    if (!playback().playing) return startPreview();
    // Cancelled first, so a preview stopped by hand before its deadline does not count as a play.
    if (const auto previous = playbackStore_->preview()) playbackStore_->cancel(*previous);
    player_->stop(true);
    effects_->stopPreview();
}

void AppModel::placeStartMarker(double seconds) {
    const auto frame = roundedFrame(std::max(seconds, 0.0), nativeRate());
    // A second that gives no frame places no marker.
    if (frame) editorState_->setStartMarkerFrame(frame);
    // The marker above is set even with nothing selected; only the audition needs a sample.
    const auto id = selectionState_->selectedID();
    const SampleRecord* record = id ? sampleByID()[*id] : nullptr;
    if (!record) return;
    // Copied because sampleByID() gives a pointer to a shared record, while playSample changes
    // state and may show errors before it is done with the record.
    const SampleRecord copy = *record;
    playSample(copy, seconds, false, true, 0);
}

void AppModel::startPreview() {
    const auto id = selectionState_->selectedID();
    const SampleRecord* found = id ? sampleByID()[*id] : nullptr;
    if (!found) return;
    const SampleRecord record = *found;
    std::optional<double> from;
    // In loop mode each start asks the cue cycle for the next cue, limited to the trim if there is
    // one. In other modes, or when the cycle gives nothing, the start marker decides.
    if (playbackStore_->mode() == PlaybackMode::loop) {
        std::vector<double> cueSeconds;
        for (const CuePoint& cue : editorState_->cues()) cueSeconds.push_back(seconds(cue));
        std::optional<ClosedRange> range;
        if (const auto trim = selectedTrim()) range = ClosedRange{trim->start, trim->end};
        from = services_->cueCycle.next(cueSeconds, range);
        if (from) {
            // The cycle returns seconds, not a cue, so the cue is found again within the
            // tolerance, and the first match wins. Without a match the cue selection is cleared.
            std::optional<std::int64_t> picked;
            for (const CuePoint& cue : editorState_->cues())
                if (std::abs(seconds(cue) - *from) <= CueCycle::tolerance) {
                    picked = cue.id;
                    break;
                }
            editorState_->setSelectedCueID(picked);
        }
    }
    if (!from) {
        const auto marker = editorState_->startMarkerFrame();
        // The marker is kept in frames: 22050 at a native rate of 44100 starts at 0.5 s. Without a
        // marker playback starts at 0.
        from = marker ? static_cast<double>(*marker) / nativeRate() : 0;
    }
    playSample(record, *from, false, true, 0);
}

void AppModel::previewRow(std::optional<std::int64_t> row) {
    // Set before the checks, so the highlighted row follows the pointer even when hover playback
    // is off.
    setHoverRow(row);
    const auto analysis = snapshot();
    if (!hoverPlay() || !row || !analysis) return;
    // A row is a position in the snapshot's index, not a sample id, and has to be translated
    // through this list.
    const auto& ids = analysis->index.ids();
    // A map drawn from an older snapshot may report a row this one lacks.
    if (*row < 0 || *row >= static_cast<std::int64_t>(ids.size())) return;
    const SampleRecord* found = sampleByID()[ids[static_cast<std::size_t>(*row)]];
    if (!found) return;
    const std::unordered_set<std::int64_t> unavailable(unavailableRootIDs().begin(), unavailableRootIDs().end());
    // Checked quietly here, so that passing over a sample known to be missing does not raise the
    // error message of fileIsReadable.
    if (SampleAvailability::isNotFound(*found, unavailable)) return;
    const SampleRecord record = *found;
    // Does not count as a play, so hovering neither schedules a history entry nor replaces the
    // current preview.
    playSample(record, 0, false, false, 0);
}

void AppModel::registerGrab(std::int64_t id) { registerGrabs({id}); }

}  // namespace velk
