#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace velk {

// A groove: one-bar rhythms per drum role ("x" a hit, anything else a rest),
// with a tempo and a swing. Eight are built in; the user saves more.
struct DrumPreset {
    static constexpr std::size_t maxNameLength = 40;
    static constexpr std::int64_t stepCount = 16;

    std::string id;
    std::string name;
    double bpm = 120;
    double swingPercent = 50;  // 50 is straight
    // Role to its rhythms, one per occurrence of the role among the tracks.
    std::map<std::string, std::vector<std::string>> rhythms;
    bool isUser = false;

    // The pattern's swing fraction: 54 % gives 0.08.
    double swing() const { return (swingPercent - 50) / 50; }
    std::string displayName() const;
    const std::string& presetID() const { return id; }
    const std::string& presetName() const { return name; }
    std::string displayNameValue() const { return displayName(); }

    // One bar for the occurrence-th track (from 0) carrying this label.
    std::vector<bool> hits(const std::optional<std::string>& label, std::int64_t occurrence) const;
    DrumPreset asUserPreset(std::string named) const;

    // The built-in grooves, in menu order; built once, safe from any thread.
    static const std::vector<DrumPreset>& all();
    static const std::vector<DrumPreset>& allPresets() { return all(); }
    static const std::set<std::string, std::less<>>& drumRoles();
    // The role a label plays: a clap stands in for a snare.
    static std::string_view roleOf(std::string_view label) { return label == "Clap" ? "Snare" : label; }
    // A first rhythm for a label that is no drum role; none for a drum role.
    static std::optional<std::string> accompaniment(std::string_view label);
    // Exactly 16 steps: step i is on when user-perceived character i is "x".
    static std::vector<bool> parse(std::string_view rhythm);
    // Line breaks become single spaces, spaces and tabs trimmed from both
    // ends, at most 40 characters; none when nothing is left.
    static std::optional<std::string> cleanName(std::string_view text);
    // Built-in grooves first, so a user groove never hides one.
    static std::optional<DrumPreset> preset(const std::optional<std::string>& id, const std::vector<DrumPreset>& among);

    // All six keys written and required; throws RecordCodingError.
    std::string toJson() const;
    static DrumPreset fromJson(std::string_view json);

    bool operator==(const DrumPreset&) const = default;
};

}  // namespace velk
