#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

namespace velk {

struct AudioPCMBuffer;
struct MelodyPattern;
class NodeGroup;

// Plays melody notes on four voices a track, sixteen nodes of a group:
// track t uses nodes 4t … 4t+3 from the first one given. Each track takes
// its voices round robin, so a fifth overlapping note takes the voice of
// the note four before it and cuts it at its own start. Used from the
// group's producing thread only.
class MelodyVoices {
public:
    static constexpr int tracks = 4;
    static constexpr int voicesPerTrack = 4;
    static constexpr int voiceCount = tracks * voicesPerTrack;

    // `group` holds at least firstNode + 16 nodes.
    explicit MelodyVoices(NodeGroup& group, int firstNode = 0);

    // Each track's voices at its volume, silent when the melody has no such
    // track or it is muted.
    void setMix(const MelodyPattern& melody);
    // Plays the buffer on the track's next voice from output frame `at`
    // (the next rendered frame when absent or passed). A track outside
    // 0 … 3 plays nothing.
    void schedule(std::shared_ptr<const AudioPCMBuffer> buffer, int track, std::optional<std::int64_t> at = {});

    // The group node of a track's voice.
    int node(int track, int voice) const { return first_ + track * voicesPerTrack + voice; }

private:
    NodeGroup& group_;
    int first_;
    std::array<int, tracks> next_{};
};

}  // namespace velk
