#pragma once

#include <cstddef>
#include <unordered_map>

#include "VelkStudio/Composition/InterfaceValues.hpp"
#include "VelkStudio/Composition/Values/ModelValues.hpp"

namespace velk {

// Where each drop zone's view sits in the window, as the views report it.
struct DropZoneHash {
    std::size_t operator()(const DropZone& zone) const { return zone.hashValue(); }
};
using DropZoneFrames = std::unordered_map<DropZone, ScreenRect, DropZoneHash>;

}  // namespace velk
