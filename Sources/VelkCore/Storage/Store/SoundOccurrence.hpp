#pragma once

#include <string>
#include <vector>

#include "VelkCore/Model/Records/IndexRecords.hpp"
#include "VelkCore/Storage/Store/SoundTags.hpp"

namespace velk {

// One named sound heard in one recording: where the detector heard it (merged,
// the user's rejections cut out) and every moment to show, the user's own
// tags of that sound included.
struct SoundOccurrence {
    std::string name;
    std::vector<TimeSpan> spans;
    std::vector<SoundStamp> stamps;

    // Seconds covered by the union of the stamps' spans.
    double total() const;

    bool operator==(const SoundOccurrence&) const = default;
};

}  // namespace velk
