#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace velk::SpokenDescriptions {

// The sound map read aloud: how many dots show in how many groups, and the
// focused sample with its group.
std::string soundMap(std::int64_t shown, std::int64_t total, std::int64_t groups,
                     const std::optional<std::string>& selected, const std::optional<std::string>& group);

// A piano-roll note read aloud: its name, bar and step (both counted from 1)
// and its length, e.g. "D4, bar 2, step 2, 2 steps long". Start and length
// are in steps; steps per bar below 1 count as 1.
std::string melodyNote(int pitch, double start, double length, int stepsPerBar);

}  // namespace velk::SpokenDescriptions
