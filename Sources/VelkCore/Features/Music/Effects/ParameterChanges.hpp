#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "VelkCore/Features/Music/Effects/VST3Plugin.hpp"

namespace velk {

// The parameter values last handed to one effect's audio processing, so a
// block carries only the values that moved since. Kept as a flat list sorted
// by identifier: once reserved, taking values never allocates, which the live
// chain relies on between its blocks.
class ParameterChanges {
public:
    // Room for this many identifiers without allocating.
    void reserve(std::size_t count) { sent_.reserve(count); }

    // The identifiers and values of `parameters` that differ from what was
    // sent (all of them the first time), in their order; they count as sent.
    std::pair<std::vector<std::uint32_t>, std::vector<double>> take(const std::vector<VST3Parameter>& parameters);
    // One value: true when it differs from what was sent, and it counts as
    // sent then.
    bool take(std::uint32_t id, double value);

    // The value last sent under the identifier, if any.
    const double* sent(std::uint32_t id) const;
    std::size_t size() const { return sent_.size(); }

    bool operator==(const ParameterChanges&) const = default;

private:
    std::vector<std::pair<std::uint32_t, double>> sent_;
};

}  // namespace velk
