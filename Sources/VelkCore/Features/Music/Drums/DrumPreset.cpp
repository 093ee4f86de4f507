/*
 * Keeps the built-in grooves as text and turns rhythm text into sixteen on/off steps. The first
 * call of all() unpacks the table into presets, which later calls share unchanged. hits() turns a
 * label into a role, picks a rhythm by occurrence and has parse() read it; without a rhythm, a
 * built-in groove falls back to accompaniment() and a user groove stays silent. cleanName() and
 * preset() serve naming a groove and finding it by id.
 */
#include "VelkCore/Features/Music/Drums/DrumPreset.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "VelkCore/Support/Text/UnicodeText.hpp"

namespace velk {
namespace {

// Plain pointers and numbers, so the table can be a compile-time constant; all() makes the
// strings. Rhythms are matched by position, entry i belonging to grooveRoleOrder[i].
struct BuiltInGroove {
    const char* id;
    const char* name;
    double bpm;
    double swingPercent;
    // Kick, Snare, Hi-hat, Cymbal, Percussion, Tom, Rimshot, Cowbell; a second
    // rhythm for a role follows the first after a "|".
    std::array<const char*, 8> rhythms;
};

// The order must match the cells of every groove below, or a role would play another's rhythm.
// drumRoles() is built from it too. Clap is absent because roleOf() turns it into Snare.
constexpr std::array<const char*, 8> grooveRoleOrder = {"Kick",       "Snare", "Hi-hat",  "Cymbal",
                                                        "Percussion", "Tom",   "Rimshot", "Cowbell"};

// The character position is the step: "x...x...x...x..." hits steps 0, 4, 8 and 12. In House the
// first Hi-hat track plays 2, 6, 10 and 14, and a second one plays every even step.
constexpr std::array<BuiltInGroove, 8> builtInGrooves = {{
    {"house", "House", 124, 54,
     {"x...x...x...x...", "....x.......x...", "..x...x...x...x.|x.x.x.x.x.x.x.x.", "x...............",
      ".x..x..x..x..x..|...x.......x...x", "..............x.", "..x.......x.....", "x..x..x...x..x.."}},
    {"techno", "Techno", 132, 50,
     {"x...x...x...x...|..x...x...x...x.", "....x.......x...", "..x...x...x...x.|xxxxxxxxxxxxxxxx",
      "..............x.", "..x..x..x..x..x.|.x..x..x..x..x..", "...........x...x", "...x......x....x",
      "..x...x...x...x."}},
    {"dnb", "Drum & Bass", 174, 50,
     {"x.........x.....|..........x.....", "....x.......x...", "x.x.x.x.x.x.x.x.|..x...x...x...x.",
      "x...............", "...x..x....x..x.|..x......x......", "..........x...xx", "...x.......x....",
      "x..x..x.x......."}},
    {"hiphop", "Hip-Hop", 90, 58,
     {"x.....x..x......|..........x.....", "....x.......x...", "x.x.x.x.x.x.x.x.|..x...x...x...x.",
      "x...............", "...x......x....x", "..............x.", "..x......x......", "x..x......x.x..."}},
    {"trap", "Trap", 140, 50,
     {"x.........x.....|..x......x......", "........x.......", "x.x.x.x.x.x.xxxx|..x...x...x...x.",
      "x...............", "...x......x...x.", "..............xx", "...x......x....x", "x..x..x.x..x..x."}},
    {"breakbeat", "Breakbeat", 135, 52,
     {"x.....x..x......|x..x..x.........", "....x.......x..x", "x.x.x.x.x.x.x.x.|..x...x...x...x.",
      "x...............", "..x..x....x..x..", "...........x.x..", "..x.......x..x..", "x..x..x...x....."}},
    {"reggaeton", "Reggaeton", 96, 50,
     {"x...x...x...x...", "...x..x....x..x.", "x.x.x.x.x.x.x.x.|..x...x...x...x.", "x...............",
      "..x...x...x...x.", "..............x.", ".x..x..x.x..x...", "x..x..x.x..x..x."}},
    {"electro", "Electro", 128, 50,
     {"x.....x...x.....|x.......x.......", "....x.......x...", "x.x.x.x.x.x.x.x.|..x...x...x...x.",
      "x...............", ".x..x..x..x..x..|...x..x...x..x..", "..........x.x...", "..x..x....x.....",
      "x..x..x...x..x.."}},
}};

std::vector<std::string> splitRhythms(std::string_view cell) {
    std::vector<std::string> out;
    while (true) {
        const auto bar = cell.find('|');
        out.emplace_back(cell.substr(0, bar));
        // Must leave before the prefix is removed: npos + 1 wraps to 0, so the loop would never
        // end. A cell without "|" gives one rhythm, an empty cell one empty rhythm.
        if (bar == std::string_view::npos) return out;
        cell.remove_prefix(bar + 1);
    }
}

// The cast matters where char is signed: a byte such as 0xE2 would be negative there and pass as
// ASCII.
bool isPlainRhythmText(std::string_view text) {
    // One byte is one character unless it is outside ASCII or a CR, which
    // joins a following LF into one character.
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80 && c != '\r'; });
}

// The byte length of the line break at the front of `text`, or 0.
std::size_t lineBreakLength(std::string_view text) {
    if (text.empty()) return 0;
    const char c = text[0];
    if (c == '\r') return text.size() > 1 && text[1] == '\n' ? 2 : 1;
    if (c == '\n' || c == '\v' || c == '\f') return 1;
    // 0xC2 and 0xE2 only ever start a character in UTF-8, so cleanName() can advance byte by byte
    // without matching a break inside another character.
    if (text.starts_with("\xC2\x85")) return 2;                               // next line
    if (text.starts_with("\xE2\x80\xA8") || text.starts_with("\xE2\x80\xA9")) return 3;  // line, paragraph separator
    return 0;
}

}  // namespace

// A built-in groove is named from the table by its id, whatever its `name` field holds; the field
// serves user grooves and ids the table lacks.
std::string DrumPreset::displayName() const {
    if (isUser) return name;
    for (const auto& groove : builtInGrooves)
        if (id == groove.id) return groove.name;
    return name;
}

std::vector<bool> DrumPreset::hits(const std::optional<std::string>& label, std::int64_t occurrence) const {
    if (!label) return std::vector<bool>(stepCount, false);
    const std::string_view role = roleOf(*label);
    const auto found = rhythms.find(std::string(role));
    if (found != rhythms.end() && !found->second.empty()) {
        const auto count = static_cast<std::int64_t>(found->second.size());
        // Occurrences wrap around: with two rhythms, the third track (occurrence 2) gets rhythm 0
        // again. A negative occurrence counts as 0, since its remainder could be negative and turn
        // into a huge index. The emptiness test above keeps the divisor from being 0.
        return parse(found->second[static_cast<std::size_t>(std::max<std::int64_t>(occurrence, 0) % count)]);
    }
    if (!isUser)
        if (const auto rhythm = accompaniment(role)) return parse(*rhythm);
    return std::vector<bool>(stepCount, false);
}

// Keeps the id, tempo, swing and rhythms. With isUser set, displayName() returns the new name and
// hits() no longer falls back to an accompaniment.
DrumPreset DrumPreset::asUserPreset(std::string named) const {
    DrumPreset copy = *this;
    copy.name = std::move(named);
    copy.isUser = true;
    return copy;
}

const std::vector<DrumPreset>& DrumPreset::all() {
    static const std::vector<DrumPreset> grooves = [] {
        std::vector<DrumPreset> out;
        for (const auto& groove : builtInGrooves) {
            DrumPreset preset{groove.id, groove.name, groove.bpm, groove.swingPercent, {}, false};
            // House's Hi-hat cell, for one, becomes a list of two rhythms under "Hi-hat".
            for (std::size_t role = 0; role < grooveRoleOrder.size(); ++role)
                preset.rhythms.emplace(grooveRoleOrder[role], splitRhythms(groove.rhythms[role]));
            out.push_back(std::move(preset));
        }
        return out;
    }();
    return grooves;
}

const std::set<std::string, std::less<>>& DrumPreset::drumRoles() {
    static const std::set<std::string, std::less<>> roles(grooveRoleOrder.begin(), grooveRoleOrder.end());
    return roles;
}

// Expects a role rather than a raw label: "Clap" is not in drumRoles() and would get the last
// rhythm. hits() passes the role, and DrumStarter deals with Clap before calling. An unknown label
// gets a single hit on step 0.
std::optional<std::string> DrumPreset::accompaniment(std::string_view label) {
    if (drumRoles().contains(label)) return std::nullopt;
    if (label == "Bass") return "x..x..x...x..x..";
    if (label == "Pluck") return "x..x..x...x.x...";
    if (label == "Synth" || label == "Keys" || label == "Guitar") return "x.....x.....x...";
    if (label == "Lead" || label == "Brass & Winds" || label == "Bells") return "x.......x.......";
    return "x...............";
}

std::vector<bool> DrumPreset::parse(std::string_view rhythm) {
    std::vector<bool> steps(stepCount, false);
    if (isPlainRhythmText(rhythm)) {
        // Text shorter than 16 leaves the remaining steps off, and text beyond 16 is ignored. An
        // upper-case "X" is a rest.
        for (std::size_t i = 0; i < steps.size() && i < rhythm.size(); ++i) steps[i] = rhythm[i] == 'x';
        return steps;
    }
    for (std::size_t i = 0; i < steps.size() && !rhythm.empty(); ++i) {
        const std::string_view character = UnicodeText::prefixCharacters(rhythm, 1);
        if (character.empty()) break;
        // An "x" with a combining accent is one character that differs from "x", so it takes one
        // step and is a rest. Going by bytes would shift the steps after it.
        steps[i] = character == "x";
        rhythm.remove_prefix(character.size());
    }
    return steps;
}

std::optional<std::string> DrumPreset::cleanName(std::string_view text) {
    std::string joined;
    std::size_t lineStart = 0;
    const auto addLine = [&](std::string_view line) {
        // Empty lines add nothing, so "a", two line breaks and "b" become "a b" with one space.
        if (line.empty()) return;
        if (!joined.empty()) joined += ' ';
        joined += line;
    };
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t breakLength = lineBreakLength(text.substr(at));
        if (breakLength == 0) {
            ++at;
            continue;
        }
        addLine(text.substr(lineStart, at - lineStart));
        at += breakLength;
        lineStart = at;
    }
    addLine(text.substr(lineStart));
    // Trimmed before the cut, so leading blanks do not use up the 40 characters. The result is
    // copied because the view points into the local `joined`.
    const std::string_view trimmed = UnicodeText::trimmingWhitespaces(joined);
    if (trimmed.empty()) return std::nullopt;
    return std::string(UnicodeText::prefixCharacters(trimmed, maxNameLength));
}

std::optional<DrumPreset> DrumPreset::preset(const std::optional<std::string>& id,
                                             const std::vector<DrumPreset>& among) {
    if (!id) return std::nullopt;
    for (const auto& groove : all())
        if (groove.id == *id) return groove;
    for (const auto& groove : among)
        if (groove.id == *id) return groove;
    return std::nullopt;
}

}  // namespace velk
