#pragma once

#include <vector>

#include "VelkCore/Model/Records/IndexRecords.hpp"

namespace velk {

// What one pass of finding added folders again changed.
struct RootReconnection {
    // Roots whose path now points below their volume's current mount point.
    std::vector<RootRecord> moved;
    // Roots that had no volume UUID and were given one.
    std::vector<RootRecord> adoptedIdentity;

    bool changed() const noexcept { return !moved.empty() || !adoptedIdentity.empty(); }
    bool operator==(const RootReconnection&) const = default;
};

}  // namespace velk
