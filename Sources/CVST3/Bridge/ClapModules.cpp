// CLAP modules: the cache of loaded .clap files and their plug-in classes.
#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "Bridge/ClapBridge.hpp"
#include "Bridge/ClapRecords.hpp"

namespace clapbridge {

namespace {

// The lock guards the map and every module's reference count. The map's pointers own nothing: a
// module lives until moduleClose drops its last reference.
struct ClapModuleCache {
    std::mutex lock;
    std::unordered_map<std::string, Module*> modules;
};

ClapModuleCache& clapModuleCache() {
    static ClapModuleCache cache;
    return cache;
}

// The handle is the Module's own address under another type, as moduleOpen returned it.
Module& clapModule(velk_vst3_module* module) { return *reinterpret_cast<Module*>(module); }

// The file a path names: a .clap is one file, so trailing "/" are dropped.
std::string clapFilePath(const char* path) {
    // "/a/b.clap//" becomes "/a/b.clap"; the size test keeps a lone "/" from becoming empty.
    std::string file(path);
    while (file.size() > 1 && file.back() == '/') file.pop_back();
    return file;
}

// Resolving links and relative parts gives two spellings of one file the same key, so they share
// one module. A path that can't be resolved serves as its own key. realpath allocates its result
// here, hence the free.
std::string clapCacheKey(const std::string& file) {
    char* resolved = ::realpath(file.c_str(), nullptr);
    if (!resolved) return file;
    std::string key(resolved);
    std::free(resolved);
    return key;
}

// Also takes half-loaded modules, so each step checks what was reached: deinit runs only after a
// successful init, and before dlclose, as it is code inside the library.
void destroyClapModule(Module* module) {
    if (module->initialised && module->entry->deinit) module->entry->deinit();
    if (module->library) ::dlclose(module->library);
    delete module;
}

// Lets each early return in loadClapModule undo what was done so far.
struct ClapModuleDestroyer {
    void operator()(Module* module) const { destroyClapModule(module); }
};

std::unique_ptr<Module, ClapModuleDestroyer> loadClapModule(const std::string& file, std::string key) {
    std::unique_ptr<Module, ClapModuleDestroyer> module(new Module);
    module->key = std::move(key);
    // Kept mapped after the last close, as the VST3 side does: a plug-in
    // thread that outlives its module never runs in unmapped code.
    module->library = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!module->library) return nullptr;
    module->entry = static_cast<const clap_plugin_entry_t*>(::dlsym(module->library, "clap_entry"));
    const clap_plugin_entry_t* entry = module->entry;
    if (!entry || entry->clap_version.major == 0 || !entry->init) return nullptr;
    // The plug-in is given the resolved path, not the caller's spelling.
    if (!entry->init(module->key.c_str())) return nullptr;
    // Set before the factory is looked at, so a module that initialises but has no usable factory
    // still gets its deinit.
    module->initialised = true;
    module->factory =
            entry->get_factory ? static_cast<const clap_plugin_factory_t*>(entry->get_factory(CLAP_PLUGIN_FACTORY_ID))
                               : nullptr;
    const clap_plugin_factory_t* factory = module->factory;
    // Checked once here because classCount and classInfo call through the factory without testing
    // it again.
    if (!factory || !factory->get_plugin_count || !factory->get_plugin_descriptor || !factory->create_plugin)
        return nullptr;
    return module;
}

// The target needs limit + 1 bytes, the last for the closing zero. Longer text is cut by bytes,
// which can split a multi-byte character.
void copyClapText(char* to, std::string_view from, std::size_t limit) {
    const std::size_t length = std::min(from.size(), limit);
    std::memcpy(to, from.data(), length);
    to[length] = 0;
}

}  // namespace

velk_vst3_module* moduleOpen(const char* path) {
    if (!path) return nullptr;
    ClapModuleCache& cache = clapModuleCache();
    // Held through the whole load, so two threads opening the same file can't both load it: the
    // second waits and then finds the first one's module.
    const std::lock_guard<std::mutex> hold(cache.lock);
    const std::string file = clapFilePath(path);
    std::string key = clapCacheKey(file);
    if (const auto found = cache.modules.find(key); found != cache.modules.end()) {
        ++found->second->references;
        return reinterpret_cast<velk_vst3_module*>(found->second);
    }
    auto module = loadClapModule(file, key);
    if (!module) return nullptr;
    // The map entry is made while the unique_ptr still owns the module, so a throwing emplace
    // destroys it instead of leaking it. The new module already counts one reference.
    cache.modules.emplace(std::move(key), module.get());
    return reinterpret_cast<velk_vst3_module*>(module.release());
}

void moduleClose(velk_vst3_module* handle) {
    ClapModuleCache& cache = clapModuleCache();
    const std::lock_guard<std::mutex> hold(cache.lock);
    Module* module = &clapModule(handle);
    // Compares the count from before the decrement: 2 becomes 1 and the module stays, 1 becomes 0
    // and it goes.
    if (module->references-- > 1) return;
    // Erased before the module is destroyed, because the key is read from the module itself.
    cache.modules.erase(module->key);
    destroyClapModule(module);
}

std::size_t cachedModuleCount() {
    ClapModuleCache& cache = clapModuleCache();
    const std::lock_guard<std::mutex> hold(cache.lock);
    return cache.modules.size();
}

std::int32_t classCount(velk_vst3_module* handle) {
    const Module& module = clapModule(handle);
    return static_cast<std::int32_t>(module.factory->get_plugin_count(module.factory));
}

// Returns 1 when filled in and 0 when there is no usable class. The caller's buffers need 257
// bytes for classID, 64 for name and 1024 for subCategories; the last two texts are cut to fit.
std::int32_t classInfo(velk_vst3_module* handle, std::int32_t index, char* classID, char* name, char* category,
                       char* subCategories) {
    if (index < 0 || !classID || !name) return 0;
    const Module& module = clapModule(handle);
    const clap_plugin_descriptor_t* descriptor =
            module.factory->get_plugin_descriptor(module.factory, static_cast<std::uint32_t>(index));
    if (!descriptor || !descriptor->id) return 0;
    // An id of 256 bytes passes and a longer one is refused, not cut, since a shortened id would
    // no longer name the class. The bound also stops the scan of an overlong string.
    const std::size_t idLength = strnlen(descriptor->id, 257);
    if (idLength == 0 || idLength >= 257) return 0;
    copyClapText(classID, {descriptor->id, idLength}, 256);
    const std::string_view title = descriptor->name && *descriptor->name ? descriptor->name : descriptor->id;
    copyClapText(name, title, 63);
    // CLAP descriptors carry no category; every class is a processing one.
    if (category) category[0] = 0;
    if (subCategories) {
        std::string features;
        // The feature list ends with a null pointer and may be missing altogether. "instrument"
        // and "stereo" become "instrument|stereo".
        for (const char* const* feature = descriptor->features; feature && *feature; ++feature) {
            if (!features.empty()) features += '|';
            features += *feature;
        }
        copyClapText(subCategories, features, 1023);
    }
    return 1;
}

}  // namespace clapbridge
