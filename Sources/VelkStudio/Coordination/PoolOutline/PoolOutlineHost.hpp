#pragma once

#include <cstdint>

#include "VelkStudio/Coordination/Core/ModelHost.hpp"

namespace velk {

class CardEditsCoordinator;
class DevicesCoordinator;
class DevicesState;
class DeviceSendsCoordinator;

// What the pool outline needs of the application model; its adaptor is
// PoolOutlineLink.cpp.
class PoolOutlineHost : public ModelHost {
public:
    virtual DevicesState& devices() = 0;
    // Drive lookups by id and by a record's root path.
    virtual DevicesCoordinator& drives() = 0;
    // Trashing Pool entries goes through the card edits' change routine.
    virtual CardEditsCoordinator& cardEdits() = 0;
    // Opens the send sheet for "Send Samples Here…".
    virtual DeviceSendsCoordinator& deviceSends() = 0;
    // The record is a file on a connected card.
    virtual bool isDriveSample(std::int64_t id) const = 0;
};

}  // namespace velk
