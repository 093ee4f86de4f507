#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace velk {

// One node of the sample menu: an action, a submenu of further entries or
// a divider. Entries are built fresh each time a menu opens and carry no key,
// check mark or disabled state: what does not apply is left out.
struct SampleMenuEntry {
    enum class Kind : std::uint8_t { action, submenu, divider };
    Kind kind = Kind::divider;
    std::string title;
    std::function<void()> run;               // actions only
    std::vector<SampleMenuEntry> children;  // submenus only
    bool destructive = false;                // an action that destroys what it acts on

    static SampleMenuEntry action(std::string title, std::function<void()> run) {
        return {Kind::action, std::move(title), std::move(run), {}};
    }
    static SampleMenuEntry destructiveAction(std::string title, std::function<void()> run) {
        SampleMenuEntry entry = action(std::move(title), std::move(run));
        entry.destructive = true;
        return entry;
    }
    static SampleMenuEntry submenu(std::string title, std::vector<SampleMenuEntry> children) {
        return {Kind::submenu, std::move(title), nullptr, std::move(children)};
    }
    static SampleMenuEntry divider() { return {}; }
};

}  // namespace velk
