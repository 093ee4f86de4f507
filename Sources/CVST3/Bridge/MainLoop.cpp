/*
 * Publishes the installed loop through one atomic pointer: the release store pairs with the
 * acquire load, so readers see a filled-in struct.
 */
#include "Bridge/MainLoop.hpp"

#include <atomic>

namespace VelkHost {

namespace {
std::atomic<const velk_vst3_main_loop*> installedMainLoop{nullptr};
}  // namespace

const velk_vst3_main_loop* mainLoop() { return installedMainLoop.load(std::memory_order_acquire); }

}  // namespace VelkHost

extern "C" void velk_vst3_main_loop_install(const velk_vst3_main_loop* loop) {
    VelkHost::installedMainLoop.store(loop, std::memory_order_release);
}
