#pragma once

#include <cstdint>
#include <set>

#include "VelkCore/Features/Music/Drums/DrumPattern.hpp"
#include "VelkCore/Features/Music/Melody/MelodyPattern.hpp"

namespace velk {

// Which library sounds the sequencer makes audible: assigned, not muted,
// soloed or nothing soloed (one solo switch for drums and melody), and with
// at least one step on or one note.
namespace SequencerPlays {
std::set<std::int64_t> audibleSampleIDs(const DrumPattern& drums, const MelodyPattern& melody);
}

// The audible set while the sequencer runs, so each sound counts as played
// once per run.
class SequencerPlayLedger {
public:
    // Stores the new set; returns the sounds not in the previous one.
    std::set<std::int64_t> update(const std::set<std::int64_t>& audible);
    // Forgets the set, so the next run counts every sound again.
    void stop() { audible_.clear(); }
    const std::set<std::int64_t>& audibleSampleIDs() const { return audible_; }

    bool operator==(const SequencerPlayLedger&) const = default;

private:
    std::set<std::int64_t> audible_;
};

}  // namespace velk
