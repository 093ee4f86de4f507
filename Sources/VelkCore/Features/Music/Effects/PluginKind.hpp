#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace velk {

// What a plug-in class is. The order is the order of `allCases`.
enum class PluginKind { effect, instrument, noteEffect, noteDetector, analyzer, unknown };

namespace PluginKinds {
inline constexpr std::array<PluginKind, 6> allCases{PluginKind::effect,     PluginKind::instrument,
                                                    PluginKind::noteEffect, PluginKind::noteDetector,
                                                    PluginKind::analyzer,   PluginKind::unknown};

// "Effect", "Instrument", "Note Effect", ...
std::string displayName(PluginKind kind);
// "Delay (Effect)": the class name and the kind's display name in brackets.
std::string menuTitle(PluginKind kind, std::string_view className);
// A class of unknown kind is offered wherever effects are.
constexpr bool isEffect(PluginKind kind) { return kind == PluginKind::effect || kind == PluginKind::unknown; }

// From a VST3 class's subcategory text ("Fx|Delay"): the first token that
// is not a layout or processing restriction decides, compared exactly.
PluginKind vst3(std::string_view subCategories);
// From a CLAP plug-in's features joined with "|": tested in a fixed order, so
// "instrument|audio-effect" is an effect wherever each feature stands.
PluginKind clap(std::string_view features);
}  // namespace PluginKinds

// The JSON text ("noteEffect"); `from` takes exactly those texts.
std::string_view toString(PluginKind kind);
std::optional<PluginKind> pluginKindFrom(std::string_view text);

}  // namespace velk
