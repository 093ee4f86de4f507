/*
 * Works out, without touching a toolkit, what a settings window shows: the tab to open and its
 * symbol, the sidebar's rows and moves, and the privacy texts. Nothing here keeps state. The
 * sidebar functions only read the layout they are given, so a move comes back as a value for the
 * caller to apply. The privacy functions share one helper that picks which settings they describe,
 * so their texts agree when they get the same argument.
 */
#include "VelkStudio/Composition/Settings/SettingsValues.hpp"

#include "VelkCore/Features/App/Support/HelpLinks.hpp"
#include "VelkCore/Features/App/Support/ServiceSettings.hpp"
#include "VelkCore/Features/App/Support/NetworkConnections.hpp"
#include "VelkCore/Model/Product/ProductIdentity.hpp"
#include "VelkStudio/Composition/Library/SidebarValues.hpp"

namespace velk {

std::string_view symbol(SettingsTab tab) {
    switch (tab) {
        case SettingsTab::general: return "gearshape";
        case SettingsTab::sidebar: return "sidebar.left";
        case SettingsTab::devices: return "externaldrive";
        case SettingsTab::species: return "bird";
        case SettingsTab::models: return "arrow.down.circle";
        case SettingsTab::privacy: return "hand.raised";
        case SettingsTab::advanced: return "gearshape.2";
    }
    // Reached only by a value outside the listed cases. With no default in the switch, a compiler
    // that warns about unhandled enum values can point out a newly added tab.
    return "gearshape";
}

SettingsTab settingsSelection(std::optional<SettingsTab> initialTab, const std::optional<std::string>& stored) {
    if (initialTab) return *initialTab;
    if (!stored) return SettingsTab::general;
    // These two names are compared before the general lookup, so they select their tabs whatever
    // settingsTabFrom makes of them.
    if (*stored == "developer") return SettingsTab::advanced;
    if (*stored == "species") return SettingsTab::species;
    return settingsTabFrom(*stored).value_or(SettingsTab::general);
}

std::optional<std::string> settingsTabToStore(std::optional<SettingsTab> initialTab, SettingsTab tab) {
    // Storing nothing here keeps the user's remembered tab from being replaced while the window
    // was opened on a tab chosen for it.
    if (initialTab) return std::nullopt;
    return std::string(rawValue(tab));
}

ReleaseChannel GeneralSettings::channelFor(bool includeBeta) {
    return includeBeta ? ReleaseChannel::beta : ReleaseChannel::stable;
}

// A hidden section in the order still gets its row, only unchecked, so it can be switched on
// again. With three sections, row 0 can only move down, row 1 both ways and row 2 only up; a
// single row can do neither.
std::vector<SidebarSettingsRow> SidebarSettings::rows(const SidebarLayout& layout) {
    std::vector<SidebarSettingsRow> result;
    const auto count = static_cast<std::int64_t>(layout.order.size());
    result.reserve(layout.order.size());
    for (std::int64_t position = 0; position < count; ++position) {
        const SidebarSection section = layout.order[static_cast<std::size_t>(position)];
        const std::string name(title(section));
        SidebarSettingsRow row;
        row.section = section;
        row.title = name;
        row.checked = !layout.isHidden(section);
        if (const auto note = availabilityNote(section)) row.note = std::string(*note);
        row.canMoveUp = position > 0;
        row.canMoveDown = position + 1 < count;
        row.upTip = "Move " + name + " up";
        row.downTip = "Move " + name + " down";
        result.push_back(std::move(row));
    }
    return result;
}

bool SidebarSettings::resetEnabled(const SidebarLayout& layout) { return !layout.isDefault(); }

std::optional<SidebarSettings::Move> SidebarSettings::step(const SidebarLayout& layout, std::int64_t position,
                                                           std::int64_t by) {
    // A step of 0 is refused here because the line below would otherwise treat it as a step down.
    if (by == 0 || !layout.canMove(position, by)) return std::nullopt;
    // From position 2, a step of -1 gives destination 1, while +1 gives 4: the moved row still
    // counts at its old place, so the destination has to lie past row 3.
    return Move{{position}, by < 0 ? position + by : position + by + 1};
}

std::int64_t SidebarSettings::dropDestination(std::int64_t row, DropPlace place, std::int64_t count) {
    // A row outside 0 to count - 1 is treated like empty space and goes to the end. In a list of
    // 5, dropping above or on row 2 gives 2, below it 3, and below row 4 gives 5, the end.
    if (place == DropPlace::empty || row < 0 || row >= count) return count;
    return place == DropPlace::below ? row + 1 : row;
}

namespace {
// Null selects this build's settings. A given object is returned by reference, not copied, so it
// must outlive the use of the result.
const ServiceSettings& privacySettingsOr(const ServiceSettings* settings) {
    return settings ? *settings : ServiceSettings::build();
}
}  // namespace

std::string PrivacySettings::introduction(const ServiceSettings* settings) {
    const std::string product(ProductIdentity::name);
    // The promise that nothing is sent without a click gets its exception only when these settings
    // check for updates, so the sentence has to follow this flag.
    const bool checks = privacySettingsOr(settings).checksForUpdates();
    return "Your audio files, your library and what " + product +
           "'s listening hears never leave this computer. Nothing about you or your library is sent without a "
           "click" + std::string(checks ? ", except the automatic update check listed below" : "") +
           ". These are the only times " + product + " goes online:";
}

std::vector<PrivacySection> PrivacySettings::sections(const ServiceSettings* settings) {
    std::vector<PrivacySection> result;
    for (const NetworkConnection& connection : NetworkConnections::rows(privacySettingsOr(settings))) {
        PrivacySection section;
        section.title = connection.title;
        // The toggle hangs on this exact id. If the id changed in the connection table, the
        // section would lose its toggle and show a Choice row instead whenever the connection has
        // a control.
        section.toggle = connection.id == "updates";
        section.rows = {{"When", connection.when}, {"Sent", connection.sent}, {"Kept", connection.kept}};
        // The updates row's toggle stands where its choice would.
        if (!section.toggle && connection.control) section.rows.push_back({"Choice", *connection.control});
        result.push_back(std::move(section));
    }
    return result;
}

std::string PrivacySettings::closing(const ServiceSettings* settings) {
    const ServiceSettings& s = privacySettingsOr(settings);
    const std::string product(ProductIdentity::name);
    // The maker's name, address, email and authority are read only in this branch; the other text
    // does without them.
    if (s.namesMaker())
        return s.makerName + " (" + s.makerAddress + ") is responsible for what " + product +
               " and its website keep. Write to " + s.privacyEmail +
               " to see a copy of your data, to have it corrected or to have it deleted. You can also complain to " +
               s.privacyAuthority + ".";
    // No one was named: say only what this copy itself does.
    return "What " + product +
           " keeps about you and your library (the library, your settings and any crash reports) stays in its data "
           "and settings folders on this computer, and nothing of it is sent anywhere without your action. To see, "
           "change or delete it, open or remove those folders; your audio files are never changed.";
}

bool PrivacySettings::hasPolicyLink(const ServiceSettings* settings) { return privacySettingsOr(settings).hasWebsite(); }

}  // namespace velk
