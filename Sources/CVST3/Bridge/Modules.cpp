/*
 * Loads plug-in libraries and shares each one through a process-wide cache keyed by real path.
 * Opening either adds a reference to the cached module or loads, enters and caches a new one;
 * closing the last reference removes it from the cache and tears it down. Both run under the
 * cache's lock, while the class queries read the module's factory without it.
 */
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "Bridge/VST3Bridge.hpp"

namespace VelkHost {

using namespace Steinberg;

namespace {

using ModuleEntryFunction = bool (*)(void*);
using ModuleExitFunction = bool (*)();
using FactoryFunction = IPluginFactory* (*)();

struct ModuleCache {
    std::mutex lock;
    std::unordered_map<std::string, Module*> modules;
};

ModuleCache& moduleCache() {
    static ModuleCache cache;
    return cache;
}

std::string cacheKey(const char* path) {
    char* resolved = ::realpath(path, nullptr);
    // A path that can't be resolved is its own key, so the load still gets to try it.
    if (!resolved) return path;
    std::string key(resolved);
    std::free(resolved);
    return key;
}

// A bundle folder holds its library at Contents/x86_64-linux/<name>.so; a
// path naming a file is that library.
std::string libraryPath(const char* path) {
    namespace fs = std::filesystem;
    // With an error code, a missing path counts as no directory instead of throwing, and dlopen
    // then fails on it.
    std::error_code error;
    if (!fs::is_directory(path, error)) return path;
    // Trailing slashes must go, or the stem would be empty: "/p/Foo.vst3/" becomes "/p/Foo.vst3",
    // giving "/p/Foo.vst3/Contents/x86_64-linux/Foo.so".
    std::string folder(path);
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    const fs::path bundle(folder);
    return (bundle / "Contents" / "x86_64-linux" / (bundle.stem().string() + ".so")).string();
}

// Undoes whatever part of loadModule succeeded, in reverse. The factories live in the library's
// code, so they are released before ModuleExit and dlclose.
void destroyModule(Module* module) {
    if (module->factory2) module->factory2->release();
    if (module->factory) module->factory->release();
    if (module->library) {
        if (module->entered)
            if (auto exit = reinterpret_cast<ModuleExitFunction>(::dlsym(module->library, "ModuleExit"))) exit();
        ::dlclose(module->library);
    }
    // Last, because the host context given to the factory is a member of the module.
    delete module;
}

struct ModuleDestroyer {
    void operator()(Module* module) const { destroyModule(module); }
};

// Loads, enters and asks for the factory; null on any failure.
std::unique_ptr<Module, ModuleDestroyer> loadModule(const char* path, std::string key) {
    // Owned from the start, so each early return and any exception runs destroyModule on what was
    // loaded so far.
    std::unique_ptr<Module, ModuleDestroyer> module(new Module);
    module->key = std::move(key);
    // Kept mapped after the last close: a plug-in thread that outlives its
    // module never runs in unmapped code.
    module->library = ::dlopen(libraryPath(path).c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!module->library) return nullptr;
    if (auto entry = reinterpret_cast<ModuleEntryFunction>(::dlsym(module->library, "ModuleEntry"))) {
        if (!entry(module->library)) return nullptr;
    }
    // Also set when the library exports no ModuleEntry; it stays false only when the entry
    // refused, and then ModuleExit isn't called.
    module->entered = true;
    auto factoryOf = reinterpret_cast<FactoryFunction>(::dlsym(module->library, "GetPluginFactory"));
    if (!factoryOf) return nullptr;
    module->factory = factoryOf();
    if (!module->factory) return nullptr;
    void* found = nullptr;
    if (module->factory->queryInterface(IPluginFactory2::iid, &found) == kResultOk && found)
        module->factory2 = static_cast<IPluginFactory2*>(found);
    found = nullptr;
    if (module->factory->queryInterface(IPluginFactory3::iid, &found) == kResultOk && found) {
        auto* factory3 = static_cast<IPluginFactory3*>(found);
        factory3->setHostContext(&module->host);
        factory3->release();
    }
    return module;
}

// At most `limit` bytes of a field that may lack its terminating zero.
void copyField(char* to, const char* from, std::size_t fieldSize, std::size_t limit) {
    // The destination needs limit + 1 bytes, for the zero written after the text.
    const std::size_t length = strnlen(from, std::min(fieldSize, limit));
    std::memcpy(to, from, length);
    to[length] = 0;
}

}  // namespace

Module* openModule(const char* path) {
    ModuleCache& cache = moduleCache();
    // Held through the whole load, so two threads opening one path can't both load it.
    const std::lock_guard<std::mutex> hold(cache.lock);
    std::string key = cacheKey(path);
    if (const auto found = cache.modules.find(key); found != cache.modules.end()) {
        ++found->second->references;
        return found->second;
    }
    auto module = loadModule(path, key);
    if (!module) return nullptr;
    // The module gives up its owner only after the insertion, so a throwing emplace still destroys
    // it.
    cache.modules.emplace(std::move(key), module.get());
    return module.release();
}

void closeModule(Module* module) {
    ModuleCache& cache = moduleCache();
    const std::lock_guard<std::mutex> hold(cache.lock);
    // Compares the count before the decrement: 2 returns and leaves 1, while 1 goes on to destroy.
    if (module->references-- > 1) return;
    // Must come before the destruction, which frees the key.
    cache.modules.erase(module->key);
    destroyModule(module);
}

std::int32_t classCount(Module& module) { return module.factory->countClasses(); }

std::int32_t classInfo(Module& module, std::int32_t index, char* classID, char* name, char* category,
                       char* subCategories) {
    if (!classID || !name) return 0;
    PClassInfo info{};
    if (module.factory->getClassInfo(index, &info) != kResultOk) return 0;
    if (std::string_view(info.category, strnlen(info.category, sizeof info.category)) != kVstAudioEffectClass)
        return 0;
    // Each byte becomes two hex digits plus a zero that the next byte overwrites: 16 bytes fill 32
    // characters and end at the 33rd.
    for (std::size_t i = 0; i < sizeof(TUID); ++i)
        std::snprintf(classID + 2 * i, 3, "%02X", static_cast<unsigned>(static_cast<unsigned char>(info.cid[i])));
    copyField(name, info.name, sizeof info.name, 63);
    if (category) copyField(category, info.category, sizeof info.category, 31);
    if (subCategories) {
        subCategories[0] = 0;
        PClassInfo2 extended{};
        if (module.factory2 && module.factory2->getClassInfo2(index, &extended) == kResultOk)
            copyField(subCategories, extended.subCategories, sizeof extended.subCategories, 1023);
    }
    return 1;
}

}  // namespace VelkHost
