#pragma once

// The views of the root sheets, by sheet. A sheet's view is given what its
// dialog knows: the environment, the queue, the item's identity and the
// dismiss action (the same as Escape: it performs the sheet's dismissal).
// A sheet's own buttons call the model; the dialog closes once the value
// behind it is clear.

#include <functional>
#include <string>

#include "VelkStudio/Composition/Window/RootPresentationValues.hpp"

class QWidget;

namespace velk {

struct AppEnvironment;
class MainQueue;

struct SheetContext {
    const AppEnvironment& environment;
    MainQueue& queue;
    // The item's identity: a collection id, a prompt's or a report's id; ""
    // for a sheet shown by a flag.
    std::string identity;
    std::function<void()> dismiss;
};

namespace RootSheetViews {
// The content of `sheet`'s dialog, owned by `parent`. Sheets whose subsystem
// is not built yet are a named placeholder with a Close button.
QWidget* make(RootSheet sheet, const SheetContext& context, QWidget* parent);
bool isPlaceholder(RootSheet sheet);
// The placeholder's title for a sheet ("Welcome", "Find Duplicates", ...).
std::string_view title(RootSheet sheet);
}  // namespace RootSheetViews

// The title label of a sheet: its object name is "sheetTitle", which is how
// the window's report finds it.
QWidget* makeSheetTitle(const std::string& text, QWidget* parent);

}  // namespace velk
