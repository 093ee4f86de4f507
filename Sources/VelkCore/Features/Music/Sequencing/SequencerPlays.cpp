#include "VelkCore/Features/Music/Sequencing/SequencerPlays.hpp"

#include <algorithm>

namespace velk {

std::set<std::int64_t> SequencerPlays::audibleSampleIDs(const DrumPattern& drums, const MelodyPattern& melody) {
    const bool soloed = std::any_of(drums.tracks.begin(), drums.tracks.end(), [](const DrumTrack& t) { return t.solo; }) ||
                        std::any_of(melody.tracks.begin(), melody.tracks.end(),
                                    [](const MelodyTrack& t) { return t.solo; });
    std::set<std::int64_t> audible;
    for (const DrumTrack& track : drums.tracks) {
        if (track.sampleID == DrumTrack::unassignedSampleID || track.muted || (soloed && !track.solo)) continue;
        if (track.anyHit()) audible.insert(track.sampleID);
    }
    for (const MelodyTrack& track : melody.tracks) {
        if (!track.sampleID || *track.sampleID == 0 || track.muted || (soloed && !track.solo)) continue;
        if (!track.notes.empty()) audible.insert(*track.sampleID);
    }
    return audible;
}

std::set<std::int64_t> SequencerPlayLedger::update(const std::set<std::int64_t>& audible) {
    std::set<std::int64_t> fresh;
    std::set_difference(audible.begin(), audible.end(), audible_.begin(), audible_.end(),
                        std::inserter(fresh, fresh.end()));
    audible_ = audible;
    return fresh;
}

}  // namespace velk
