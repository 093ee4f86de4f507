/*
 * Builds the table shown in the Keyboard Shortcuts window. Rows for menu commands get their key
 * text from MenuRegistry through commandKeys, while keys handled by views, such as Space or the
 * arrows, are written out as text. The table is made on the first call of groups() and kept, so
 * the menu entries must be registered before that call.
 */
#include "VelkStudio/Coordination/Menus/KeyboardShortcuts.hpp"

#include <stdexcept>

#include "VelkStudio/Coordination/Menus/MenuRegistry.hpp"

namespace velk::KeyboardShortcuts {

namespace {

// Keys that stand side by side in one row are two spaces apart.
constexpr const char* apart = "  ";

std::vector<Group> makeGroups() {
    // Returns a std::string, so rows with several commands can be joined with +. Rows made of two
    // literals wrap the first in std::string for the same reason, as two character pointers can't
    // be added.
    const auto keys = [](const char* command) { return commandKeys(command); };
    return {
        {"Listening",
         "Unless typing in a field.",
         {{"Space", "Play or stop"},
          {"F", "Toggle favorite"},
          {"M", "Add cue at marker or playhead"},
          {"1 \u2013 9", "Play from cue"}}},
        {"Library",
         std::nullopt,
         {{keys("find"), "Search"},
          {keys("findDuplicates"), "Find Duplicates\u2026"},
          {"\u2190 \u2192", "Collapse or expand in sidebar"},
          {keys("showLibrary") + apart + keys("showMap") + apart + keys("showPlaces"), "Library, Map, Places"},
          {std::string("Shift+\u2191") + apart + "Shift+\u2193", "Extend selection"},
          {keys("shuffle"), "Shuffle library"},
          {keys("undo"), "Undo"},
          {keys("redo"), "Redo"},
          {keys("copyTo"), "Copy To\u2026"},
          {keys("split"), "Split Recording\u2026"},
          {keys("showInFileManager"), "Show in File Manager"}}},
        {"Sample editor",
         "T and C work anywhere unless typing.",
         {{keys("showEditor"), "Show or hide sample editor"},
          {"T", "Toggle Trim tool"},
          {"C", "Toggle Cue tool"},
          {keys("zoomIn"), "Zoom in timeline"},
          {keys("zoomOut"), "Zoom out timeline"},
          {keys("fitTimeline"), "Fit timeline"}}},
        {"Drum machine and melody",
         "After clicking the piano roll.",
         {{keys("showDrums"), "Show or hide drum machine"},
          {keys("showMelody"), "Show or hide melody"},
          {"Space", "Play or stop pattern"},
          {keys("undo") + apart + keys("redo"), "Undo or redo"},
          {"Ctrl+A", "Select all notes"},
          {"\u2191 \u2193", "Move notes a semitone"},
          {std::string("Shift+\u2191") + apart + "Shift+\u2193", "Move notes an octave"},
          {"Delete", "Delete selected notes"},
          {"Esc", "Deselect notes"}}},
    };
}

}  // namespace

std::string commandKeys(const std::string& command) {
    const MenuEntry* entry = MenuRegistry::find(command);
    // A renamed command id, or one that lost its key, stops the table from being built instead of
    // leaving a blank row.
    if (!entry || !entry->key) throw std::logic_error("No menu command " + command + " with a key.");
    return entry->key->text();
}

const std::vector<Group>& groups() {
    // Initialized once, even with several threads calling. If makeGroups throws, the table stays
    // unset and the next call tries again; after a success, later key changes don't show.
    static const std::vector<Group> table = makeGroups();
    return table;
}

}  // namespace velk::KeyboardShortcuts
