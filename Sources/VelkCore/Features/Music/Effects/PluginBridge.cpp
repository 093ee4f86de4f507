#include "VelkCore/Features/Music/Effects/PluginBridge.hpp"

#include <atomic>

namespace velk {

namespace {

// Where no bridge is installed nothing opens, so no other call ever gets a
// handle; the rest answer as the bridge does for a null handle.
const PluginBridge absentPluginBridge{
        [](const char*) -> velk_vst3_module* { return nullptr; },
        [](velk_vst3_module*) {},
        [](velk_vst3_module*) -> std::int32_t { return 0; },
        [](velk_vst3_module*, std::int32_t, char*, char*, char*, char*) -> std::int32_t { return 0; },
        [](velk_vst3_module*, const char*) -> velk_vst3_effect* { return nullptr; },
        [](velk_vst3_effect*) {},
        [](velk_vst3_effect*) -> std::int32_t { return 0; },
        [](velk_vst3_effect*, std::int32_t, std::uint32_t*, std::uint16_t*, double*, std::int32_t*) -> std::int32_t {
            // The outputs stay unwritten; the 0 alone tells the caller to ignore them.
            return 0;
        },
        [](velk_vst3_effect*, std::uint32_t, double) -> std::int32_t { return 0; },
        [](velk_vst3_effect*, std::int32_t, std::uint8_t**, std::size_t*) -> std::int32_t { return 0; },
        [](velk_vst3_effect*, std::int32_t, const std::uint8_t*, std::size_t) -> std::int32_t { return 0; },
        [](std::uint8_t*) {},
        [](velk_vst3_effect*, double) -> std::int32_t { return 0; },
        [](velk_vst3_effect*, double) -> std::int32_t { return 0; },
        [](velk_vst3_effect*) -> std::uint32_t { return 0; },
        [](velk_vst3_effect*) -> std::uint32_t { return 0; },
        [](velk_vst3_effect*, float*, float*, std::int32_t, const std::uint32_t*, const double*,
           std::int32_t) -> std::int32_t { return 0; },
        [](velk_vst3_effect*) -> velk_vst3_editor* { return nullptr; },
        [](velk_vst3_editor*) {},
        [](velk_vst3_editor*, unsigned long, velk_vst3_editor_resized, void*, std::int32_t*,
           std::int32_t*) -> std::int32_t { return 0; },
        [](velk_vst3_editor*) -> std::int32_t { return 0; },
        [](velk_vst3_editor*, std::int32_t*, std::int32_t*) -> std::int32_t { return 0; },
        [](std::int32_t) -> std::int16_t { return 0; },
        [](velk_vst3_editor*, std::uint16_t, std::int16_t, std::int16_t, std::int32_t) -> std::int32_t { return 0; },
        [](velk_vst3_editor*, std::int32_t) {},
        [](const velk_vst3_main_loop*) {},
};

std::atomic<const PluginBridge*> installedPluginBridge{nullptr};

}  // namespace

const PluginBridge& PluginBridge::current() {
    // The acquire pairs with the release in install(), so a thread that sees the pointer also sees
    // the function pointers filled in before it was stored.
    const PluginBridge* table = installedPluginBridge.load(std::memory_order_acquire);
    return table ? *table : absentPluginBridge;
}

// Only the pointer is kept. Callers fetch the table anew for later calls, so replacing it while
// handles are open would pass them to functions of a different table.
void PluginBridge::install(const PluginBridge* table) { installedPluginBridge.store(table, std::memory_order_release); }

}  // namespace velk
