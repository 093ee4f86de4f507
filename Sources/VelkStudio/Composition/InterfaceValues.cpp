/*
 * Turns small interface states into texts, stored keys, hashes and flags. The search texts build
 * on one sentence that lists the captions, and the settings tabs convert to and from stored
 * strings through one table. Drop zones hash by kind and content so they can key a map. The
 * caption cache drops its oldest query past a fixed limit, and the accessibility override reads
 * the environment a single time into a shared table.
 */
#include "VelkStudio/Composition/InterfaceValues.hpp"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <unordered_map>

#include "VelkCore/Support/Text/Plural.hpp"

extern char** environ;

namespace velk {

namespace SearchFocus {

namespace {
std::optional<std::string> alsoSearchedFor(const std::vector<std::string>& captions) {
    if (captions.empty()) return std::nullopt;
    std::vector<std::string> quoted;
    quoted.reserve(captions.size());
    for (const auto& caption : captions) quoted.push_back("\u201C" + caption + "\u201D");
    return "Also searched for " + localizedList(quoted) + ".";
}
}  // namespace

std::string prompt(bool textSearchAvailable) {
    return textSearchAvailable ? "Search or describe a sound" : "Search by name";
}

std::string help(const std::vector<std::string>& captions) {
    const auto also = alsoSearchedFor(captions);
    return also ? "Search by name, or describe a sound. " + *also : "Search by name, or describe a sound";
}

// The special line needs both no captions and nothingAdded; otherwise the shorter overload
// decides.
std::string help(const std::vector<std::string>& captions, bool nothingAdded) {
    if (!captions.empty() || !nothingAdded) return help(captions);
    return "Search by name, or describe a sound. The language model found nothing to add to this description.";
}

std::string label(const std::vector<std::string>& captions) {
    const auto also = alsoSearchedFor(captions);
    return also ? "Search. " + *also : "Search";
}

}  // namespace SearchFocus

// byText and order hold the same queries, so both must change together. A query kept again gets
// its new captions but stays at its old place in order: it does not become younger.
void CaptionCache::keep(std::vector<std::string> captions, const std::string& text) {
    const bool isNew = byText.find(text) == byText.end();
    byText[text] = std::move(captions);
    if (isNew) order.push_back(text);
    // With a limit of 64, the 65th distinct query pushes out order.front(); the map entry goes
    // first because its key is read from that element.
    while (order.size() > limit) {
        byText.erase(order.front());
        order.erase(order.begin());
    }
}

namespace {
// These strings are what gets stored, so changing one makes settingsTabFrom miss a choice saved
// earlier. Species is saved as "birds" although its title reads "Species".
constexpr std::pair<SettingsTab, std::string_view> settingsTabs[] = {
    {SettingsTab::general, "general"}, {SettingsTab::sidebar, "sidebar"}, {SettingsTab::devices, "devices"},
    {SettingsTab::species, "birds"},   {SettingsTab::models, "models"},   {SettingsTab::privacy, "privacy"},
    {SettingsTab::advanced, "advanced"},
};
}  // namespace

std::string_view rawValue(SettingsTab tab) {
    for (const auto& [candidate, raw] : settingsTabs) {
        if (candidate == tab) return raw;
    }
    return "general";
}

std::string_view title(SettingsTab tab) {
    switch (tab) {
        case SettingsTab::general: return "General";
        case SettingsTab::sidebar: return "Sidebar";
        case SettingsTab::devices: return "Devices";
        case SettingsTab::species: return "Species";
        case SettingsTab::models: return "Models";
        case SettingsTab::privacy: return "Privacy";
        case SettingsTab::advanced: return "Advanced";
    }
    return "General";
}

std::optional<SettingsTab> settingsTabFrom(std::string_view raw) {
    for (const auto& [tab, candidate] : settingsTabs) {
        if (candidate == raw) return tab;
    }
    return std::nullopt;
}

std::size_t DropZone::hashValue() const {
    // Starting from the variant's index gives a DrumTrack and a MelodyTrack with the same id
    // different seeds. Drums and Melody carry no data, so their hash is the index alone, 1 and 2.
    // A new alternative with a field needs its own branch below, or all its values collide.
    std::size_t seed = value.index();
    const auto mix = [&seed](std::size_t part) { seed ^= part + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); };
    std::visit(
        [&](const auto& zone) {
            using Zone = std::decay_t<decltype(zone)>;
            if constexpr (std::is_same_v<Zone, DrumTrack> || std::is_same_v<Zone, MelodyTrack>) {
                mix(std::hash<std::string>{}(zone.id));
            } else if constexpr (std::is_same_v<Zone, Collection>) {
                mix(std::hash<std::int64_t>{}(zone.id));
            } else if constexpr (std::is_same_v<Zone, DrumInsert>) {
                mix(std::hash<int>{}(zone.position));
            }
        },
        value);
    return seed;
}

namespace PanelAccessibilityPolicy {

// Both lookups must succeed before the system value is overruled. With the snapshot variable
// present, "1" gives true and any other value, even an empty one, gives false.
bool override(std::string_view variable, bool systemValue, const Environment& environment) {
    if (!environment("TESSMERE_SNAPSHOT")) return systemValue;
    const auto value = environment(variable);
    if (!value) return systemValue;
    return *value == "1";
}

bool override(std::string_view variable, bool systemValue) {
    // Read once: the answer must not change during a run.
    static const std::unordered_map<std::string, std::string> env = [] {
        std::unordered_map<std::string, std::string> values;
        for (char** entry = environ; entry && *entry; ++entry) {
            const std::string_view line(*entry);
            const auto equals = line.find('=');
            // Splits at the first '=', so a value may contain more of them; an entry without one
            // is skipped.
            if (equals != std::string_view::npos) {
                values.emplace(std::string(line.substr(0, equals)), std::string(line.substr(equals + 1)));
            }
        }
        return values;
    }();
    return override(variable, systemValue, [](std::string_view name) -> std::optional<std::string> {
        const auto found = env.find(std::string(name));
        return found == env.end() ? std::nullopt : std::optional<std::string>(found->second);
    });
}

}  // namespace PanelAccessibilityPolicy

std::string SampleRemovalRequest::title() const {
    return "Remove " +
           Plural::count(static_cast<std::int64_t>(ids.size()), "%lld not found sample", "%lld not found samples") +
           " from the Library?";
}

}  // namespace velk
