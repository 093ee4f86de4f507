#include "VelkCore/Features/Music/Effects/EffectSlot.hpp"

#include <algorithm>
#include <cmath>

#include "VelkCore/Support/Text/RandomUUID.hpp"

namespace velk {

std::string VST3Plugin::id() const {
    std::string path = bundle.native();
    if (path.size() > 1 && path.back() == '/') path.pop_back();
    return path + ":" + classID;
}

bool VST3Plugin::isCLAP() const {
    std::string path = bundle.native();
    if (path.size() > 1 && path.back() == '/') path.pop_back();
    std::string extension = std::filesystem::path(path).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return extension == ".clap";
}

double sanitizedParameterValue(double value) {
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

EffectSlot EffectSlot::withoutState() const {
    EffectSlot copy = *this;
    copy.componentState.reset();
    copy.controllerState.reset();
    return copy;
}

EffectSlot EffectSlot::updating(std::vector<VST3Parameter> newParameters, PluginState newComponentState,
                                PluginState newControllerState) const {
    EffectSlot copy = *this;
    copy.parameters = std::move(newParameters);
    copy.componentState = std::move(newComponentState);
    copy.controllerState = std::move(newControllerState);
    return copy;
}

}  // namespace velk
