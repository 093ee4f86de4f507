/*
 * Gathers the sample ids used by the patterns in scope, then filters them in one pass that keeps
 * the order of first appearance.
 */
#include "VelkCore/Features/Music/Sequencing/LoadedSounds.hpp"

#include <unordered_set>

#include "VelkCore/Features/Music/Drums/DrumPattern.hpp"
#include "VelkCore/Features/Music/Melody/MelodyPattern.hpp"

namespace velk {

std::vector<std::int64_t> LoadedSounds::sampleIDs(const DrumPattern& drums, const MelodyPattern& melody, Scope scope,
                                                  const std::function<bool(std::int64_t)>& isInLibrary) {
    std::vector<std::int64_t> loaded;
    if (scope != Scope::melody)
        for (const DrumTrack& track : drums.tracks)
            if (track.sampleID != DrumTrack::unassignedSampleID) loaded.push_back(track.sampleID);
    if (scope != Scope::drums)
        for (const MelodyTrack& track : melody.tracks)
            if (track.sampleID) loaded.push_back(*track.sampleID);
    std::vector<std::int64_t> kept;
    std::unordered_set<std::int64_t> seen;
    // The set only decides whether an id is new, while the vector keeps the order: 4, 9, 4 gives
    // 4, 9. An id not in the library never enters the set.
    for (const std::int64_t id : loaded)
        if (isInLibrary(id) && seen.insert(id).second) kept.push_back(id);
    return kept;
}

}  // namespace velk
