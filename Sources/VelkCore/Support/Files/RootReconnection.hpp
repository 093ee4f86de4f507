#pragma once

#include <vector>

#include "VelkCore/Model/Records/IndexRecords.hpp"

namespace velk {

// What one pass of finding roots again through their volume identity changed.
struct RootReconnection {
    std::vector<RootRecord> moved;            // new path, unchanged identity
    std::vector<RootRecord> adoptedIdentity;  // unchanged path, new volume UUID and relative path

    bool changed() const { return !moved.empty() || !adoptedIdentity.empty(); }
    bool operator==(const RootReconnection&) const = default;
};

}  // namespace velk
