#pragma once

#include <cstddef>
#include <filesystem>
#include <vector>

#include "VelkCore/Features/Music/Effects/EffectSlot.hpp"

namespace velk {

class CancelToken;

// Reading plug-in classes and fresh slots. The in-process reads load plug-in
// code and run only in the host process; the application reads through one
// host job each (30 s, the default host), whose failures pass through.
namespace VST3PluginReading {

inline constexpr std::size_t largestClassCount = 1024;
inline constexpr double jobTimeout = 30;

// The classes of a bundle in the plug-in's order, each carrying the bundle
// exactly as given; a bundle without an acceptable class gives none.
// Throws VST3Error when it does not open.
std::vector<VST3Plugin> pluginsInProcess(const std::filesystem::path& bundle);
// A fresh slot of the class: new id, its parameters and both states, its
// editor flag. The instance is closed before returning, failure or not.
EffectSlot slotInProcess(const VST3Plugin& plugin);

// Through an "inspect" job: the reply's classes, none when it has none.
std::vector<VST3Plugin> plugins(const std::filesystem::path& bundle, const CancelToken* cancel = nullptr);
// plugins(), keeping the classes offered as effects, in their order.
std::vector<VST3Plugin> effects(const std::filesystem::path& bundle, const CancelToken* cancel = nullptr);
// Through a "parameters" job; a reply without a slot fails.
EffectSlot makeSlot(const VST3Plugin& plugin, const CancelToken* cancel = nullptr);
std::vector<VST3Parameter> parameters(const VST3Plugin& plugin, const CancelToken* cancel = nullptr);

}  // namespace VST3PluginReading

}  // namespace velk
