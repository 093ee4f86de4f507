#pragma once

#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace velk {

struct SheetContext;

// What the kit sheet shows now, read back from its widgets.
struct KitSheetShown {
    struct Row {
        std::string title;
        std::optional<std::string> pick;
        std::optional<std::string> folder;
        std::optional<std::string> missing;
        std::optional<std::string> position;
        std::vector<std::string> buttons;
    };
    std::vector<Row> rows;
    bool empty = false;
    bool tryEnabled = false;
    bool saveEnabled = false;
};

// The kit the kit builder suggested around one sample: a row per slot with
// its pick, stepping, widening, narrowing and ruling out; then into the
// drum machine or into a new collection.
namespace KitSheet {
QWidget* make(const SheetContext& context, QWidget* parent);
// The shown state of the sheet `widget` is or holds; none without one.
std::optional<KitSheetShown> shown(QWidget* widget);
}  // namespace KitSheet

}  // namespace velk
