#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace velk {

struct SheetContext;

// The sheet that sends the samples of the send being prepared to a
// connected drive: the destination form, the item list with the plan's
// issues, and the footer with its note, Cancel and the send button.
QWidget* makeDeviceSendSheet(const SheetContext& context, QWidget* parent);

// What the sheet shows, read back for reports and tests.
struct DeviceSendSheetShown {
    struct Row {
        std::string label;  // as the form's label column shows it, colon included
        std::string value;  // the control's current text or choice
    };
    struct Note {
        std::string text;
        std::string color;  // "red", "orange" or "secondary"
    };
    struct Item {
        std::string name;
        std::string channel;  // the menu's text; empty without a menu
        std::optional<std::int64_t> bank;
        bool notSent = false;
        std::string note;  // "cut at 11 s"
    };
    struct Issue {
        std::string text;
        bool blocking = false;
    };
    std::string title;
    std::vector<Row> rows;
    std::vector<Note> notes;
    std::vector<Item> items;
    std::vector<Issue> issues;
    std::string footer;  // the footer's note, the settings note on its own line
    std::string sendTitle;
    bool sendEnabled = false;
};
// The sheet's view inside `root` (a dialog or the window); false when none is up.
bool deviceSendSheetShown(QWidget* root, DeviceSendSheetShown& shown);

}  // namespace velk
