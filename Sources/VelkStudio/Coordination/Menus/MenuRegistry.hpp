#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "VelkStudio/Composition/Window/MenuValues.hpp"

namespace velk {

class AppModel;

// One item of the menu bar as its area registers it: where it sits, how it
// reads, when it is enabled, and what it does. The rules read the facts the
// areas gather (MenuFacts); the action calls the model.
struct MenuEntry {
    std::string id{};      // the command's stable id; a submenu's children name it as their parent
    std::string menu{};    // "File", "Sample", …
    std::string parent{};  // the submenu entry it sits in; empty: the menu itself
    int group = 0;         // separators fall between groups
    int order = 0;         // place within the group
    MenuItem::Kind kind = MenuItem::Kind::action;
    std::string title{};
    std::function<std::string(const MenuFacts&)> titled{};  // a title that follows the facts
    std::optional<MenuKey> key{};
    std::function<bool(const MenuFacts&)> enabled{};  // none: always
    std::function<bool(const MenuFacts&)> checked{};  // toggles
    std::function<bool(const MenuFacts&)> shown{};    // none: always
    // The items the entry stands for, when that is not one item of its own
    // (one per connected device, one per tool).
    std::function<std::vector<MenuItem>(const MenuFacts&)> items{};
    // A submenu that only groups its children: the model is never asked for it.
    bool groupsOnly = false;

    // The model's side. A command with no action here is either the window's
    // own (`byWindow`) or waits for the later area whose type `laterArea` names.
    std::function<void(AppModel&, const std::string& argument)> perform{};
    std::function<bool(AppModel&)> canPerform{};  // none: whenever there is an action
    std::function<std::vector<SampleMenuEntry>(AppModel&)> submenuEntries{};
    bool byWindow = false;
    std::string laterArea{};
};

// Fills an area's facts from the model; registered beside its entries.
using MenuFactsReader = std::function<void(MenuFacts&, AppModel&)>;

namespace MenuRegistry {

// Registration happens while the program starts (VELK_MENU_ENTRIES); ids are unique.
void addMenu(std::string title, int order);
void add(MenuEntry entry);
void addFactsReader(MenuFactsReader reader);

const std::vector<MenuEntry>& entries();
const MenuEntry* find(const std::string& id);

// Every area's facts, read from the model.
MenuFacts readFacts(AppModel& model);

// The whole bar, in the registered order of menus, groups and entries. Items
// whose command `canPerform` denies are disabled.
std::vector<Menu> buildMenuBar(const MenuFacts& facts, const std::function<bool(const std::string&)>& canPerform);

}  // namespace MenuRegistry

// Mac key equivalents, as the entries write them.
namespace MenuKeys {
inline MenuKey cmd(std::string key) { return menuKey(std::move(key), true); }
inline MenuKey cmdShift(std::string key) { return menuKey(std::move(key), true, false, false, true); }
inline MenuKey cmdOption(std::string key) { return menuKey(std::move(key), true, true); }
}  // namespace MenuKeys

// Runs `registration` once while the program starts.
struct MenuEntriesRegistrar {
    explicit MenuEntriesRegistrar(void (*registration)()) { registration(); }
};

}  // namespace velk

#define VELK_MENU_CONCAT_(a, b) a##b
#define VELK_MENU_CONCAT(a, b) VELK_MENU_CONCAT_(a, b)
// In an area's own file: VELK_MENU_ENTRIES(registerSampleMenu);
#define VELK_MENU_ENTRIES(registration) \
    static const ::velk::MenuEntriesRegistrar VELK_MENU_CONCAT(velkMenuEntries_, __COUNTER__)(registration)
