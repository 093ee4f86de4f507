/*
 * Plays a plug-in bridge from JSON descriptions alone: opening a bundle parses its description,
 * creating an effect copies one class out of it, and later calls answer from that copy and the
 * values set since. The handles given to callers are the fake's own structs behind
 * reinterpret_cast. One process-wide record holds the lock, the open modules, the call list and
 * the counts of what is open, and the named table functions hold that lock while they work. A
 * module must stay open while its effects live, because the state calls read it through the
 * effect.
 */
#include "TestSupport/FakePluginBridge.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>

#include <nlohmann/json.hpp>

namespace velk::test {

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// 16 shifted left by 20 is 16,777,216 bytes. fakeStateSet accepts a state of just that size and
// refuses one byte more.
constexpr std::size_t fakeStateLimit = 16u << 20;

struct FakeModule {
    std::string key;
    Json description;
    bool clap = false;
    // Opens not yet closed. At zero fakeModuleClose drops the module from the record, and handles
    // to it dangle.
    int references = 0;
};

// One created effect. fakeEffectCreate fills it by position, so the order of the fields here is
// part of that call.
struct FakeEffect {
    FakeModule* module = nullptr;
    Json plugin;
    bool prepared = false;
    // Current value by parameter id, hidden parameters included. Parameters that share an id share
    // one entry, which starts from the last of them.
    std::map<std::uint32_t, double> values;
    std::string componentState, controllerState;
    // With "delays": the output comes `latency` frames late, as a real
    // plug-in that reports latency does.
    std::vector<float> delayLeft, delayRight;
    // Next slot of the ring: the frame taken from it is the oldest, and the new frame goes in its
    // place.
    std::size_t delayAt = 0;
};

struct FakeEditor {
    // Not owned: destroying the editor leaves the effect alone.
    FakeEffect* effect = nullptr;
};

struct FakeBridgeRecord {
    std::mutex lock;
    std::vector<std::string> calls;
    std::map<std::string, std::unique_ptr<FakeModule>> modules;
    // What is open across all bundles. Each goes up with a successful create and down with its
    // close, so zero means nothing was left open.
    int moduleReferences = 0, effects = 0, editors = 0, states = 0;
    // Counted, not listed: process calls come by the thousand.
    long processCalls = 0, processChanges = 0;
};

// Built on first use and shared by every FakePluginBridge, so two alive at once would mix their
// calls.
FakeBridgeRecord& fakeBridgeRecord() {
    static FakeBridgeRecord shared;
    return shared;
}

// The caller must hold the record's lock. The mutex is not recursive, so taking it here would
// deadlock the table functions, which note their call with it held.
void noteFakeCall(const std::string& call) { fakeBridgeRecord().calls.push_back(call); }

// 17 significant digits tell any two finite doubles apart: 48000 stays "48000", while 0.1 is noted
// as "0.10000000000000001".
std::string fakeNumberText(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

// Lowers A to Z only, by adding 32, so "X.CLAP" gives ".clap" whatever the locale.
std::string fakeBundleExtension(const std::string& path) {
    std::string extension = fs::path(path).extension().string();
    for (char& c : extension) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return extension;
}

// Gives nothing for a file that cannot be read or is not JSON. The parse error is caught here, so
// a broken bundle becomes a failed open and not an exception.
std::optional<Json> fakeDescriptionAt(const std::string& path) {
    std::error_code ec;
    const fs::path file = fs::is_directory(path, ec) ? fs::path(path) / "fake-plugin.json" : fs::path(path);
    std::ifstream stream(file, std::ios::binary);
    if (!stream) return std::nullopt;
    std::stringstream text;
    text << stream.rdbuf();
    try {
        return Json::parse(text.str());
    } catch (const Json::exception&) {
        return std::nullopt;
    }
}

// The class at `index`: the listed one, or one made up past the list.
Json fakeClassAt(const FakeModule& module, std::int32_t index) {
    const Json& classes = module.description.value("classes", Json::array());
    if (index >= 0 && static_cast<std::size_t>(index) < classes.size()) return classes[static_cast<std::size_t>(index)];
    // Room for 32 hex digits and the closing zero. Index 10 gives 31 zeros and an A, so a made-up
    // class can be found again by its id.
    char id[33];
    std::snprintf(id, sizeof id, "%032X", static_cast<unsigned>(index));
    return Json{{"id", id}, {"name", "Class " + std::to_string(index)}, {"subCategories", "Fx"}};
}

// A "classCount" wins over the length of the list in either direction: a larger one adds made-up
// classes, a smaller one keeps listed ones out of the search in fakeEffectCreate.
std::int32_t fakeClassCountOf(const FakeModule& module) {
    const Json& description = module.description;
    if (description.contains("classCount")) return description["classCount"].get<std::int32_t>();
    return static_cast<std::int32_t>(description.value("classes", Json::array()).size());
}

// Copies at most `capacity - 1` bytes and a zero, cutting where it falls.
void copyFakeText(char* buffer, std::size_t capacity, const std::string& text) {
    // The capacity must be at least 1, as 0 would wrap to a huge length. With 64, a text of 70
    // bytes keeps 63, and the cut may split a UTF-8 character.
    const std::size_t length = std::min(text.size(), capacity - 1);
    std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
}

// Decodes UTF-8 without checking it. The first byte gives the length and its low bits, and each
// later byte adds six: C3 A9 gives (3 << 6) | 0x29 = U+00E9. A sequence cut off by the end of the
// text uses the bytes there are, and i then passes the end and stops the loop.
std::u16string fakeUTF16(const std::string& text) {
    std::u16string units;
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        char32_t c = byte;
        std::size_t length = 1;
        if (byte >= 0xF0) {
            c = byte & 0x07, length = 4;
        } else if (byte >= 0xE0) {
            c = byte & 0x0F, length = 3;
        } else if (byte >= 0xC0) {
            c = byte & 0x1F, length = 2;
        }
        for (std::size_t k = 1; k < length && i + k < text.size(); ++k)
            c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        i += length;
        // Beyond U+FFFF a surrogate pair is needed: U+1F600 less 0x10000 is 0xF600, whose upper
        // part 0x3D gives D83D and whose low ten bits 0x200 give DE00.
        if (c >= 0x10000) {
            units += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            units += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            units += static_cast<char16_t>(c);
        }
    }
    return units;
}

// A made-up parameter has no "value" and so starts at 0. Index 3 past the list gets id 100003 and
// title "P 3".
Json fakeParameterAt(const FakeEffect& effect, std::int32_t index) {
    const Json& listed = effect.plugin.value("parameters", Json::array());
    if (static_cast<std::size_t>(index) < listed.size()) return listed[static_cast<std::size_t>(index)];
    return Json{{"id", 100000 + index}, {"title", "P " + std::to_string(index)}};
}

std::int32_t fakeParameterCountOf(const FakeEffect& effect) {
    if (effect.plugin.contains("parameterCount")) return effect.plugin["parameterCount"].get<std::int32_t>();
    return static_cast<std::int32_t>(effect.plugin.value("parameters", Json::array()).size());
}

FakeModule* asFakeModule(velk_vst3_module* module) { return reinterpret_cast<FakeModule*>(module); }
FakeEffect* asFakeEffect(velk_vst3_effect* effect) { return reinterpret_cast<FakeEffect*>(effect); }

// Modules are keyed by canonical path, so two spellings of one path share a module and count two
// references. The description is read on the first open only: rewriting the bundle changes nothing
// until the last close. A failed open is noted as a call but counts no reference.
velk_vst3_module* fakeModuleOpen(const char* path) {
    FakeBridgeRecord& shared = fakeBridgeRecord();
    const std::lock_guard lock(shared.lock);
    noteFakeCall(std::string("module_open ") + path);
    std::error_code ec;
    const std::string key = fs::weakly_canonical(path, ec).string();
    auto found = shared.modules.find(key);
    if (found == shared.modules.end()) {
        auto description = fakeDescriptionAt(path);
        if (!description || !description->value("opens", true)) return nullptr;
        auto module = std::make_unique<FakeModule>();
        module->key = key;
        module->description = std::move(*description);
        module->clap = fakeBundleExtension(path) == ".clap";
        found = shared.modules.emplace(key, std::move(module)).first;
    }
    ++found->second->references;
    ++shared.moduleReferences;
    return reinterpret_cast<velk_vst3_module*>(found->second.get());
}

void fakeModuleClose(velk_vst3_module* handle) {
    FakeBridgeRecord& shared = fakeBridgeRecord();
    const std::lock_guard lock(shared.lock);
    // Noted before the null check, so closing a null handle still shows in calls().
    noteFakeCall("module_close");
    FakeModule* module = asFakeModule(handle);
    if (!module) return;
    --shared.moduleReferences;
    if (--module->references == 0) shared.modules.erase(module->key);
}

std::int32_t fakeClassCount(velk_vst3_module* handle) {
    const std::lock_guard lock(fakeBridgeRecord().lock);
    noteFakeCall("class_count");
    return handle ? fakeClassCountOf(*asFakeModule(handle)) : 0;
}

// Returns 0 for a class that is not to be listed, so a caller must expect gaps below the class
// count. The buffers need room for 257, 64, 32 and 1024 bytes, in the order of the parameters.
std::int32_t fakeClassInfo(velk_vst3_module* handle, std::int32_t index, char* identifier, char* name,
                           char* category, char* subCategories) {
    const std::lock_guard lock(fakeBridgeRecord().lock);
    noteFakeCall("class_info " + std::to_string(index));
    if (!handle) return 0;
    const FakeModule& module = *asFakeModule(handle);
    const Json plugin = fakeClassAt(module, index);
    const std::string id = plugin.value("id", "");
    std::string className = plugin.value("name", "");
    if (module.clap) {
        // An id must fit whole with its closing zero: 256 bytes pass and 257 are refused, since a
        // cut id would no longer match in fakeEffectCreate.
        if (id.empty() || id.size() >= 257) return 0;
        if (className.empty()) className = id;
        copyFakeText(category, 32, "");
    } else {
        const std::string kind = plugin.value("category", "Audio Module Class");
        if (kind != "Audio Module Class") return 0;
        copyFakeText(category, 32, kind);
    }
    copyFakeText(identifier, 257, id);
    copyFakeText(name, 64, className);
    copyFakeText(subCategories, 1024, plugin.value("subCategories", ""));
    return 1;
}

// Takes the first class with that id, made-up ones included, whatever its category. A class with
// "starts" false ends the search with null and counts no effect.
velk_vst3_effect* fakeEffectCreate(velk_vst3_module* handle, const char* classID) {
    FakeBridgeRecord& shared = fakeBridgeRecord();
    const std::lock_guard lock(shared.lock);
    noteFakeCall(std::string("effect_create ") + classID);
    if (!handle) return nullptr;
    FakeModule& module = *asFakeModule(handle);
    const std::int32_t count = fakeClassCountOf(module);
    for (std::int32_t index = 0; index < count; ++index) {
        Json plugin = fakeClassAt(module, index);
        if (plugin.value("id", "") != classID) continue;
        if (!plugin.value("starts", true)) return nullptr;
        auto* effect = new FakeEffect{&module, plugin, false, {}, plugin.value("componentState", ""),
                                      plugin.value("controllerState", ""), {}, {}, 0};
        // Every parameter needs an entry from the start, because fakeParameterSet and fakeProcess
        // change only ids already in the map.
        for (std::int32_t i = 0; i < fakeParameterCountOf(*effect); ++i) {
            const Json parameter = fakeParameterAt(*effect, i);
            effect->values[parameter.value("id", 0u)] = parameter.value("value", 0.0);
        }
        ++shared.effects;
        return reinterpret_cast<velk_vst3_effect*>(effect);
    }
    return nullptr;
}

void fakeEffectDestroy(velk_vst3_effect* handle) {
    FakeBridgeRecord& shared = fakeBridgeRecord();
    const std::lock_guard lock(shared.lock);
    noteFakeCall("effect_destroy");
    if (!handle) return;
    delete asFakeEffect(handle);
    --shared.effects;
}

std::int32_t fakeParameterCount(velk_vst3_effect* handle) {
    const std::lock_guard lock(fakeBridgeRecord().lock);
    noteFakeCall("parameter_count");
    return handle ? fakeParameterCountOf(*asFakeEffect(handle)) : 0;
}

// Leaves no entry in the call list. A hidden parameter answers 0 although its index is below the
// count, and can still be set by its id.
std::int32_t fakeParameterInfo(velk_vst3_effect* handle, std::int32_t index, std::uint32_t* id, std::uint16_t* title,
                               double* value, std::int32_t* stepCount) {
    const std::lock_guard lock(fakeBridgeRecord().lock);
    if (!handle || index < 0 || index >= fakeParameterCountOf(*asFakeEffect(handle))) return 0;
    const FakeEffect& effect = *asFakeEffect(handle);
    const Json parameter = fakeParameterAt(effect, index);
    if (parameter.value("hidden", false)) return 0;
    *id = parameter.value("id", 0u);
    const std::u16string units = fakeUTF16(parameter.value("title", ""));
    // Copies at most 128 units and adds no closing zero, so a caller finds the end of a shorter
    // title only in a buffer it cleared first.
    std::copy_n(units.begin(), std::min<std::size_t>(units.size(), 128), title);
    // The value reported is the current one, with later sets and processed changes, not the one in
    // the description.
    const auto current = effect.values.find(*id);
    *value = current == effect.values.end() ? 0 : current->second;
    *stepCount = parameter.value("steps", 0);
    return 1;
}

std::int32_t fakeParameterSet(velk_vst3_effect* handle, std::uint32_t id, double value) {
    const std::lock_guard lock(fakeBridgeRecord().lock);
    noteFakeCall("parameter_set " + std::to_string(id) + " " + fakeNumberText(value));
    if (!handle) return 0;
    auto found = asFakeEffect(handle)->values.find(id);
    if (found == asFakeEffect(handle)->values.end()) return 0;
    found->second = value;
    return 1;
}

// Returns 1 for an answer, 0 for none and -1 for a state over the limit. The kind of answer comes
// from the description, not from what is stored: with neither a state nor a reply described, it
// stays "absent" even after a fakeStateSet.
std::int32_t fakeStateGet(velk_vst3_effect* handle, std::int32_t which, std::uint8_t** bytes, std::size_t* count) {
    FakeBridgeRecord& shared = fakeBridgeRecord();
    const std::lock_guard lock(shared.lock);
    noteFakeCall("state_get " + std::to_string(which));
    *bytes = nullptr;
    *count = 0;
    if (!handle) return 0;
    FakeEffect& effect = *asFakeEffect(handle);
    if (which == 1 && effect.module->clap) return 0;
    const std::string key = which == 0 ? "component" : "controller";
    const std::string& state = which == 0 ? effect.componentState : effect.controllerState;
    const std::string reply =
            effect.plugin.value(key + "Reply", effect.plugin.contains(key + "State") ? "bytes" : "absent");
    if (reply == "absent") return 0;
    // Success without a buffer: nothing was allocated, so heldStates() does not rise.
    if (reply == "null") return 1;
    // A bridge over its limit may still hand back what it had allocated.
    *bytes = static_cast<std::uint8_t*>(std::malloc(std::max<std::size_t>(state.size(), 1)));
    // Counted before the "tooLarge" return, so that buffer too has to go through fakeBytesFree. At
    // least one byte is allocated, as malloc(0) may give null and an empty state would then look
    // like the "null" reply.
    ++shared.states;
    if (reply == "tooLarge") return -1;
    std::memcpy(*bytes, state.data(), state.size());
    *count = state.size();
    return 1;
}

std::int32_t fakeStateSet(velk_vst3_effect* handle, std::int32_t which, const std::uint8_t* bytes,
                          std::size_t count) {
    const std::lock_guard lock(fakeBridgeRecord().lock);
    noteFakeCall("state_set " + std::to_string(which) + " " + std::to_string(count));
    if (!handle || count > fakeStateLimit) return 0;
    FakeEffect& effect = *asFakeEffect(handle);
    if (which == 1 && effect.module->clap) return 0;
    (which == 0 ? effect.componentState : effect.controllerState).assign(reinterpret_cast<const char*>(bytes), count);
    return 1;
}

void fakeBytesFree(std::uint8_t* bytes) {
    FakeBridgeRecord& shared = fakeBridgeRecord();
    const std::lock_guard lock(shared.lock);
    noteFakeCall("bytes_free");
    if (!bytes) return;
    std::free(bytes);
    --shared.states;
}

// Succeeds once per effect: nothing clears the prepared flag, so another rate needs a new effect.
// A refused rate leaves the effect unprepared, and the caller may try the next: with 48000
// refused, 48000 gives 0 and 44100 then gives 1.
std::int32_t prepareFakeEffect(velk_vst3_effect* handle, double rate, const char* call) {
    const std::lock_guard lock(fakeBridgeRecord().lock);
    noteFakeCall(std::string(call) + " " + fakeNumberText(rate));
    if (!handle) return 0;
    FakeEffect& effect = *asFakeEffect(handle);
    if (effect.prepared || effect.plugin.value("failsPrepare", false)) return 0;
    for (const Json& refused : effect.plugin.value("refusedRates", Json::array()))
        if (refused.get<double>() == rate) return 0;
    effect.prepared = true;
    if (effect.plugin.value("delays", false)) {
        // As many silent frames as the latency, so the ring is full from the start. A latency of 0
        // leaves it empty, which fakeProcess takes as no delay.
        effect.delayLeft.assign(effect.plugin.value("latency", 0u), 0.0f);
        effect.delayRight = effect.delayLeft;
    }
    return 1;
}

std::int32_t fakePrepare(velk_vst3_effect* handle, double rate) { return prepareFakeEffect(handle, rate, "prepare"); }
std::int32_t fakePrepareLive(velk_vst3_effect* handle, double rate) {
    return prepareFakeEffect(handle, rate, "prepare_live");
}

std::uint32_t fakeLatency(velk_vst3_effect* handle) {
    const std::lock_guard lock(fakeBridgeRecord().lock);
    return handle ? asFakeEffect(handle)->plugin.value("latency", 0u) : 0;
}

std::uint32_t fakeTail(velk_vst3_effect* handle) {
    const std::lock_guard lock(fakeBridgeRecord().lock);
    return handle ? asFakeEffect(handle)->plugin.value("tail", 0u) : 0;
}

// Works in place on 1 to 512 frames. A call refused by the checks is not counted and leaves the
// buffers alone. Changes are stored before the block, with unknown ids skipped but still counted,
// and do not alter the sound.
std::int32_t fakeProcess(velk_vst3_effect* handle, float* left, float* right, std::int32_t frames,
                         const std::uint32_t* ids, const double* values, std::int32_t changes) {
    const std::lock_guard lock(fakeBridgeRecord().lock);
    if (!handle || frames < 1 || frames > 512 || !left || !right || changes < 0 || (changes > 0 && (!ids || !values)))
        return 0;
    FakeEffect& effect = *asFakeEffect(handle);
    if (!effect.prepared || effect.plugin.value("failsProcess", false)) return 0;
    ++fakeBridgeRecord().processCalls;
    fakeBridgeRecord().processChanges += changes;
    for (std::int32_t i = 0; i < changes; ++i)
        if (auto found = effect.values.find(ids[i]); found != effect.values.end()) found->second = values[i];
    const bool nan = effect.plugin.value("nan", false);
    const auto gain = effect.plugin.value("gain", 1.0f);
    const auto offset = effect.plugin.value("offset", 0.0f);
    const std::size_t delay = effect.delayLeft.size();
    for (std::int32_t i = 0; i < frames; ++i) {
        float l = nan ? std::numeric_limits<float>::quiet_NaN() : left[i] * gain + offset;
        float r = nan ? std::numeric_limits<float>::quiet_NaN() : right[i] * gain + offset;
        // Each swap gives out the oldest frame and keeps the new one. With a latency of 2, the
        // input 1, 2, 3, 4 comes out as 0, 0, 1, 2. The position stays in the effect, so the delay
        // runs on across calls.
        if (delay > 0) {
            std::swap(l, effect.delayLeft[effect.delayAt]);
            std::swap(r, effect.delayRight[effect.delayAt]);
            effect.delayAt = (effect.delayAt + 1) % delay;
        }
        left[i] = l;
        right[i] = r;
    }
    return 1;
}

velk_vst3_editor* fakeEditorCreate(velk_vst3_effect* handle) {
    FakeBridgeRecord& shared = fakeBridgeRecord();
    const std::lock_guard lock(shared.lock);
    noteFakeCall("editor_create");
    if (!handle || !asFakeEffect(handle)->plugin.value("editor", false)) return nullptr;
    ++shared.editors;
    return reinterpret_cast<velk_vst3_editor*>(new FakeEditor{asFakeEffect(handle)});
}

void fakeEditorDestroy(velk_vst3_editor* handle) {
    FakeBridgeRecord& shared = fakeBridgeRecord();
    const std::lock_guard lock(shared.lock);
    noteFakeCall("editor_destroy");
    if (!handle) return;
    delete reinterpret_cast<FakeEditor*>(handle);
    --shared.editors;
}

// Entries are matched by position. fakePrepare and fakePrepareLive have the same signature, as do
// fakeLatency and fakeTail, so swapping either pair would still compile.
const PluginBridge fakeTable{fakeModuleOpen,   fakeModuleClose,    fakeClassCount,    fakeClassInfo,
                             fakeEffectCreate, fakeEffectDestroy,  fakeParameterCount, fakeParameterInfo,
                             fakeParameterSet, fakeStateGet,       fakeStateSet,       fakeBytesFree,
                             fakePrepare,      fakePrepareLive,    fakeLatency,        fakeTail,
                             fakeProcess,      fakeEditorCreate,   fakeEditorDestroy,
                             // The fake's editors never show.
                             [](velk_vst3_editor*, unsigned long, velk_vst3_editor_resized, void*, std::int32_t*,
                                std::int32_t*) -> std::int32_t { return 0; },
                             [](velk_vst3_editor*) -> std::int32_t { return 0; },
                             [](velk_vst3_editor*, std::int32_t*, std::int32_t*) -> std::int32_t { return 0; },
                             [](std::int32_t) -> std::int16_t { return 0; },
                             [](velk_vst3_editor*, std::uint16_t, std::int16_t, std::int16_t,
                                std::int32_t) -> std::int32_t { return 0; },
                             [](velk_vst3_editor*, std::int32_t) {},
                             [](const velk_vst3_main_loop*) {}};

}  // namespace

// Clears the call list and the process counters only: modules, effects, editors and states still
// open from before stay counted. The inner block drops the lock before the install, so a table
// function called from there could take it.
FakePluginBridge::FakePluginBridge() {
    {
        FakeBridgeRecord& shared = fakeBridgeRecord();
        const std::lock_guard lock(shared.lock);
        shared.calls.clear();
        shared.processCalls = shared.processChanges = 0;
    }
    PluginBridge::install(&fakeTable);
}

FakePluginBridge::~FakePluginBridge() { PluginBridge::install(nullptr); }

const PluginBridge& FakePluginBridge::table() { return fakeTable; }

void FakePluginBridge::writeBundle(const fs::path& bundle, const std::string& description) {
    std::string path = bundle.native();
    // "X.clap/" has an empty extension and would be written as a folder, so the slash goes first.
    if (path.size() > 1 && path.back() == '/') path.pop_back();
    const bool folder = fakeBundleExtension(path) != ".clap";
    // "/p/X.clap" is written as that file itself, "/p/X.vst3" as "/p/X.vst3/fake-plugin.json".
    const fs::path file = folder ? fs::path(path) / "fake-plugin.json" : fs::path(path);
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << description;
}

// Returns a copy made under the lock, so the list can be read while other threads go on calling.
std::vector<std::string> FakePluginBridge::calls() const {
    const std::lock_guard lock(fakeBridgeRecord().lock);
    return fakeBridgeRecord().calls;
}

// The name must be the whole call or be followed by a space: "prepare" counts "prepare 48000" but
// not "prepare_live 48000".
int FakePluginBridge::count(std::string_view name) const {
    const std::lock_guard lock(fakeBridgeRecord().lock);
    return static_cast<int>(std::count_if(fakeBridgeRecord().calls.begin(), fakeBridgeRecord().calls.end(), [&](const std::string& call) {
        return call == name || (call.size() > name.size() && call.starts_with(name) && call[name.size()] == ' ');
    }));
}

int FakePluginBridge::openModules() const {
    const std::lock_guard lock(fakeBridgeRecord().lock);
    return fakeBridgeRecord().moduleReferences;
}

int FakePluginBridge::liveEffects() const {
    const std::lock_guard lock(fakeBridgeRecord().lock);
    return fakeBridgeRecord().effects;
}

int FakePluginBridge::openEditors() const {
    const std::lock_guard lock(fakeBridgeRecord().lock);
    return fakeBridgeRecord().editors;
}

long FakePluginBridge::processCalls() const {
    const std::lock_guard lock(fakeBridgeRecord().lock);
    return fakeBridgeRecord().processCalls;
}

long FakePluginBridge::processChanges() const {
    const std::lock_guard lock(fakeBridgeRecord().lock);
    return fakeBridgeRecord().processChanges;
}

int FakePluginBridge::heldStates() const {
    const std::lock_guard lock(fakeBridgeRecord().lock);
    return fakeBridgeRecord().states;
}

}  // namespace velk::test
