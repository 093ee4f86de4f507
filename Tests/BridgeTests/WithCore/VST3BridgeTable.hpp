#pragma once

// The core's plug-in bridge table filled with the bridge's own functions: the
// very table the plug-in host process installs.

#include "HostBridgeTable.hpp"
#include "VelkCore/Features/Music/Effects/PluginBridge.hpp"

namespace bridgetest {

inline const velk::PluginBridge& vst3BridgeTable() { return velkhost::bridgeTable(); }

}  // namespace bridgetest
