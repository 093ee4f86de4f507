/*
 * Opens a plug-in through the bridge, restores and reads its settings, and releases it again.
 * Construction goes from module to effect, and close() goes the other way. What crosses the bridge
 * is checked on this side: rates, counts, state sizes and parameter values are limited or refused,
 * and titles are turned from UTF-16 into UTF-8. The handles keep their old addresses after
 * close(), so the other methods must not be used from then on.
 */
#include "VelkCore/Features/Music/Effects/VST3Instance.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "VelkCore/Features/Music/Effects/VST3Error.hpp"

namespace velk {

namespace {

constexpr std::string_view stereoRefusal = "This effect does not support stereo audio at this sample rate.";

// UTF-16 up to the first zero unit (all of them without one); unpaired
// surrogates become U+FFFD.
std::string parameterTitleText(const std::uint16_t* units, std::size_t capacity) {
    // The capacity bounds the scan, so a title that fills its buffer without a zero is still read
    // only to the end.
    std::size_t length = 0;
    while (length < capacity && units[length] != 0) ++length;
    std::string text;
    auto append = [&text](char32_t c) {
        if (c < 0x80) {
            text += static_cast<char>(c);
        } else if (c < 0x800) {
            text += static_cast<char>(0xC0 | (c >> 6));
            text += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            text += static_cast<char>(0xE0 | (c >> 12));
            text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            text += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            text += static_cast<char>(0xF0 | (c >> 18));
            text += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            text += static_cast<char>(0x80 | (c & 0x3F));
        }
    };
    for (std::size_t i = 0; i < length; ++i) {
        const char32_t unit = units[i];
        if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < length && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000) {
            // The pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, which append
            // writes as F0 9F 98 80. The extra step below skips the second half, which would
            // otherwise come out as U+FFFD.
            append(0x10000 + ((unit - 0xD800) << 10) + (units[i + 1] - 0xDC00));
            ++i;
        } else if (unit >= 0xD800 && unit < 0xE000) {
            append(0xFFFD);
        } else {
            append(unit);
        }
    }
    return text;
}

}  // namespace

std::string bridgePath(const std::filesystem::path& bundle) {
    std::string path = bundle.native();
    // A path of "/" alone is kept, as removing its slash would leave an empty path.
    if (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

VST3Instance::VST3Instance(const VST3Plugin& plugin) {
    const PluginBridge& bridge = PluginBridge::current();
    module_ = bridge.moduleOpen(bridgePath(plugin.bundle).c_str());
    if (!module_) throw VST3Error::message("Could not load " + plugin.name + ".");
    effect_ = bridge.effectCreate(module_, plugin.classID.c_str());
    if (!effect_) {
        // A constructor that throws gets no destructor call, so the module has to be closed here.
        bridge.moduleClose(module_);
        module_ = nullptr;
        throw VST3Error::message("Could not start " + plugin.name + ".");
    }
}

// Once the delegated constructor returns, the object counts as constructed, so an exception
// further down still runs the destructor and releases the plug-in.
VST3Instance::VST3Instance(const EffectSlot& slot) : VST3Instance(slot.plugin) {
    restore(slot.componentState, false);
    restore(slot.controllerState, true);
    const PluginBridge& bridge = PluginBridge::current();
    // A parameter the plug-in does not know is refused and skipped.
    for (const VST3Parameter& parameter : slot.parameters)
        bridge.parameterSet(effect_, parameter.id, sanitizedParameterValue(parameter.value));
}

VST3Instance::~VST3Instance() { close(); }

void VST3Instance::prepare(double rate, bool live) {
    // NaN and infinity need the finite test: NaN compares false with 0, and infinity is above it.
    if (!std::isfinite(rate) || rate <= 0) throw VST3Error::message(std::string(stereoRefusal));
    const PluginBridge& bridge = PluginBridge::current();
    const std::int32_t prepared = live ? bridge.prepareLive(effect_, rate) : bridge.prepare(effect_, rate);
    if (prepared == 0) throw VST3Error::message(std::string(stereoRefusal));
}

std::vector<VST3Parameter> VST3Instance::parameterValues() const {
    const PluginBridge& bridge = PluginBridge::current();
    const std::int32_t count = bridge.parameterCount(effect_);
    std::vector<VST3Parameter> parameters;
    if (count < 1) return parameters;
    // A plug-in reporting 5000 parameters is read for indexes 0 to 4095 only.
    const std::size_t read = std::min<std::size_t>(static_cast<std::size_t>(count), largestParameterCount);
    for (std::size_t index = 0; index < read; ++index) {
        // Fresh zeroed storage each round keeps one parameter's title from showing through in the
        // next.
        std::array<std::uint16_t, PluginBridgeSizes::parameterTitle> title{};
        std::uint32_t id = 0;
        double value = 0;
        std::int32_t steps = 0;
        // Skipped parameters leave no gap, so a position in the result need not equal the
        // plug-in's index; match by identifier.
        if (bridge.parameterInfo(effect_, static_cast<std::int32_t>(index), &id, title.data(), &value, &steps) == 0)
            continue;
        parameters.push_back(VST3Parameter{id, parameterTitleText(title.data(), title.size()),
                                           sanitizedParameterValue(value), std::max<std::int64_t>(steps, 0)});
    }
    return parameters;
}

void VST3Instance::restore(const PluginState& bytes, bool controller) {
    // Absent, empty and oversized states never reach the plug-in, which then keeps its current
    // settings.
    if (!bytes || bytes->empty() || bytes->size() > largestState) return;
    // A state the plug-in refuses leaves it as it was.
    PluginBridge::current().stateSet(effect_, controller ? 1 : 0, bytes->data(), bytes->size());
}

PluginState VST3Instance::state(bool controller) const {
    const PluginBridge& bridge = PluginBridge::current();
    std::uint8_t* bytes = nullptr;
    std::size_t count = 0;
    const std::int32_t result = bridge.stateGet(effect_, controller ? 1 : 0, &bytes, &count);
    PluginState state;
    // A positive result with null bytes is a state that exists but is empty, and it stays distinct
    // from the absent state that a 0 leaves.
    if (result > 0) state.emplace(bytes, bytes ? bytes + count : bytes);
    // Freed before the result is tested for failure, so the throw below does not leak the copy.
    bridge.bytesFree(bytes);
    if (result < 0) throw VST3Error::message("The plug-in\u2019s settings are too large to save safely.");
    return state;
}

void VST3Instance::close() {
    if (closed_ || !effect_) return;
    const PluginBridge& bridge = PluginBridge::current();
    // The effect comes from the module, so it must be gone before the module's reference is given
    // up.
    bridge.effectDestroy(effect_);
    bridge.moduleClose(module_);
    closed_ = true;
}

}  // namespace velk
