#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "VelkCore/Features/Music/Effects/VST3Plugin.hpp"

namespace velk {

// A plug-in's saved state as it wrote it; absent differs from empty.
using PluginState = std::optional<std::vector<std::uint8_t>>;

// One effect of a chain. Its id stays with it when it moves in the chain;
// live sessions address effects by it.
struct EffectSlot {
    std::string id;  // UUID, canonical upper-case text
    VST3Plugin plugin;
    std::vector<VST3Parameter> parameters;  // the plug-in's order
    bool bypass = false;
    bool hasEditor = false;
    PluginState componentState;
    PluginState controllerState;  // VST3 only

    // A new random id, not bypassed, no editor, no states.
    static EffectSlot make(VST3Plugin plugin, std::vector<VST3Parameter> parameters);

    // The slot's value for the parameter with that id; the given parameter's
    // own value when the slot has none.
    double parameterValue(const VST3Parameter& parameter) const;
    // Stored as given, unlimited; an unknown id changes nothing.
    void setParameterValue(double value, const VST3Parameter& parameter);
    EffectSlot sanitized() const;
    EffectSlot withoutState() const;
    EffectSlot updating(std::vector<VST3Parameter> parameters, PluginState componentState,
                        PluginState controllerState) const;

    bool operator==(const EffectSlot&) const = default;
};

// The effects in processing order.
using EffectChain = std::vector<EffectSlot>;

}  // namespace velk
