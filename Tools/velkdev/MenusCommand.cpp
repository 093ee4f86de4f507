// velkdev menus --library DATA_DIR [--focus ID] [--select ID,...] [--frozen]:
// the menu bar's values for a library and a selection, as the window would
// draw them.
#include <utility>
#include <nlohmann/json.hpp>


#include <filesystem>
#include <set>
#include <stdexcept>

#include "Command.hpp"
#include "OpenedModel.hpp"
#include "Options.hpp"
#include "VelkCore/State/Library/SelectionState.hpp"
#include "VelkStudio/Coordination/AppModel.hpp"
#include "VelkStudio/Coordination/AppModelMenus.hpp"

namespace {

using velkdev::Json;

// Flattens a menu's items to plain values. A null "checked" means the item has no check state at
// all, while false means it has one and is off; a null "key" means no shortcut.
Json itemsJson(const std::vector<velk::MenuItem>& items) {
    Json list = Json::array();
    for (const auto& item : items) {
        // Separators have no title or state to report, so positions in the output are not
        // positions in the drawn menu.
        if (item.kind == velk::MenuItem::Kind::separator) continue;
        list.push_back(Json{{"title", item.title},
                            {"key", item.key ? Json(item.key->text()) : Json(nullptr)},
                            {"enabled", item.enabled},
                            {"checked", item.checked ? Json(*item.checked) : Json(nullptr)}});
    }
    return list;
}

// Parses the options, opens the library's model and builds the menu bar from the model's inputs
// and the selection given on the command line. No window is made.
Json showMenus(const velkdev::Args& args) {
    const velkdev::Options options(args, {"--frozen"}, {"--library", "--focus", "--select"});
    const std::filesystem::path folder = options.libraryFile().parent_path();
    std::optional<std::int64_t> focus;
    // Without --focus this stays empty, which is not the same as an id of 0. Focus and selection
    // are independent, so an id given to --focus is not added to the selected ones.
    if (const auto text = options.value("--focus")) focus = options.integer(*text);
    velk::SelectionState::IDs selected;
    if (const auto text = options.value("--select"))
        for (const auto id : options.integers(*text)) selected.insert(id);

    Json bar = Json::array();
    // The bar is filled from inside the callback with copied values, so nothing in it refers to
    // the model after the callback returns.
    velkdev::withOpenedModel(folder, [&](velk::AppModel& model) {
        const auto menus = velk::makeAppModelMenus(model);
        auto inputs = menus->menuInputs();
        // A selection of its own, passed alongside the model, so the model's own selection state
        // is not changed to describe the menus.
        const velk::SelectionState selection(selected, focus);
        velk::describeSelection(inputs, model, selection);
        // Set after the selection has been described, so the command line has the last word on it.
        inputs.frozen = options.has("--frozen");
        // The window runs these itself, whatever the model has.
        const std::set<velk::MenuCommand> windowCommands{velk::MenuCommand::about, velk::MenuCommand::settings,
                                                         velk::MenuCommand::quit, velk::MenuCommand::keyboardShortcuts,
                                                         velk::MenuCommand::acknowledgements};
        // A command counts as available if it is one of the window's own or the model's menus can
        // perform it; without the first test, items such as Settings would depend on the model's
        // answer.
        for (const auto& menu : velk::buildMenuBar(inputs, [&](velk::MenuCommand command) {
                 return windowCommands.contains(command) || menus->canPerform(command);
             })) {
            bar.push_back(Json{{"menu", menu.title}, {"items", itemsJson(menu.items)}});
        }
    });
    return bar;
}

VELKDEV_COMMAND("menus", "--library DATA_DIR [--focus ID] [--select ID,...] [--frozen]",
                "the menu bar's items for a library and a selection: title, key, enabled, checked",
                [](const velkdev::Args& args) { return velkdev::single([&] { return showMenus(args); }); });

}  // namespace
