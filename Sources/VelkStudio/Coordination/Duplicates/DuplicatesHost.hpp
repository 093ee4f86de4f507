#pragma once

#include <cstdint>
#include <memory>
#include <set>

#include "VelkStudio/Coordination/Core/ModelHost.hpp"

namespace velk {

// What the duplicate search needs of the rest of the application model.
class DuplicatesHost : public ModelHost {
public:
    // The added folders that cannot be reached now; their samples are left out.
    virtual const std::set<std::int64_t>& unavailableRootIDs() const = 0;
};

}  // namespace velk
