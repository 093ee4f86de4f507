#pragma once

// The tests' way to the test plug-in modules, VST3 and CLAP, and their call logs.

#include <dlfcn.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "VelkTestClapPlugins.hpp"
#include "VelkTestPlugins.hpp"
#include "velk_vst3.h"

namespace bridgetest {

inline std::string bundlePath(const std::string& name) { return std::string(VELK_TEST_PLUGINS_DIR) + "/" + name + ".vst3"; }

inline std::string libraryPath(const std::string& name) {
    return bundlePath(name) + "/Contents/x86_64-linux/" + name + ".so";
}

// The calls the test module at `library` logged since the last read, without
// their threads ("Gain.component.initialize"). The module must have been loaded.
inline std::vector<std::string> callsOfLibrary(const std::string& library, std::vector<std::string>* threads = nullptr) {
    void* handle = ::dlopen(library.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!handle) return {};
    auto log = reinterpret_cast<std::size_t (*)(char*, std::size_t)>(::dlsym(handle, "velkTestLog"));
    std::string text(log(nullptr, 0), '\0');
    text.resize(log(text.data(), text.size() + 1));
    ::dlclose(handle);
    std::vector<std::string> calls;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        const std::string line = text.substr(start, end - start);
        const std::size_t bar = line.find('|');
        calls.push_back(line.substr(bar + 1));
        if (threads) threads->push_back(line.substr(0, bar));
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return calls;
}

// The calls of a VST3 test module.
inline std::vector<std::string> pluginCalls(const std::string& name = "VelkTestEffects",
                                            std::vector<std::string>* threads = nullptr) {
    return callsOfLibrary(libraryPath(name), threads);
}

// A CLAP test module: one file beside the VST3 bundles.
inline std::string clapPath(const std::string& name) { return std::string(VELK_TEST_PLUGINS_DIR) + "/" + name + ".clap"; }

inline std::vector<std::string> clapCalls(const std::string& name = "VelkTestEffects",
                                          std::vector<std::string>* threads = nullptr) {
    return callsOfLibrary(clapPath(name), threads);
}

// Makes the live instances of a CLAP test plug-in act (VelkTestClapPlugins.hpp).
inline int clapPoke(const char* plugin, const char* action) {
    void* handle = ::dlopen(clapPath("VelkTestEffects").c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!handle) return 0;
    auto poke = reinterpret_cast<int (*)(const char*, const char*)>(::dlsym(handle, "velkTestClapPoke"));
    const int found = poke(plugin, action);
    ::dlclose(handle);
    return found;
}

// The calls that start with `prefix`.
inline std::vector<std::string> callsStarting(const std::vector<std::string>& calls, const std::string& prefix) {
    std::vector<std::string> found;
    std::copy_if(calls.begin(), calls.end(), std::back_inserter(found),
                 [&](const std::string& call) { return call.rfind(prefix, 0) == 0; });
    return found;
}

inline int countOf(const std::vector<std::string>& calls, const std::string& call) {
    return static_cast<int>(std::count(calls.begin(), calls.end(), call));
}

struct ModuleCloser {
    void operator()(velk_vst3_module* module) const { velk_vst3_module_close(module); }
};
struct EffectDestroyer {
    void operator()(velk_vst3_effect* effect) const { velk_vst3_effect_destroy(effect); }
};
using ModuleHandle = std::unique_ptr<velk_vst3_module, ModuleCloser>;
using EffectHandle = std::unique_ptr<velk_vst3_effect, EffectDestroyer>;

// The test module, open for one test.
inline ModuleHandle openEffects() { return ModuleHandle(velk_vst3_module_open(bundlePath("VelkTestEffects").c_str())); }

inline EffectHandle createEffect(velk_vst3_module* module, velktest::TestClass which) {
    return EffectHandle(velk_vst3_effect_create(module, velktest::classID(which).c_str()));
}

inline ModuleHandle openClapEffects() { return ModuleHandle(velk_vst3_module_open(clapPath("VelkTestEffects").c_str())); }

inline EffectHandle createClapEffect(velk_vst3_module* module, const char* id) {
    return EffectHandle(velk_vst3_effect_create(module, id));
}

}  // namespace bridgetest
