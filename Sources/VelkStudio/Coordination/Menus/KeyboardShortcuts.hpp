#pragma once

#include <optional>
#include <string>
#include <vector>

namespace velk {

// The reference the Keyboard Shortcuts window lists. It binds nothing: each
// key belongs to the menu command or view that handles it, and the keys of
// menu commands are read from the registered entries, so the list shows
// what the program really binds (the desktop's remaps included).
namespace KeyboardShortcuts {

struct Shortcut {
    std::string keys;  // as shown, in Linux form ("Ctrl+Shift+F")
    std::string action;
    bool operator==(const Shortcut&) const = default;
};

struct Group {
    std::string title;
    std::optional<std::string> note;
    std::vector<Shortcut> shortcuts;
    bool operator==(const Group&) const = default;
};

// The four groups, built once on first use.
const std::vector<Group>& groups();

// The key text of a registered menu command; throws std::logic_error when
// no entry has that id or it has no key.
std::string commandKeys(const std::string& command);

}  // namespace KeyboardShortcuts

}  // namespace velk
