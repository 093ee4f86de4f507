/*
 * Derives what identifies a plug-in from its bundle path, and builds, reads and changes the values
 * of one effect in a chain. Parameters are matched by id rather than by position, and the first
 * match wins. Methods that derive a slot return a new one and leave their own object unchanged;
 * only setParameterValue edits in place, so an out-of-range number set there stays until
 * sanitized() makes a limited copy.
 */
#include "VelkCore/Features/Music/Effects/EffectSlot.hpp"

#include <algorithm>
#include <cmath>

#include "VelkCore/Support/Text/RandomUUID.hpp"

namespace velk {

// One trailing slash is dropped, so "/a/X.vst3/" and "/a/X.vst3" give the same id; the size check
// keeps a bare "/" whole.
std::string VST3Plugin::id() const {
    std::string path = bundle.native();
    if (path.size() > 1 && path.back() == '/') path.pop_back();
    return path + ":" + classID;
}

bool VST3Plugin::isCLAP() const {
    std::string path = bundle.native();
    if (path.size() > 1 && path.back() == '/') path.pop_back();
    // The slash has to be gone by now: a path that ends in one has an empty file name and so no
    // extension. Only ASCII letters are lowered, whatever the locale, so "X.CLAP" matches too.
    std::string extension = std::filesystem::path(path).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return extension == ".clap";
}

double sanitizedParameterValue(double value) {
    // Positive infinity gives 0 here, not 1, because the finite check comes first; 1.5 gives 1.
    if (!std::isfinite(value) || value < 0) return 0;
    return value > 1 ? 1 : value;
}

EffectSlot EffectSlot::make(VST3Plugin plugin, std::vector<VST3Parameter> parameters) {
    return EffectSlot{randomUUIDString(), std::move(plugin), std::move(parameters), false, false, {}, {}};
}

double EffectSlot::parameterValue(const VST3Parameter& parameter) const {
    const auto found = std::find_if(parameters.begin(), parameters.end(),
                                    [&](const VST3Parameter& own) { return own.id == parameter.id; });
    return found == parameters.end() ? parameter.value : found->value;
}

void EffectSlot::setParameterValue(double value, const VST3Parameter& parameter) {
    const auto found = std::find_if(parameters.begin(), parameters.end(),
                                    [&](const VST3Parameter& own) { return own.id == parameter.id; });
    if (found != parameters.end()) found->value = value;
}

EffectSlot EffectSlot::sanitized() const {
    EffectSlot copy = *this;
    for (VST3Parameter& parameter : copy.parameters) parameter.value = sanitizedParameterValue(parameter.value);
    return copy;
}

// Both are made field by field, so the states they replace (megabytes for
// some plug-ins, and a live snapshot takes one per slot) are never copied
// first; a field left out fails the build (missing initializer).
EffectSlot EffectSlot::withoutState() const {
    return EffectSlot{id, plugin, parameters, bypass, hasEditor, std::nullopt, std::nullopt};
}

EffectSlot EffectSlot::updating(std::vector<VST3Parameter> newParameters, PluginState newComponentState,
                                PluginState newControllerState) const {
    return EffectSlot{id, plugin, std::move(newParameters), bypass, hasEditor, std::move(newComponentState),
                      std::move(newControllerState)};
}

}  // namespace velk
