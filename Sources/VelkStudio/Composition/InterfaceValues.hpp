#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "VelkCore/Model/Records/IndexRecords.hpp"
#include "VelkCore/Storage/Store/FolderRemovalSummary.hpp"

namespace velk {

// The toolbar search field's texts.
namespace SearchFocus {
std::string prompt(bool textSearchAvailable);
// Beside the field while a description search waits for the listening
// model's first load.
inline constexpr std::string_view gettingReadyNote = "Getting the listening model ready\u2026";
std::string help(const std::vector<std::string>& captions);
// The same once the language model has written for a sentence: with no
// caption that added to it, one line says so.
std::string help(const std::vector<std::string>& captions, bool nothingAdded);
std::string label(const std::vector<std::string>& captions);
}  // namespace SearchFocus

// Captions written for descriptive searches, by query text; the oldest
// query goes first once more than `limit` are kept.
struct CaptionCache {
    static constexpr std::size_t limit = 64;
    std::map<std::string, std::vector<std::string>> byText;
    std::vector<std::string> order;  // oldest first

    void keep(std::vector<std::string> captions, const std::string& text);
    bool operator==(const CaptionCache&) const = default;
};

// The settings window's tabs; the raw values are stored under "settings.tab".
enum class SettingsTab { general, sidebar, devices, species, models, privacy, advanced };
inline constexpr std::string_view settingsTabKey = "settings.tab";
std::string_view rawValue(SettingsTab tab);
std::optional<SettingsTab> settingsTabFrom(std::string_view raw);
// Every tab in the window's order, and its title ("General", "Species").
inline constexpr SettingsTab allSettingsTabs[] = {SettingsTab::general, SettingsTab::sidebar, SettingsTab::devices,
                                                  SettingsTab::species, SettingsTab::models,  SettingsTab::privacy,
                                                  SettingsTab::advanced};
std::string_view title(SettingsTab tab);

// Where a drag may land.
struct DropZone {
    struct DrumTrack { std::string id; bool operator==(const DrumTrack&) const = default; };
    struct Drums { bool operator==(const Drums&) const = default; };
    struct Melody { bool operator==(const Melody&) const = default; };
    struct MelodyTrack { std::string id; bool operator==(const MelodyTrack&) const = default; };
    struct Collection { std::int64_t id; bool operator==(const Collection&) const = default; };
    struct DrumInsert { int position; bool operator==(const DrumInsert&) const = default; };
    std::variant<DrumTrack, Drums, Melody, MelodyTrack, Collection, DrumInsert> value;

    bool operator==(const DropZone&) const = default;
    std::size_t hashValue() const;
};

// Screenshot runs may force the floating panels' accessibility settings:
// only with "TESSMERE_SNAPSHOT" present does a named variable count, and
// then only its value "1" means on.
namespace PanelAccessibilityPolicy {
using Environment = std::function<std::optional<std::string>(std::string_view)>;
bool override(std::string_view variable, bool systemValue, const Environment& environment);
// With the process environment, read once.
bool override(std::string_view variable, bool systemValue);
}  // namespace PanelAccessibilityPolicy

struct SampleRemovalRequest {
    std::vector<std::int64_t> ids;
    std::optional<FolderRemovalSummary> summary;
    std::string title() const;
};

struct RootRemovalRequest {
    RootRecord root;
    std::optional<FolderRemovalSummary> summary;
};

struct ClusterInfo {
    int id = 0;
    int count = 0;
    std::string label;
    std::string detail;
    bool operator==(const ClusterInfo&) const = default;
};

struct DemoPlan {
    std::string destination;
    std::string folder;
    std::vector<std::string> created;
};

}  // namespace velk
