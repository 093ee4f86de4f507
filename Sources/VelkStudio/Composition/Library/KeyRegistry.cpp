/*
 * Keeps the window's keys in one list: areas add entries while the program starts, route turns a
 * press into an entry's id and number, and perform looks that id up again and runs it.
 */
#include "VelkStudio/Composition/Library/KeyRegistry.hpp"

#include <stdexcept>
#include <utility>

namespace velk {

namespace {

std::vector<KeyEntry>& registered() {
    // A function-local static exists from the first call, so registrars in other source files can
    // run in any order.
    static std::vector<KeyEntry> entries;
    return entries;
}

}  // namespace

void KeyRegistry::add(KeyEntry entry) {
    if (entry.id.empty() || find(entry.id)) throw std::logic_error("window key registered twice or unnamed: " + entry.id);
    registered().push_back(std::move(entry));
}

const std::vector<KeyEntry>& KeyRegistry::entries() { return registered(); }

const KeyEntry* KeyRegistry::find(const std::string& action) {
    for (const KeyEntry& entry : registered())
        if (entry.id == action) return &entry;
    return nullptr;
}

KeyRoute KeyRegistry::route(KeyScope scope, const KeyPress& press, const KeyContext& context) {
    for (const KeyEntry& entry : registered()) {
        if (entry.scope != scope || !entry.matches) continue;
        // A number of 0 still matches; only nullopt moves on.
        if (const auto number = entry.matches(press, context)) return {entry.id, *number};
    }
    return {};
}

bool KeyRegistry::perform(AppModel& model, const KeyRoute& route, SidebarNesting* nesting) {
    if (route.passes()) return false;
    const KeyEntry* entry = find(route.action);
    return entry && entry->perform && entry->perform(model, route, nesting);
}

}  // namespace velk
