// Every audition of a library sample, previews, the start marker, grabs, the
// output volume and the project.

#include "VelkStudio/Coordination/Playback/PlaybackCoordinator.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <unistd.h>
#include <variant>

#include "VelkCore/Features/Audio/Descriptors/LoudnessMatch.hpp"
#include "VelkCore/Features/Library/List/Filtering/LibraryEdit.hpp"
#include "VelkCore/Features/Library/List/Table/SampleTable.hpp"
#include "VelkCore/Features/Music/Cues/CueCycle.hpp"
#include "VelkCore/Features/Library/Map/LibraryAnalyzer.hpp"
#include "VelkCore/State/Library/SelectionState.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkCore/Model/Editing/SampleEdit.hpp"
#include "VelkCore/Model/Records/IndexRecords.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/State/Editor/EditorState.hpp"
#include "VelkStudio/Coordination/Core/PlaybackServices.hpp"
#include "VelkStudio/Coordination/Core/PlaybackStore.hpp"
#include "VelkStudio/Coordination/Core/SequencerState.hpp"
#include "VelkStudio/Composition/Editor/EffectsControls.hpp"
#include "VelkStudio/Coordination/Playback/PlaybackHost.hpp"
#include "VelkStudio/Coordination/Core/CarriedFailure.hpp"
#include "VelkCore/Storage/Store/Areas/Samples/LibrarySamples.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/Error.hpp"
#include "VelkCore/Support/State/Preferences.hpp"

namespace velk {

namespace {

// Turns audition requests into player requests and keeps the volume, the project and the grab
// counts in step with the settings and the library. The start marker, the preview key and the
// hovered map row all end in playSample, which checks the file, does the play bookkeeping and then
// picks one road: the effect chain, playRegion for trimmed, edited or late starts, or a plain
// request. Failures come back through playCompletion on the host's queue. Project changes go
// through setProject, which cleans, stores and forwards them, and grabs are written to the store
// before the records in memory change.
constexpr double fadeInSeconds = 0.003;
// Compared with the start position, not the file's length: a start at 119 s or later goes through
// playRegion, one at 118 s may be a plain request.
constexpr double longFileSeconds = 119;
// A sample grabbed again this soon counts once.
constexpr double grabDebounceSeconds = 1;

}  // namespace

PlaybackCoordinator::PlaybackCoordinator(PlaybackHost& host, std::function<double()> now,
                                         std::function<double()> uptime)
    : host_(host), now_(std::move(now)), uptime_(std::move(uptime)) {
    // Read while the model is made: nobody observes yet.
    autoplay_.set(true);
    hoverPlay_.set(true);
    // Sets only the field. setVolume would also call the player and the effects and write the
    // value back to the settings.
    volume_.set(savedVolume(host_.preferences()));
}

float PlaybackCoordinator::savedVolume(const Preferences& preferences) {
    constexpr float fallback = 0.9f;
    const auto stored = preferences.value(volumeKey);
    if (!stored) return fallback;
    double number = 0;
    if (const auto* real = std::get_if<double>(&*stored)) {
        number = *real;
    } else if (const auto* whole = std::get_if<std::int64_t>(&*stored)) {
        // A volume stored as a whole number is accepted too, so a stored 1 reads as 1.0.
        number = static_cast<double>(*whole);
    } else {
        return fallback;
    }
    const auto volume = static_cast<float>(number);
    // Both forms are tested: 1e300 is a finite double but does not fit a float. NaN would fail
    // both comparisons below and be returned as it is.
    if (!std::isfinite(number) || !std::isfinite(volume)) return fallback;
    if (volume <= 0) return 0;
    return volume > 1 ? 1.0f : volume;
}

void PlaybackCoordinator::setVolume(float volume) {
    volume_.set(volume);
    host_.player().setVolume(volume);
    host_.effects().setVolume(volume);
    if (DrumMachineControls* drums = host_.drumMachine()) drums->setVolume(volume);
    // Stored as a double, the first type savedVolume looks for.
    host_.preferences().set(volumeKey, static_cast<double>(volume));
}

void PlaybackCoordinator::setProject(ProjectSettings project) {
    // Every road of a tempo ends here: one that is not a positive number
    // (NaN, 0, below 0) is no tempo, as loading reads it.
    if (project.bpm && !(std::isfinite(*project.bpm) && *project.bpm > 0)) project.bpm.reset();
    // Compared after the clean-up and before the move below. With no tempo set, a new tempo of 0
    // has already become none, so it is no change and the drum machine is not called.
    const bool tempoChanged = project.bpm != project_.untracked().bpm;
    project_.set(std::move(project));
    // Reads the project back from the field, so it has to follow the set above.
    saveProjectSettings();
    if (DrumMachineControls* drums = host_.drumMachine(); tempoChanged && drums)
        drums->setTempo(project_.untracked().bpm.value_or(120.0));
}

void PlaybackCoordinator::loadProjectSettings() {
    const Preferences& preferences = host_.preferences();
    ProjectSettings project;
    const double bpm = preferences.number("project.bpm").value_or(0);
    // A stored NaN fails this comparison. An infinite value passes it and is dropped in
    // setProject.
    if (bpm > 0) project.bpm = bpm;
    project.tonic = preferences.string("project.tonic");
    project.matchTempo = preferences.boolValue("project.matchTempo").value_or(false);
    project.matchKey = preferences.boolValue("project.matchKey").value_or(false);
    project.matchLoudness = preferences.boolValue("project.matchLoudness").value_or(true);
    // Takes the same road as a later change, so loading also writes the cleaned values back and
    // hands a stored tempo to the drum machine if there is one.
    setProject(std::move(project));
}

void PlaybackCoordinator::saveProjectSettings() {
    const auto& project = project_.untracked();
    Preferences& preferences = host_.preferences();
    // An unset tempo is stored as 0, which reads back as unset.
    preferences.set("project.bpm", project.bpm.value_or(0.0));
    if (project.tonic) {
        preferences.set("project.tonic", *project.tonic);
    } else {
        // Without the removal, the previous tonic would come back at the next load.
        preferences.remove("project.tonic");
    }
    preferences.set("project.matchTempo", project.matchTempo);
    preferences.set("project.matchKey", project.matchKey);
    preferences.set("project.matchLoudness", project.matchLoudness);
}

double PlaybackCoordinator::wallNow() const {
    if (now_) return now_();
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

bool PlaybackCoordinator::fileIsReadable(const SampleRecord& record) {
    // A directory can pass the access check as well, so it is ruled out separately.
    if (::access(record.url().c_str(), R_OK) == 0 && !std::filesystem::is_directory(record.url())) return true;
    std::string sentence = record.name;
    sentence += " is not available. Put the file back or connect its drive, then Rescan.";
    host_.setErrorMessage(std::move(sentence));
    // Clears the detail so that one from an earlier message does not stay beside this sentence.
    host_.setErrorDetail(std::nullopt);
    return false;
}

SamplePlayer::Completion PlaybackCoordinator::playCompletion(const SampleRecord& record) {
    // The sentence is built now and copied into the callback, so the record need not outlive this
    // call.
    std::string sentence = "Cannot play ";
    sentence += record.name;
    sentence += '.';
    return [&queue = host_.queue(), owner = host_.lifetime(), &host = host_, sentence](std::exception_ptr failure) {
        // An empty exception pointer means there is no failure to show.
        if (!failure) return;
        queue.post([owner, &host, sentence, failure] {
            // The lock keeps the model alive while the message is shown. If the model has gone,
            // the posted work ends before it touches the host.
            const auto model = owner.lock();
            if (!model) return;
            showCarriedFailure(host, failure, sentence);
        });
    };
}

double PlaybackCoordinator::soundingSeconds(const SampleRecord& record, double from, bool fullFile) const {
    const auto trim = fullFile ? std::nullopt : host_.clampedTrim(record);
    // With a trim of 2 to 5 s that keeps its timing, a start at 0 gives 5 - 2 = 3 s and a start at
    // 4 gives 1 s. A start at 6 lies outside the trim and counts to the end of the file: 4 s of a
    // 10 s file.
    if (trim && !trim->edit.changesTiming() && (from == 0 || (trim->start <= from && from < trim->end)))
        return trim->end - std::max(from, trim->start);
    return std::max(record.duration - from, 0.0);
}

void PlaybackCoordinator::playSample(const SampleRecord& record, double from, bool fullFile, bool countsAsPlay,
                          double tailSeconds) {
    // Comes before the bookkeeping, so a missing file neither replaces the current preview nor
    // starts a heard check.
    if (!fileIsReadable(record)) return;
    const PlaybackHost::Adjustment adjusted = host_.adjustment(record);
    const double rate = adjusted.rate;
    const double pitchCents = adjusted.semitones * 100;
    if (countsAsPlay) {
        // Moving to another sample cancels the pending check of the one before. Starting the same
        // sample again does not cancel here.
        if (const auto previous = host_.playbackStore().preview(); previous && *previous != record.id)
            host_.playbackStore().cancel(*previous);
        host_.playbackStore().setPreview(record.id);
        scheduleHeard(record.id, soundingSeconds(record, from, fullFile), rate);
    }
    // Placed after the bookkeeping, so an audition through the effects is counted like any other.
    if (host_.usesEffects()) return host_.auditionEffects(record, from, fullFile);
    // From here on the sound comes from the player, so a preview still running in the effects must
    // not sound along with it.
    host_.effects().stopPreview();

    const auto trim = host_.clampedTrim(record);
    if (!fullFile && trim) {
        // A start of exactly 0 means the beginning of the trim, not of the file: with a trim of 2
        // to 5 s it plays from 2.
        if (from == 0) return playRegion(record, trim->start, trim->end, trim->fadeOut, std::nullopt, tailSeconds);
        // A start inside the trim keeps the whole region and passes the position separately: 4 in
        // a trim of 2 to 5 s plays that region from 4. The end is exclusive, so 5 is outside.
        // Reversed or speed-changed trims do not take this road.
        if (from > 0 && trim->start <= from && from < trim->end && !trim->edit.reverse &&
            trim->edit.speedSemitones == 0)
            return playRegion(record, trim->start, trim->end, trim->fadeOut, from, tailSeconds);
        // The plain request below carries no edit, so a sample with one goes through playRegion,
        // here with an open end.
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
    host_.player().play(request, playCompletion(record));
}

void PlaybackCoordinator::playRegion(const SampleRecord& record, double start, std::optional<double> end, double fadeOut,
                          std::optional<double> startAt, double tailSeconds) {
    // Checked again because playRegion can also be called directly, without playSample before it.
    if (!fileIsReadable(record)) return;
    host_.effects().stopPreview();
    const auto trim = host_.clampedTrim(record);
    SamplePlayerControls::Request request;
    request.sampleID = record.id;
    request.url = record.url();
    request.region = true;
    request.start = start;
    request.end = end;
    request.fadeIn = fadeInSeconds;
    // A caller may pass 0: the fade is raised to at least the declick length, so a region does not
    // end without one.
    request.fadeOut = std::max(fadeOut, SampleTrim::declick);
    request.startAt = startAt;
    // Only the edit is taken from the trim. The bounds are those the caller gave.
    if (trim) request.edit = trim->edit;
    const PlaybackHost::Adjustment adjusted = host_.adjustment(record);
    request.rate = adjusted.rate;
    request.pitchCents = adjusted.semitones * 100;
    request.gainDB = project().matchLoudness ? LoudnessMatch::gainDB(record.loudnessDB, record.peakDB) : 0;
    request.tailSeconds = tailSeconds;
    host_.player().play(request, playCompletion(record));
}

void PlaybackCoordinator::togglePlayback() {
    if (!playback().playing) return startPreview();
    // Cancels the pending heard check of the sound being stopped.
    if (const auto previous = host_.playbackStore().preview()) host_.playbackStore().cancel(*previous);
    host_.player().stop(true);
    host_.effects().stopPreview();
}

void PlaybackCoordinator::placeStartMarker(double seconds) {
    const auto frame = host_.roundedFrame(std::max(seconds, 0.0), host_.nativeRate());
    // A second that gives no frame places no marker.
    if (frame) host_.editorState().setStartMarkerFrame(frame);
    const auto id = host_.selectedID();
    const SampleRecord* record = id ? host_.samples()[*id] : nullptr;
    if (!record) return;
    // The pointer leads into the host's samples. A copy stays valid if something playSample sets
    // off changes them.
    const SampleRecord copy = *record;
    playSample(copy, seconds, false, true, 0);
}

void PlaybackCoordinator::startPreview() {
    const auto id = host_.selectedID();
    const SampleRecord* found = id ? host_.samples()[*id] : nullptr;
    if (!found) return;
    const SampleRecord record = *found;
    std::optional<double> from;
    if (host_.playbackStore().mode() == PlaybackMode::loop) {
        std::vector<double> cueSeconds;
        for (const CuePoint& cue : host_.editorState().cues()) cueSeconds.push_back(host_.seconds(cue));
        std::optional<ClosedRange> range;
        if (const auto trim = host_.selectedTrim()) range = ClosedRange{trim->start, trim->end};
        // The cycle gets the cue positions in seconds together with the trim's range, and may
        // answer none.
        from = host_.services().cueCycle.next(cueSeconds, range);
        if (from) {
            std::optional<std::int64_t> picked;
            // The cycle answers with a time, not a cue, so the cue is found again by its distance.
            // The first one within the tolerance wins, and no match clears the selection.
            for (const CuePoint& cue : host_.editorState().cues())
                if (std::abs(host_.seconds(cue) - *from) <= CueCycle::tolerance) {
                    picked = cue.id;
                    break;
                }
            host_.editorState().setSelectedCueID(picked);
        }
    }
    if (!from) {
        const auto marker = host_.editorState().startMarkerFrame();
        // Frame 88200 at 44100 frames per second starts at 2 s. Without a marker the start is 0,
        // which playSample takes as the beginning of the trim.
        from = marker ? static_cast<double>(*marker) / host_.nativeRate() : 0;
    }
    playSample(record, *from, false, true, 0);
}

void PlaybackCoordinator::previewRow(std::optional<std::int64_t> row) {
    // Set before the checks, so the hovered row is tracked even with hover play off or no
    // snapshot.
    setHoverRow(row);
    const auto analysis = host_.snapshot();
    if (!hoverPlay() || !row || !analysis) return;
    const auto& ids = analysis->index.ids();
    // A map drawn from an older snapshot may report a row this one lacks.
    if (*row < 0 || *row >= static_cast<std::int64_t>(ids.size())) return;
    const SampleRecord* found = host_.samples()[ids[static_cast<std::size_t>(*row)]];
    if (!found) return;
    const std::unordered_set<std::int64_t> unavailable(host_.unavailableRootIDs().begin(), host_.unavailableRootIDs().end());
    // Skips a missing sample silently; playSample would show an error each time the pointer
    // crossed it.
    if (SampleAvailability::isNotFound(*found, unavailable)) return;
    const SampleRecord record = *found;
    // A hover does not count as a play, so it leaves the stored preview and its heard check alone.
    playSample(record, 0, false, false, 0);
}

void PlaybackCoordinator::registerGrab(std::int64_t id) { registerGrabs({id}); }

void PlaybackCoordinator::registerGrabs(const std::vector<std::int64_t>& ids) {
    if (ids.empty()) return;
    const double at = wallNow();
    AppServices& services = host_.services();
    services.recentDragAt = at;
    std::vector<std::int64_t> counted;
    auto& drags = services.recentDrags;
    // Only the newest drags are remembered: older ids are never looked at.
    const std::size_t from =
        ids.size() > AppServices::recentDragLimit ? ids.size() - AppServices::recentDragLimit : 0;
    for (std::size_t i = from; i < ids.size(); ++i) {
        // Erasing first moves a repeated drag to the newest end without a duplicate: 1, 2, 3
        // followed by 2 becomes 1, 3, 2.
        std::erase(drags, ids[i]);
        drags.push_back(ids[i]);
    }
    if (drags.size() > AppServices::recentDragLimit)
        drags.erase(drags.begin(), drags.end() - static_cast<std::ptrdiff_t>(AppServices::recentDragLimit));
    for (const std::int64_t id : ids) {
        const auto last = services.lastGrab.find(id);
        // Time runs from the last counted grab, since skipped ones do not renew it: of grabs at 0,
        // 0.6 and 1.2 s, the first and third count.
        if (last != services.lastGrab.end() && at - last->second < grabDebounceSeconds) continue;
        counted.push_back(id);
    }
    if (counted.empty()) return;
    for (const std::int64_t id : counted) services.lastGrab[id] = at;
    LibraryStore* store = host_.store();
    if (!store) return;
    try {
        // The store is written first. If that fails, the records in memory keep their old counts
        // and stay in line with it.
        store->samples().recordGrabs(counted, at);
    } catch (const Error& error) {
        host_.show(error, "Could not record usage.");
        return;
    }
    for (const std::int64_t id : counted) {
        host_.mutate(id, [at](SampleRecord& record) {
            record.useCount += 1;
            record.lastUsed = at;
        });
    }
    // The lists are updated once for the whole batch. The ids are moved away here, so this has to
    // stay the last use of them.
    host_.apply(LibraryEdit(std::move(counted), LibraryField::used | LibraryField::grabbed));
}

}  // namespace velk
