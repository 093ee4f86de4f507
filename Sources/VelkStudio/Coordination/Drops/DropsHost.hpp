#pragma once

#include <memory>

#include "VelkStudio/Coordination/Core/ModelHost.hpp"

namespace velk {

class AppModel;
class DevicesState;

// What drops on the window and sends from a drive browser need of the
// application model. The model implements it; tests may give a double.
class DropsHost : public ModelHost {
public:
    // The connected drives and the send-to-device session.
    virtual DevicesState& devices() = 0;
};

// The application model's side (DropsLink.cpp).
std::unique_ptr<DropsHost> makeDropsHost(AppModel& model);

}  // namespace velk
