#pragma once

#include <string>
#include <vector>

class QWidget;

namespace velk {

struct SheetContext;

// The sheet that sends one whole collection to a connected drive: the
// drive (and set) pickers, what the send will create with its blockers and
// warnings, the level switch and its note, Cancel and Send.
QWidget* makeDeviceCollectionSheet(const SheetContext& context, QWidget* parent);

// What the sheet shows, read back for reports and tests.
struct DeviceCollectionSheetShown {
    std::string title;
    std::string drive;  // the chosen drive's name; empty without one
    std::string set;    // the chosen set; empty without one
    std::vector<std::string> summary;  // the headline, then one line per row
    std::vector<std::string> blockers;
    std::vector<std::string> warnings;
    std::vector<std::string> notes;  // the problem, the conversion note, the card note, as shown
    bool sendEnabled = false;
};
// The sheet's view inside `root` (a dialog or the window); false when none is up.
bool deviceCollectionSheetShown(QWidget* root, DeviceCollectionSheetShown& shown);

}  // namespace velk
