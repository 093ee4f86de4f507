#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace velk {

// One node of the sample menu: an action, a submenu of further entries or
// a divider. Entries are built fresh each time a menu opens and carry no key
// or check mark: what does not apply is left out, and what this build cannot
// do is shown disabled with its reason.
struct SampleMenuEntry {
    enum class Kind : std::uint8_t { action, submenu, divider };
    Kind kind = Kind::divider;
    std::string title;
    std::function<void()> run;               // actions only
    std::vector<SampleMenuEntry> children;  // submenus only
    bool destructive = false;                // an action that destroys what it acts on
    bool enabled = true;
    std::string reason{};                    // why a disabled action cannot run; its tooltip

    static SampleMenuEntry action(std::string title, std::function<void()> run) {
        return {Kind::action, std::move(title), std::move(run), {}};
    }
    static SampleMenuEntry destructiveAction(std::string title, std::function<void()> run) {
        SampleMenuEntry entry = action(std::move(title), std::move(run));
        entry.destructive = true;
        return entry;
    }
    static SampleMenuEntry disabled(std::string title, std::string reason) {
        SampleMenuEntry entry = action(std::move(title), nullptr);
        entry.enabled = false;
        entry.reason = std::move(reason);
        return entry;
    }
    static SampleMenuEntry submenu(std::string title, std::vector<SampleMenuEntry> children) {
        return {Kind::submenu, std::move(title), nullptr, std::move(children)};
    }
    static SampleMenuEntry divider() { return {}; }
};

}  // namespace velk
