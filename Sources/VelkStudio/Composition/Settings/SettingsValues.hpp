#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "VelkCore/Features/Library/List/Sidebar/SidebarLayout.hpp"
#include "VelkCore/Features/Updates/ReleaseChannel.hpp"
#include "VelkStudio/Composition/InterfaceValues.hpp"

namespace velk {

struct ServiceSettings;

// What the settings window shows and stores, decided without the toolkit.
namespace SettingsWindowValues {
inline constexpr int width = 520;
inline constexpr int height = 500;
inline constexpr std::string_view title = "Settings";
}  // namespace SettingsWindowValues

// The symbol of a tab's item ("gearshape", "bird").
std::string_view symbol(SettingsTab tab);

// The tab the window shows: `initialTab` when one is given; else the stored
// name decides ("developer" and "species" are names of old), anything
// unknown or nothing stored selecting General.
SettingsTab settingsSelection(std::optional<SettingsTab> initialTab, const std::optional<std::string>& stored);
// What choosing `tab` stores under "settings.tab": its raw value, or
// nothing when the window was opened on a given tab.
std::optional<std::string> settingsTabToStore(std::optional<SettingsTab> initialTab, SettingsTab tab);

// The General tab's rows.
namespace GeneralSettings {
inline constexpr std::string_view section = "Updates";
inline constexpr std::string_view automaticChecks = "Check for updates automatically";
inline constexpr std::string_view betaVersions = "Include beta versions";
inline constexpr std::string_view betaNote = "Early test builds; may be less stable.";
// The channel "Include beta versions" stores when switched on or off.
ReleaseChannel channelFor(bool includeBeta);
}  // namespace GeneralSettings

// One row of the Sidebar tab.
struct SidebarSettingsRow {
    SidebarSection section = SidebarSection::filters;
    std::string title;
    bool checked = true;  // the section is not hidden
    std::optional<std::string> note;
    bool canMoveUp = false;
    bool canMoveDown = false;
    std::string upTip;    // also the up button's accessible name
    std::string downTip;

    bool operator==(const SidebarSettingsRow&) const = default;
};

namespace SidebarSettings {
inline constexpr std::string_view reset = "Reset";
inline constexpr std::string_view resetTip = "List every section again, in the original order";
inline constexpr std::string_view moveUp = "Move Up";
inline constexpr std::string_view moveDown = "Move Down";

// The rows in the layout's order.
std::vector<SidebarSettingsRow> rows(const SidebarLayout& layout);
bool resetEnabled(const SidebarLayout& layout);
// The list move of one step from `position` (a list move counts its
// destination before the moved row is taken out: down is position + 2);
// none when the step would leave the list.
struct Move {
    std::set<std::int64_t> offsets;
    std::int64_t destination = 0;
    bool operator==(const Move&) const = default;
};
std::optional<Move> step(const SidebarLayout& layout, std::int64_t position, std::int64_t by);
// Where a row dropped over the list goes: before the row it lands above or
// on, after the one it lands below, at the end over empty space.
enum class DropPlace { above, on, below, empty };
std::int64_t dropDestination(std::int64_t row, DropPlace place, std::int64_t count);
}  // namespace SidebarSettings

// One section of the Privacy tab.
struct PrivacySection {
    struct Row {
        std::string label;
        std::string value;
        bool operator==(const Row&) const = default;
    };
    std::string title;
    bool toggle = false;  // the automatic-check toggle heads it
    std::vector<Row> rows;
    bool operator==(const PrivacySection&) const = default;
};

namespace PrivacySettings {
inline constexpr std::string_view toggle = "Check for updates automatically";
inline constexpr std::string_view yourData = "Your data";
inline constexpr std::string_view policyLink = "Read the Privacy Policy";
// Each text speaks of what a build with `settings` does (none: this build).
std::string introduction(const ServiceSettings* settings = nullptr);
// One section per network connection, in the table's order.
std::vector<PrivacySection> sections(const ServiceSettings* settings = nullptr);
// Who answers for the user's data when the build names a maker; otherwise
// only what stays on this computer and how the user reaches it.
std::string closing(const ServiceSettings* settings = nullptr);
// Whether the tab links to a privacy policy: only a build with a website has one.
bool hasPolicyLink(const ServiceSettings* settings = nullptr);
}  // namespace PrivacySettings

}  // namespace velk
