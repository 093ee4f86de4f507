/*
 * Keeps what the areas register in one store for the whole process and turns it, together with a
 * set of facts, into the menu bar. Registration comes first; then readFacts runs the readers over
 * the model, and buildMenuBar picks, sorts and draws the entries menu by menu before disabling
 * what canPerform denies. Pointers into the entry list hold only until the next add, so nothing
 * may be registered while a bar is being built.
 */
#include "VelkStudio/Coordination/Menus/MenuRegistry.hpp"

#include <algorithm>
#include <stdexcept>

namespace velk {

namespace {

struct RegisteredMenus {
    std::vector<std::pair<int, std::string>> menus;  // by order
    std::vector<MenuEntry> entries;
    std::vector<MenuFactsReader> readers;
};

// The instance is created on the first call, so static registrars in other files can use it
// whatever order they are initialised in.
RegisteredMenus& registeredMenus() {
    static RegisteredMenus instance;
    return instance;
}

MenuItem itemOf(const MenuEntry& entry, const MenuFacts& facts) {
    MenuItem item;
    item.kind = entry.kind;
    item.title = entry.titled ? entry.titled(facts) : entry.title;
    item.key = entry.key;
    item.enabled = !entry.enabled || entry.enabled(facts);
    if (entry.checked) item.checked = entry.checked(facts);
    // A grouping submenu keeps an empty command, which is how applyPerformable recognises it.
    if (!entry.groupsOnly) item.command = entry.id;
    return item;
}

// The items of `menu` under `parent`, a separator between groups that show something.
std::vector<MenuItem> itemsUnder(const std::string& menu, const std::string& parent, const MenuFacts& facts) {
    std::vector<const MenuEntry*> here;
    for (const auto& entry : registeredMenus().entries) {
        if (entry.menu == menu && entry.parent == parent) here.push_back(&entry);
    }
    // Group is compared before order, so (100, 50) comes before (200, 10). Equal pairs keep their
    // registration order.
    std::stable_sort(here.begin(), here.end(), [](const MenuEntry* a, const MenuEntry* b) {
        return std::pair(a->group, a->order) < std::pair(b->group, b->order);
    });
    std::vector<MenuItem> items;
    std::optional<int> lastGroup;
    for (const MenuEntry* entry : here) {
        if (entry->shown && !entry->shown(facts)) continue;
        std::vector<MenuItem> made;
        // The entry's own title, key and enabled rule are not applied here; the callback sets them
        // on the items it returns.
        if (entry->items) {
            made = entry->items(facts);
        } else {
            MenuItem item = itemOf(*entry, facts);
            // An empty parent means the menu itself, so recursing with an empty id would list the
            // top level again without end.
            if (item.kind == MenuItem::Kind::submenu && !entry->id.empty())
                item.items = itemsUnder(menu, entry->id, facts);
            made.push_back(std::move(item));
        }
        // Skipping before the separator step keeps a group with nothing to show from leaving a
        // mark: if groups 100 and 400 have items and 200 has none, one separator is drawn, not
        // two.
        if (made.empty()) continue;
        if (lastGroup && *lastGroup != entry->group) {
            MenuItem separator;
            separator.kind = MenuItem::Kind::separator;
            items.push_back(std::move(separator));
        }
        lastGroup = entry->group;
        for (auto& item : made) items.push_back(std::move(item));
    }
    return items;
}

// Items are disabled where the model cannot perform their command; the
// submenus that only group others follow their own rule.
void applyPerformable(std::vector<MenuItem>& items, const std::function<bool(const std::string&)>& canPerform) {
    for (auto& item : items) {
        if (item.kind == MenuItem::Kind::separator) continue;
        // This step only ever disables; an item its own rule turned off stays off even if
        // canPerform agrees.
        if (!(item.kind == MenuItem::Kind::submenu && item.command.empty()) && !canPerform(item.command))
            item.enabled = false;
        applyPerformable(item.items, canPerform);
    }
}

}  // namespace

namespace MenuRegistry {

// Entries find their menu by this title. Those naming a title that is never added stay in the
// store but are not drawn.
void addMenu(std::string title, int order) {
    auto& menus = registeredMenus().menus;
    menus.emplace_back(order, std::move(title));
    std::stable_sort(menus.begin(), menus.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
}

// Ids are unique across all menus. Thrown from a static registrar, the error cannot be caught and
// ends the program at startup.
void add(MenuEntry entry) {
    if (entry.id.empty() || find(entry.id)) throw std::logic_error("menu entry id empty or taken: " + entry.id);
    registeredMenus().entries.push_back(std::move(entry));
}

void addFactsReader(MenuFactsReader reader) { registeredMenus().readers.push_back(std::move(reader)); }

const std::vector<MenuEntry>& entries() { return registeredMenus().entries; }

const MenuEntry* find(const std::string& id) {
    const auto& all = registeredMenus().entries;
    const auto found = std::find_if(all.begin(), all.end(), [&](const MenuEntry& entry) { return entry.id == id; });
    return found == all.end() ? nullptr : &*found;
}

// Each call starts from new facts, so a reader may leave a default untouched.
MenuFacts readFacts(AppModel& model) {
    MenuFacts facts;
    for (const auto& reader : registeredMenus().readers) reader(facts, model);
    return facts;
}

std::vector<Menu> buildMenuBar(const MenuFacts& facts, const std::function<bool(const std::string&)>& canPerform) {
    std::vector<Menu> menus;
    for (const auto& [order, title] : registeredMenus().menus) {
        Menu menu{title, itemsUnder(title, {}, facts)};
        applyPerformable(menu.items, canPerform);
        menus.push_back(std::move(menu));
    }
    return menus;
}

}  // namespace MenuRegistry

}  // namespace velk
