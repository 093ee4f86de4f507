// A CLAP module with one fault in its entry or factory (VELK_TEST_CLAP_FAULT_*),
// built once per fault. Its init and deinit are logged where it has them.
#include <cstring>
#include <string>

#include "TestPluginLog.hpp"
#include "clap/clap_abi.h"

namespace {

// The log is started before the first call is written to it. A null path is logged as "null",
// since a std::string cannot be built from a null pointer.
[[maybe_unused]] bool faultyInit(const char* path) {
    velktest::startCallLog();
    velktest::logCall(std::string("module.init(") + (path ? path : "null") + ")");
#ifdef VELK_TEST_CLAP_FAULT_INIT_FALSE
    return false;
#else
    return true;
#endif
}

[[maybe_unused]] void faultyDeinit() { velktest::logCall("module.deinit"); }

// A count of 0 and a null descriptor for every index agree, so the factory lists no plug-ins.
[[maybe_unused]] std::uint32_t faultyCount(const clap_plugin_factory_t*) { return 0; }
[[maybe_unused]] const clap_plugin_descriptor_t* faultyDescriptor(const clap_plugin_factory_t*, std::uint32_t) { return nullptr; }

// Lacks create_plugin.
[[maybe_unused]] constexpr clap_plugin_factory_t uncreatingFactory{faultyCount, faultyDescriptor, nullptr};

// Asked for CLAP_PLUGIN_FACTORY_ID, the NO_CREATE build answers with its factory. A null id is
// caught before strcmp could read it.
[[maybe_unused]] const void* faultyFactory(const char* id) {
#if defined(VELK_TEST_CLAP_FAULT_NO_CREATE)
    return id && std::strcmp(id, CLAP_PLUGIN_FACTORY_ID) == 0 ? &uncreatingFactory : nullptr;
#else
    (void)id;
    (void)uncreatingFactory;
    return nullptr;
#endif
}

#if defined(VELK_TEST_CLAP_FAULT_MAJOR_ZERO)
// CLAP counts versions from major 1 on as compatible, so 0.9.0 is not.
[[maybe_unused]] constexpr clap_version_t faultyVersion{0, 9, 0};
#else
[[maybe_unused]] constexpr clap_version_t faultyVersion{CLAP_VERSION_MAJOR, CLAP_VERSION_MINOR, CLAP_VERSION_REVISION};
#endif

#if defined(VELK_TEST_CLAP_FAULT_NO_INIT)
// The type deduced is std::nullptr_t here and a function pointer below; either initialises the
// entry's init member.
[[maybe_unused]] constexpr auto faultyInitEntry = nullptr;
#else
[[maybe_unused]] constexpr auto faultyInitEntry = faultyInit;
#endif

}  // namespace

#ifndef VELK_TEST_CLAP_FAULT_NO_ENTRY
// A const variable has internal linkage by default; this one-line extern "C" form makes it
// external.
extern "C" __attribute__((visibility("default"))) const clap_plugin_entry_t clap_entry{
        faultyVersion, faultyInitEntry, faultyDeinit, faultyFactory};
#else
// Exports something, only not the entry.
extern "C" __attribute__((visibility("default"))) const clap_version_t clap_version_only = faultyVersion;
#endif
