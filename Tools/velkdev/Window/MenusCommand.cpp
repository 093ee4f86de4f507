// velkdev menus --library DATA_DIR [--focus ID] [--select ID,...] [--frozen]:
// the menu bar's values for a library and a selection, as the window would
// draw them.
#include <utility>
#include <nlohmann/json.hpp>


#include <filesystem>
#include <stdexcept>

#include "Command.hpp"
#include "OpenedModel.hpp"
#include "Options.hpp"
#include "VelkCore/State/Library/SelectionState.hpp"
#include "VelkStudio/Coordination/AppModelMenus.hpp"
#include "VelkStudio/Coordination/Menus/LibraryMenuEntries.hpp"
#include "VelkStudio/Coordination/Menus/MenuRegistry.hpp"
#include "VelkStudio/Coordination/Menus/SelectionMenuFacts.hpp"

namespace {

using velkdev::Json;

// Turns the items of one menu into JSON, leaving out separators, which have no values to print. A
// missing key becomes null, and so does a missing check: null means the item has no check mark,
// false that it has one and is unchecked.
Json itemsJson(const std::vector<velk::MenuItem>& items) {
    Json list = Json::array();
    for (const auto& item : items) {
        if (item.kind == velk::MenuItem::Kind::separator) continue;
        list.push_back(Json{{"title", item.title},
                            {"key", item.key ? Json(item.key->text()) : Json(nullptr)},
                            {"enabled", item.enabled},
                            {"checked", item.checked ? Json(*item.checked) : Json(nullptr)}});
    }
    return list;
}

Json showMenus(const velkdev::Args& args) {
    const velkdev::Options options(args, {"--frozen"}, {"--library", "--focus", "--select"});
    // The option yields the library's file, while the model is opened from the folder that holds
    // it.
    const std::filesystem::path folder = options.libraryFile().parent_path();
    // Stays empty without --focus, so "no focus" is never mixed up with some ID.
    std::optional<std::int64_t> focus;
    if (const auto text = options.value("--focus")) focus = options.integer(*text);
    velk::SelectionState::IDs selected;
    if (const auto text = options.value("--select"))
        for (const auto id : options.integers(*text)) selected.insert(id);

    Json bar = Json::array();
    // The bar is filled inside the callback because the menus and facts are built on the model
    // handed to it. Only plain JSON is carried out through the reference.
    velkdev::withOpenedModel(folder, [&](velk::AppModel& model) {
        const auto menus = velk::makeAppModelMenus(model);
        auto facts = menus->menuFacts();
        // The selection is built from the options alone and handed over beside the model, so the
        // model's own selection is not touched.
        const velk::SelectionState selection(selected, focus);
        velk::describeSelection(facts, model, selection);
        // Set after the facts have been gathered and described, so the option has the last word.
        // Without --frozen this writes false.
        facts.edit<velk::LibraryMenuFacts>().frozen = options.has("--frozen");
        // The window runs its own commands, whatever the model has.
        const auto byWindow = [](const std::string& command) {
            // `find` gives null for a command it does not know, which then counts as not run by
            // the window.
            const velk::MenuEntry* entry = velk::MenuRegistry::find(command);
            return entry && entry->byWindow;
        };
        // Commands of the window pass without asking the model, as `||` stops at the first true.
        // All others are put to `canPerform`, which answers for the opened library.
        for (const auto& menu : velk::MenuRegistry::buildMenuBar(facts, [&](const std::string& command) {
                 return byWindow(command) || menus->canPerform(command);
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
