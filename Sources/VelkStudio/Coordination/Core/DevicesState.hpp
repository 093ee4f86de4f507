#pragma once

// The devices state is a core state object now, beside the library's; the
// coordination layer keeps reaching it through this header.
#include "VelkCore/State/Devices/DevicesState.hpp"
