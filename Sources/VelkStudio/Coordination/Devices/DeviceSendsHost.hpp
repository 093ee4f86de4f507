#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "VelkStudio/Coordination/Core/ModelHost.hpp"

namespace velk {

class CollectionsState;
class DevicesCoordinator;
class DevicesState;
struct SampleTrim;

// What opening and running sends and drive jobs need of the application
// model; its adaptor is DeviceSendsLink.cpp.
class DeviceSendsHost : public ModelHost {
public:
    virtual DevicesState& devices() = 0;
    // Drive refreshes, lookups and every drive's one write turn.
    virtual DevicesCoordinator& drives() = 0;
    virtual const CollectionsState& collections() = 0;
    // The trim the editor keeps for a sample; none when it keeps none.
    virtual std::optional<SampleTrim> storedTrim(std::int64_t sampleID) = 0;
    // The player drops what it decoded of the files below `path`.
    virtual void forgetCachedFiles(const std::string& path) = 0;
};

}  // namespace velk
