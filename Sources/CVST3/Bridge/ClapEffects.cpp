// CLAP effects: creation, parameters normalised to 0...1, the one state
// block, preparation and destruction.
#include <unicode/ustring.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "Bridge/ClapBridge.hpp"
#include "Bridge/ClapRecords.hpp"

namespace clapbridge {

namespace {

// A handle is the address of the record itself, so the cast is the whole lookup and checks
// nothing.
Module& moduleOf(velk_vst3_module* module) { return *reinterpret_cast<Module*>(module); }
Effect& effectOf(velk_vst3_effect* effect) { return *reinterpret_cast<Effect*>(effect); }

template <class Extension>
const Extension* pluginExtension(const clap_plugin_t* plugin, const char* id) {
    return plugin->get_extension ? static_cast<const Extension*>(plugin->get_extension(plugin, id)) : nullptr;
}

// Undoes creation and preparation in reverse: the gui goes while the plug-in still lives, then
// processing stops, then deactivate, then destroy. Each step depends on how far the effect got, so
// a half-created one, even without a plug-in, can come here too.
void destroyClapEffect(Effect* effect) {
    editorEffectGone(*effect);
    mainLoopEffectGone(*effect);
    if (const clap_plugin_t* plugin = effect->plugin) {
        {
            // CLAP has stop_processing called in the audio thread's role and deactivate in the
            // main thread's, so the scope closes between the two.
            const AudioThreadScope audio;
            if (effect->processing && plugin->stop_processing) plugin->stop_processing(plugin);
        }
        if (effect->active && plugin->deactivate) plugin->deactivate(plugin);
        plugin->destroy(plugin);
    }
    delete effect;
}

struct ClapEffectDestroyer {
    void operator()(Effect* effect) const { destroyClapEffect(effect); }
};

// Reads at most limit bytes, so a field the plug-in left without a terminating zero is not
// overrun.
std::string_view fieldText(const char* field, std::size_t limit) { return {field, strnlen(field, limit)}; }

// The list the plug-in offers now: at most 4,096 indices, without hidden,
// read-only or unusable ranges. Rebuilt only when the plug-in asked.
void ensureParameters(Effect& effect) {
    // Comes before the test below, so that a rescan requested during the callback takes effect in
    // this same call.
    runRequestedCallback(effect);
    if (effect.listed && !effect.rescanNeeded) return;
    effect.parameters.clear();
    effect.parameterIndex.clear();
    // Both flags change before the plug-in is questioned. One without parameters thus counts as
    // listed with an empty list, and a rescan requested during the listing is kept for the next
    // call.
    effect.listed = true;
    effect.rescanNeeded = false;
    const clap_plugin_params_t* params = effect.params;
    if (!params || !params->count || !params->get_info) return;
    const std::uint32_t count = std::min(params->count(effect.plugin), mostParameters);
    for (std::uint32_t index = 0; index < count; ++index) {
        clap_param_info_t info{};
        if (!params->get_info(effect.plugin, index, &info)) continue;
        if (info.flags & (CLAP_PARAM_IS_HIDDEN | CLAP_PARAM_IS_READONLY)) continue;
        // The strict comparison keeps the range above zero, which parameterInfo divides by.
        if (!std::isfinite(info.min_value) || !std::isfinite(info.max_value) || !(info.min_value < info.max_value))
            continue;
        Parameter parameter{info.id, info.min_value, info.max_value, (info.flags & CLAP_PARAM_IS_STEPPED) != 0,
                            info.cookie, {}};
        // The group path becomes part of the name: module "Osc/Filter" with name "Cutoff" reads
        // "Osc Filter Cutoff".
        std::string group(fieldText(info.module, CLAP_PATH_SIZE - 1));
        std::replace(group.begin(), group.end(), '/', ' ');
        const std::string_view name = fieldText(info.name, CLAP_NAME_SIZE - 1);
        parameter.name = group.empty() ? std::string(name) : group + " " + std::string(name);
        // A plug-in that lists one id twice keeps its first entry.
        if (effect.parameterIndex.try_emplace(parameter.id, effect.parameters.size()).second)
            effect.parameters.push_back(std::move(parameter));
    }
}

// 128 units: at most 127 of the name in UTF-16 and a zero; empty when the
// name is not UTF-8.
void writeTitle(std::uint16_t* title, const std::string& name) {
    std::memset(title, 0, 128 * sizeof(std::uint16_t));
    // UTF-16 never needs more units than UTF-8 needs bytes, so this always has room for the text
    // and a zero.
    std::vector<UChar> units(name.size() + 1);
    std::int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8(units.data(), static_cast<std::int32_t>(units.size()), &length, name.data(),
                  static_cast<std::int32_t>(name.size()), &status);
    if (U_FAILURE(status)) return;
    std::memcpy(title, units.data(), static_cast<std::size_t>(std::min(length, 127)) * sizeof(UChar));
}

// Steps, not values: a range of 0 to 3 gives 3 steps for 4 values. The cap keeps the later
// conversion to int32_t in range, even for enormous ranges.
double steppedCount(const Parameter& parameter) {
    return std::min(std::round(parameter.maximum - parameter.minimum), 1'000'000.0);
}

struct SavedState {
    std::vector<std::uint8_t> bytes;
    // Lets stateGet tell a refused write from a save that the plug-in itself failed.
    bool overflowed = false;
};

std::int64_t saveWrite(const clap_ostream_t* stream, const void* buffer, std::uint64_t size) {
    auto* saved = static_cast<SavedState*>(stream->ctx);
    // The size alone is tested first, so the sum after it cannot wrap around.
    if (!buffer || size > largestState || saved->bytes.size() + size > largestState) {
        saved->overflowed = true;
        return -1;
    }
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    saved->bytes.insert(saved->bytes.end(), bytes, bytes + size);
    return static_cast<std::int64_t>(size);
}

struct LoadedState {
    const std::uint8_t* bytes;
    std::size_t left;
};

// Hands out the block in pieces as the plug-in asks: with 10 bytes left and reads of 8, it returns
// 8, then 2, then 0, which is the end of the stream. The copy is skipped at 0, where the source
// may be null.
std::int64_t loadRead(const clap_istream_t* stream, void* buffer, std::uint64_t size) {
    auto* loaded = static_cast<LoadedState*>(stream->ctx);
    const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(size, loaded->left));
    if (count > 0) std::memcpy(buffer, loaded->bytes, count);
    loaded->bytes += count;
    loaded->left -= count;
    return static_cast<std::int64_t>(count);
}

// The channel counts of one direction's ports, or false when one is unusable.
bool readPorts(const Effect& effect, bool input, std::vector<std::uint32_t>& channels) {
    const std::uint32_t count = effect.audioPorts->count(effect.plugin, input);
    // At least one port is required, so prepare may look at element 0 of each list.
    if (count < 1 || count > mostPorts) return false;
    channels.clear();
    for (std::uint32_t index = 0; index < count; ++index) {
        clap_audio_port_info_t info{};
        if (!effect.audioPorts->get(effect.plugin, index, input, &info) || info.channel_count > mostChannels)
            return false;
        channels.push_back(info.channel_count);
    }
    return true;
}

}  // namespace

velk_vst3_effect* effectCreate(velk_vst3_module* handle, const char* classID) {
    if (!classID || !*classID) return nullptr;
    Module& module = moduleOf(handle);
    const clap_plugin_factory_t* factory = module.factory;
    // The class must be one the factory lists, matched exactly, before creation is tried.
    const std::uint32_t count = factory->get_plugin_count(factory);
    bool found = false;
    for (std::uint32_t index = 0; index < count && !found; ++index) {
        const clap_plugin_descriptor_t* descriptor = factory->get_plugin_descriptor(factory, index);
        found = descriptor && descriptor->id && std::strcmp(descriptor->id, classID) == 0;
    }
    if (!found) return nullptr;

    // From here every early return runs destroyClapEffect, so nothing created so far is leaked.
    std::unique_ptr<Effect, ClapEffectDestroyer> effect(new Effect);
    effect->module = &module;
    // The host record must be filled before create_plugin, which receives its address. It lives
    // inside the heap-allocated effect, so that address holds for the plug-in's whole life.
    fillHost(*effect);
    effect->plugin = factory->create_plugin(factory, &effect->host, classID);
    if (!effect->plugin || !effect->plugin->init(effect->plugin)) return nullptr;
    effect->initialised = true;
    const clap_plugin_t* plugin = effect->plugin;
    // CLAP allows extensions to be queried only once init has run. A missing one stays null, and
    // its users test for that.
    effect->params = pluginExtension<clap_plugin_params_t>(plugin, CLAP_EXT_PARAMS);
    effect->state = pluginExtension<clap_plugin_state_t>(plugin, CLAP_EXT_STATE);
    effect->audioPorts = pluginExtension<clap_plugin_audio_ports_t>(plugin, CLAP_EXT_AUDIO_PORTS);
    effect->latency = pluginExtension<clap_plugin_latency_t>(plugin, CLAP_EXT_LATENCY);
    effect->tail = pluginExtension<clap_plugin_tail_t>(plugin, CLAP_EXT_TAIL);
    effect->gui = pluginExtension<clap_plugin_gui_t>(plugin, CLAP_EXT_GUI);
    // Ownership passes to the caller, who gives it back through effectDestroy.
    return reinterpret_cast<velk_vst3_effect*>(effect.release());
}

void effectDestroy(velk_vst3_effect* effect) { destroyClapEffect(&effectOf(effect)); }

std::int32_t parameterCount(velk_vst3_effect* handle) {
    Effect& effect = effectOf(handle);
    ensureParameters(effect);
    return static_cast<std::int32_t>(effect.parameters.size());
}

std::int32_t parameterInfo(velk_vst3_effect* handle, std::int32_t index, std::uint32_t* id, std::uint16_t* title,
                           double* value, std::int32_t* stepCount) {
    Effect& effect = effectOf(handle);
    ensureParameters(effect);
    // The index counts listed parameters, not the plug-in's own: with 5 of them and the second
    // hidden, index 1 is the plug-in's third.
    if (index < 0 || static_cast<std::size_t>(index) >= effect.parameters.size()) return 0;
    const Parameter& parameter = effect.parameters[static_cast<std::size_t>(index)];

    double plain = parameter.minimum;
    double read = 0;
    // A value still waiting for the audio thread is newer than the plug-in's own, so it wins. Next
    // comes the plug-in's answer, then the last value sent, and the minimum if none is there.
    if (const auto pending = effect.pending.find(parameter.id); pending != effect.pending.end())
        plain = pending->second;
    else if (effect.params->get_value && effect.params->get_value(effect.plugin, parameter.id, &read))
        plain = read;
    else if (const auto known = effect.known.find(parameter.id); known != effect.known.end())
        plain = known->second;
    if (!std::isfinite(plain)) plain = parameter.minimum;

    if (id) *id = parameter.id;
    // For a range of -60 to 0, a plain value of -15 gives 45 / 60 = 0.75. The clamp catches
    // plug-ins that report values outside their own range.
    if (value)
        *value = std::clamp((plain - parameter.minimum) / (parameter.maximum - parameter.minimum), 0.0, 1.0);
    if (stepCount) *stepCount = parameter.stepped ? static_cast<std::int32_t>(steppedCount(parameter)) : 0;
    if (title) writeTitle(title, parameter.name);
    return 1;
}

std::int32_t parameterSet(velk_vst3_effect* handle, std::uint32_t id, double value) {
    Effect& effect = effectOf(handle);
    ensureParameters(effect);
    // Hidden, read-only and unknown ids are not listed, so they are refused here.
    const Parameter* parameter = listedParameter(effect, id);
    if (!parameter) return 0;
    const double plain = plainValue(*parameter, value);
    // Setting one id twice before the next block keeps only the later value.
    if (effect.processing) {
        // The audio thread owns the plug-in's parameters now: the next block carries it.
        effect.pending[id] = plain;
        return 1;
    }
    // While not processing, the change is delivered at once through flush. A listed parameter
    // exists, so params cannot be null here.
    if (!effect.params->flush) return 0;
    const clap_event_param_value_t event = parameterEvent(*parameter, plain);
    const InputList in(&event, 1);
    const OutputList out(effect);
    effect.params->flush(effect.plugin, &in.list, &out.list);
    effect.known[id] = plain;
    return 1;
}

// Returns 1 on success, with a null pointer and count 0 for an empty state; 0 when there is no
// such block or the plug-in fails; -1 when the state is too large or memory runs out. The bytes
// come from malloc and belong to the caller.
std::int32_t stateGet(velk_vst3_effect* handle, std::int32_t which, std::uint8_t** bytes, std::size_t* count) {
    if (!bytes || !count) return 0;
    *bytes = nullptr;
    *count = 0;
    Effect& effect = effectOf(handle);
    if (which != 0 || !effect.state || !effect.state->save) return 0;
    runRequestedCallback(effect);
    SavedState saved;
    const clap_ostream_t stream{&saved, saveWrite};
    const bool wrote = effect.state->save(effect.plugin, &stream);
    // Tested before the plug-in's own answer, because a plug-in may report success despite a
    // refused write.
    if (saved.overflowed) return -1;
    if (!wrote) return 0;
    if (saved.bytes.empty()) return 1;
    auto* copy = static_cast<std::uint8_t*>(std::malloc(saved.bytes.size()));
    if (!copy) return -1;
    std::memcpy(copy, saved.bytes.data(), saved.bytes.size());
    *bytes = copy;
    *count = saved.bytes.size();
    return 1;
}

std::int32_t stateSet(velk_vst3_effect* handle, std::int32_t which, const std::uint8_t* bytes, std::size_t count) {
    Effect& effect = effectOf(handle);
    // Null bytes are accepted with a count of 0, which the plug-in sees as an empty stream.
    if (which != 0 || !effect.state || !effect.state->load || count > largestState || (!bytes && count > 0))
        return 0;
    runRequestedCallback(effect);
    LoadedState loaded{bytes, count};
    const clap_istream_t stream{&loaded, loadRead};
    if (!effect.state->load(effect.plugin, &stream)) return 0;
    // The plug-in holds the loaded values now: whatever was sent before is no longer known.
    effect.known.clear();
    effect.pending.clear();
    return 1;
}

// Works once per effect: after activation, further calls return 0. Ports are checked and the
// render mode is set before activate, and start_processing comes last.
std::int32_t prepare(velk_vst3_effect* handle, double sampleRate, bool live) {
    Effect& effect = effectOf(handle);
    if (effect.active || !effect.audioPorts || !effect.audioPorts->count || !effect.audioPorts->get) return 0;
    if (!readPorts(effect, true, effect.inputChannels) || !readPorts(effect, false, effect.outputChannels)) return 0;
    // Only the first port each way must be stereo; the others may have any accepted channel count.
    if (effect.inputChannels[0] != 2 || effect.outputChannels[0] != 2) return 0;
    // Blocks carry only changes of listed parameters: list them before the first one.
    if (!effect.listed) ensureParameters(effect);
    if (const auto* render = pluginExtension<clap_plugin_render_t>(effect.plugin, CLAP_EXT_RENDER); render && render->set)
        render->set(effect.plugin, live ? CLAP_RENDER_REALTIME : CLAP_RENDER_OFFLINE);
    // Promises the plug-in blocks of 1 to largestBlock frames, so no larger block may be
    // processed.
    if (!effect.plugin->activate(effect.plugin, sampleRate, 1, largestBlock)) return 0;
    // Recorded before processing starts, so that destruction still deactivates a plug-in that
    // refuses to start.
    effect.active = true;
    effect.sampleRate = sampleRate;
    {
        const AudioThreadScope audio;
        if (!effect.plugin->start_processing || !effect.plugin->start_processing(effect.plugin)) return 0;
    }
    // From here on parameterSet queues its values instead of flushing them.
    effect.processing = true;
    effect.known.clear();
    return 1;
}

std::uint32_t latency(velk_vst3_effect* handle) {
    const Effect& effect = effectOf(handle);
    return effect.latency && effect.latency->get ? effect.latency->get(effect.plugin) : 0;
}

// As with latency, 0 is also the answer when the plug-in lacks the extension.
std::uint32_t tail(velk_vst3_effect* handle) {
    const Effect& effect = effectOf(handle);
    return effect.tail && effect.tail->get ? effect.tail->get(effect.plugin) : 0;
}

}  // namespace clapbridge
