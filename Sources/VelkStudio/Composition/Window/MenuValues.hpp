#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "VelkStudio/Composition/Window/MenuFacts.hpp"
#include "VelkStudio/Composition/Window/SampleMenuEntry.hpp"

namespace velk {

// A key equivalent in the desktop's terms: the Mac modifiers go through one
// table (Command → Ctrl, Option → Alt, Control → Meta).
struct MenuKey {
    std::string key;  // "Z", ",", "="
    bool ctrl = false, alt = false, shift = false, meta = false;

    // "Ctrl+Shift+S": the text QKeySequence reads and tooltips show.
    std::string text() const;
    bool operator==(const MenuKey&) const = default;
};
// The key for a Mac key equivalent, with the desktop remaps applied.
MenuKey menuKey(std::string key, bool command, bool option = false, bool control = false, bool shift = false);

struct MenuItem {
    enum class Kind : std::uint8_t { action, toggle, submenu, separator };
    Kind kind = Kind::action;
    std::string title;
    std::optional<MenuKey> key;
    bool enabled = true;
    std::optional<bool> checked;  // toggles only
    std::string command;   // the registered command's id; empty for a submenu that only groups others
    std::string argument;  // which device, tool or drive the command is for
    std::vector<MenuItem> items;  // submenus

    bool operator==(const MenuItem&) const = default;
};

struct Menu {
    std::string title;
    std::vector<MenuItem> items;
    bool operator==(const Menu&) const = default;
};

// What the menus read and call. The application model implements it; tests
// drive the menus with a double.
class MenuModel {
public:
    virtual ~MenuModel() = default;
    // Read inside a tracking, so a change of any of them rebuilds the bar.
    virtual MenuFacts menuFacts() const = 0;
    // Whether the operation behind the command exists.
    virtual bool canPerform(const std::string& command) const = 0;
    virtual void perform(const std::string& command, const std::string& argument) = 0;
    // The entries of a submenu filled from the sample menu ("Add to
    // Collection", "Set Category", "Set Mood") for the samples acted on,
    // built as it opens; empty for other commands.
    virtual std::vector<SampleMenuEntry> submenuEntries(const std::string& command) {
        (void)command;
        return {};
    }
};

// Undo and Redo: the focused text field first, then the model's list when it
// has a step (`step`: the newest one's name); with neither, the caller beeps.
enum class UndoOutcome : std::uint8_t { text, list, beep };
UndoOutcome runUndoChain(bool redo, const std::function<bool(bool redo)>& textUndo,
                         const std::optional<std::string>& step, MenuModel& model);

// A shuffle seed: a random value below 2^64 − 1, plus 1, so uniform over
// 1 … 2^64 − 1 and never 0. The menu command and the filter bar both draw here.
std::uint64_t shuffleSeed(std::uint64_t randomBelowMaximum);
std::uint64_t drawShuffleSeed(std::mt19937_64& generator);

}  // namespace velk
