/*
 * Reads settings files and prints what each holds about the sidebar as one JSON object. The layout
 * and the open rows are loaded separately from the same preferences, then joined: sections as
 * names, in order, hidden and collapsed lists, and open rows as the nesting state keeps them.
 */
#include <nlohmann/json.hpp>

#include "Command.hpp"
#include "VelkCore/Features/Library/List/Sidebar/SidebarLayout.hpp"
#include "VelkCore/Support/State/Preferences.hpp"

namespace {

// The parameter is auto so that one function serves the order, hidden and collapsed members
// whatever container each uses. Names come out in the container's own iteration order.
velkdev::Json sectionNames(const auto& sections) {
    auto names = velkdev::Json::array();
    for (const velk::SidebarSection section : sections) names.push_back(std::string(velk::toString(section)));
    return names;
}

VELKDEV_COMMAND("sidebar", "PREFS.json", "print the sidebar layout and open rows a settings file holds",
                [](const velkdev::Args& args) {
                    return velkdev::forEachInput(args, [](const std::string& file) {
                        // Opened anew for each file, so no settings carry over from one argument
                        // to the next.
                        const velk::JSONFilePreferences preferences(file);
                        const auto layout = velk::SidebarLayout::load(preferences);
                        const auto nesting = velk::SidebarNestingState::load(preferences);
                        return velkdev::Json{
                            {"order", sectionNames(layout.order)},
                            {"hidden", sectionNames(layout.hidden)},
                            {"collapsed", sectionNames(layout.collapsed)},
                            {"isDefault", layout.isDefault()},
                            {"openFolders", nesting.openFolders},
                            {"openCollections", nesting.openCollections},
                            {"openSticks", nesting.openSticks},
                        };
                    });
                });

}  // namespace
