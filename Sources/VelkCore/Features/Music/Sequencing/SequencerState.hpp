#pragma once

#include <optional>
#include <string>

#include "VelkCore/Features/Music/Drums/DrumPattern.hpp"
#include "VelkCore/Features/Music/Melody/MelodyPattern.hpp"
#include "VelkCore/Features/Music/Sequencing/SharedValue.hpp"

namespace velk {

// Everything a sequencer edit can change. The patterns are shared with the
// state they were taken from: a snapshot costs two pointers however long
// the patterns are, and equal snapshots compare without reading them.
struct SequencerState {
    SharedValue<DrumPattern> drums;
    SharedValue<MelodyPattern> melody;
    std::optional<std::string> grooveID;
    std::optional<double> tempo;  // beats per minute; none when not carried

    bool operator==(const SequencerState&) const = default;
};

}  // namespace velk
