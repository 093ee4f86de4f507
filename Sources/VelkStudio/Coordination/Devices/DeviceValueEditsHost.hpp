#pragma once

#include <cstdint>

#include "VelkStudio/Coordination/Core/ModelHost.hpp"

namespace velk {

class DevicesState;
struct LibraryEdit;

// What the per-sample device setting edits need of the application model;
// its adaptor is DeviceValueEditsLink.cpp.
class DeviceValueEditsHost : public ModelHost {
public:
    virtual DevicesState& devices() = 0;
    // The record lies on a connected drive (a drive row).
    virtual bool isDriveRow(std::int64_t id) const = 0;
    // What a record edit forces on the visible list, counts and order.
    virtual void apply(const LibraryEdit& edit) = 0;
};

}  // namespace velk
