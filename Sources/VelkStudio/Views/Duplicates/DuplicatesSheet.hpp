#pragma once

#include <string>
#include <vector>

class QWidget;

namespace velk {

struct SheetContext;

// The duplicates sheet's content, 640 × 520: the search's summary and
// "Search Again", the groups of identical files in one item model (a row per
// copy, no widget per row) with "Keep" or a "Hide" box, and "Cancel" and
// "Hide N Copies". Owned by `parent`.
QWidget* makeDuplicatesSheet(const SheetContext& context, QWidget* parent);

// What a duplicates sheet shows, for tests and the window report.
struct DuplicatesSheetShown {
    std::string summary;
    std::string content;  // "searching", "groups" or "empty"
    // Per row, in order: a section title, or "Keep"/"Hide"/"Hide ✓" then
    // the name, the folder line and the detail (or "Not found on disk").
    std::vector<std::vector<std::string>> rows;
    std::string hideTitle;
    bool hideEnabled = false;
    bool searchAgainEnabled = false;
};
DuplicatesSheetShown duplicatesSheetShown(QWidget* sheet);

}  // namespace velk
