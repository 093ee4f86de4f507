#pragma once

#include <string>
#include <vector>

namespace velk {

// The devices and drives the File menu offers.
struct DeviceMenuFacts {
    struct Named {
        std::string id, name;
    };
    std::vector<Named> connectedProfiles;  // name: the short name
    std::vector<Named> otherDrives;
    std::vector<Named> setUpProfiles;
};

}  // namespace velk
