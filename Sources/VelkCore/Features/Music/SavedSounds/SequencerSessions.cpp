/*
 * Edits the open sequencer sessions: applying a groove, swapping the pattern and reconciling with
 * the library. Reconciling collects the sample ids in use, lets SavedSoundPruning::match decide
 * which are gone, and then takes those out of the pattern.
 */
#include "VelkCore/Features/Music/SavedSounds/SequencerSessions.hpp"

#include <vector>

namespace velk {

double DrumSession::apply(const DrumPreset& groove) {
    document.presetID = groove.id;
    document.pattern.apply(groove);
    return groove.bpm;
}

// Fields are filled by position, so this list must follow their order in the struct.
DrumSession DrumSession::withPattern(DrumPattern pattern) const {
    return DrumSession{DrumDocument{std::move(pattern), document.presetID}, isOpen, reconciled};
}

MelodySession MelodySession::withPattern(MelodyPattern pattern) const {
    return MelodySession{MelodyDocument{std::move(pattern)}, isOpen, reconciled, selectedTrack};
}

SavedSoundReconciliation DrumSession::reconcile(const InLibraryTest& inLibrary, const OfflineTest& offline) {
    std::vector<std::int64_t> ids;
    ids.reserve(document.pattern.tracks.size());
    // Unassigned tracks are included; match is told which id marks them.
    for (const DrumTrack& track : document.pattern.tracks) ids.push_back(track.sampleID);
    SavedSoundReconciliation result =
        SavedSoundPruning::match(ids, inLibrary, offline, DrumTrack::unassignedSampleID);
    // Every track with a removed id goes: ids 5, 7, 5 with 5 removed leave only the track playing
    // 7.
    if (!result.removed.empty())
        std::erase_if(document.pattern.tracks,
                      [&](const DrumTrack& track) { return result.removed.contains(track.sampleID); });
    reconciled = true;
    return result;
}

SavedSoundReconciliation MelodySession::reconcile(const InLibraryTest& inLibrary, const OfflineTest& offline) {
    std::vector<std::int64_t> ids;
    // Tracks without a sound add no id, so match needs no marker for them.
    for (const MelodyTrack& track : document.pattern.tracks)
        if (track.sampleID) ids.push_back(*track.sampleID);
    SavedSoundReconciliation result = SavedSoundPruning::match(ids, inLibrary, offline, std::nullopt);
    if (!result.removed.empty())
        document.pattern = document.pattern.keepingSounds(
            [&](std::int64_t id) { return !result.removed.contains(id); });
    reconciled = true;
    return result;
}

}  // namespace velk
