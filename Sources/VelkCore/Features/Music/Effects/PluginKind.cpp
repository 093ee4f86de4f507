/*
 * Maps the category texts of VST3 and CLAP plug-ins to one kind, and kinds to their stored and
 * displayed names. Both readers split the text at "|" into trimmed tokens first, but then decide
 * differently: for VST3 the position of a token matters, for CLAP only its presence. Text that
 * matches nothing gives the unknown kind rather than an error.
 */
#include "VelkCore/Features/Music/Effects/PluginKind.hpp"

#include <algorithm>
#include <vector>

namespace velk {

namespace {

// The tab and the Unicode space separators (Zs), in UTF-8.
constexpr std::array<std::string_view, 18> blankSeparators{
        "\t",           " ",            "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81",
        "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87",
        "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80"};

// Passes repeat until one removes nothing, because different blanks can stand in any order. With a
// space and then a tab before "Fx", the first pass tests the tab too early and removes only the
// space, the second removes the tab, and the third ends the loop.
std::string_view trimmedBlanks(std::string_view segment) {
    for (bool trimmed = true; trimmed && !segment.empty();) {
        trimmed = false;
        for (const std::string_view blank : blankSeparators) {
            if (segment.starts_with(blank)) {
                segment.remove_prefix(blank.size());
                trimmed = true;
            }
            if (segment.ends_with(blank)) {
                segment.remove_suffix(blank.size());
                trimmed = true;
            }
        }
    }
    return segment;
}

// Segments that are empty after trimming are dropped, so "Fx| |Delay" gives "Fx" and "Delay". The
// tokens are views into the given text and must not outlive it.
std::vector<std::string_view> categoryTokens(std::string_view text) {
    std::vector<std::string_view> tokens;
    while (!text.empty()) {
        const std::size_t bar = text.find('|');
        const std::string_view segment = trimmedBlanks(text.substr(0, bar));
        if (!segment.empty()) tokens.push_back(segment);
        // Without a bar the segment just taken was the last; going on would add npos + 1, which is
        // 0, and never shorten the text.
        if (bar == std::string_view::npos) break;
        text.remove_prefix(bar + 1);
    }
    return tokens;
}

constexpr std::array<std::string_view, 6> vst3Restrictions{"NoOfflineProcess", "OnlyRT",  "OnlyARA", "Mono",
                                                           "Stereo",           "Surround"};

}  // namespace

std::string_view toString(PluginKind kind) {
    switch (kind) {
        case PluginKind::effect: return "effect";
        case PluginKind::instrument: return "instrument";
        case PluginKind::noteEffect: return "noteEffect";
        case PluginKind::noteDetector: return "noteDetector";
        case PluginKind::analyzer: return "analyzer";
        case PluginKind::unknown: return "unknown";
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer.
    return "unknown";
}

std::optional<PluginKind> pluginKindFrom(std::string_view text) {
    // Searching through toString keeps both directions in step: a new kind needs its text there
    // and a place in allCases to be found here.
    for (const PluginKind kind : PluginKinds::allCases) {
        if (toString(kind) == text) return kind;
    }
    return std::nullopt;
}

namespace PluginKinds {

std::string displayName(PluginKind kind) {
    switch (kind) {
        case PluginKind::effect: return "Effect";
        case PluginKind::instrument: return "Instrument";
        case PluginKind::noteEffect: return "Note Effect";
        case PluginKind::noteDetector: return "Note Detector";
        case PluginKind::analyzer: return "Analyzer";
        case PluginKind::unknown: return "Unknown";
    }
    return "Unknown";
}

std::string menuTitle(PluginKind kind, std::string_view className) {
    return std::string(className) + " (" + displayName(kind) + ")";
}

// "Mono|Fx" skips the restriction and gives an effect, while "Delay|Fx" is unknown because "Delay"
// already decides. Text made only of restrictions, or of nothing, falls through the loop to
// unknown as well.
PluginKind vst3(std::string_view subCategories) {
    for (const std::string_view token : categoryTokens(subCategories)) {
        if (std::find(vst3Restrictions.begin(), vst3Restrictions.end(), token) != vst3Restrictions.end()) continue;
        if (token == "Fx") return PluginKind::effect;
        if (token == "Instrument") return PluginKind::instrument;
        if (token == "Analyzer") return PluginKind::analyzer;
        return PluginKind::unknown;
    }
    return PluginKind::unknown;
}

PluginKind clap(std::string_view features) {
    const std::vector<std::string_view> tokens = categoryTokens(features);
    const auto holds = [&](std::string_view feature) {
        return std::find(tokens.begin(), tokens.end(), feature) != tokens.end();
    };
    // The order of these tests is the precedence when several features are present, so moving one
    // changes the kind of such plug-ins.
    if (holds("audio-effect")) return PluginKind::effect;
    if (holds("instrument")) return PluginKind::instrument;
    if (holds("note-effect")) return PluginKind::noteEffect;
    if (holds("note-detector")) return PluginKind::noteDetector;
    if (holds("analyzer")) return PluginKind::analyzer;
    return PluginKind::unknown;
}

}  // namespace PluginKinds

}  // namespace velk
