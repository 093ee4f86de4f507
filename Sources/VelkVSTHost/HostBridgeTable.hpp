#pragma once

namespace velk {
struct PluginBridge;
}

namespace velkhost {

// The core's plug-in bridge table filled with the bridge's own functions.
// The host process installs it before any job; tests that drive the bridge
// through the core use the same table.
const velk::PluginBridge& bridgeTable();

}  // namespace velkhost
