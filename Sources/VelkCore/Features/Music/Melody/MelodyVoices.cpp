/*
 * Gives each melody track its own block of group nodes: setMix() sets the volume of the whole
 * block, so it holds for whichever voice schedule() takes next.
 */
#include "VelkCore/Features/Music/Melody/MelodyVoices.hpp"

#include "VelkCore/Features/Audio/Decoding/AudioFile.hpp"
#include "VelkCore/Features/Music/Melody/MelodyPattern.hpp"
#include "VelkCore/Features/Music/Playback/NodeGroup.hpp"

namespace velk {

MelodyVoices::MelodyVoices(NodeGroup& group, int firstNode) : group_(group), first_(firstNode) {}

void MelodyVoices::setMix(const MelodyPattern& melody) {
    for (int t = 0; t < tracks; ++t) {
        float volume = 0;
        if (std::size_t(t) < melody.tracks.size() && !melody.tracks[std::size_t(t)].muted)
            volume = melody.tracks[std::size_t(t)].volume;
        for (int v = 0; v < voicesPerTrack; ++v) group_.setNodeVolume(node(t, v), volume);
    }
}

void MelodyVoices::schedule(std::shared_ptr<const AudioPCMBuffer> buffer, int track, std::optional<std::int64_t> at) {
    if (track < 0 || track >= tracks) return;
    // The voice runs 0, 1, 2, 3, then 0 again. With first_ at 0, voice 1 of track 2 is node 9.
    const int voice = next_[std::size_t(track)];
    next_[std::size_t(track)] = (voice + 1) % voicesPerTrack;
    (void)group_.schedule(node(track, voice), std::move(buffer), at.value_or(0));
}

}  // namespace velk
