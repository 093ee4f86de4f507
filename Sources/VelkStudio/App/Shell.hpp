#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

class QLineEdit;
class QWidget;

namespace velk {

// Finding the toolbar search field among a window's widgets. Main thread.
namespace SearchFieldFinder {
// Depth first in child order: the first line edit whose placeholder is one
// of the search field's prompts.
QLineEdit* searchField(QWidget* root);
// The line edit of `window` that has the keyboard focus, if any.
QLineEdit* editingField(QWidget* window);
// Whether that field is the window's search field; Escape asks this before
// it lets the search field take the key.
bool isEditingSearchField(QWidget* window);
}  // namespace SearchFieldFinder

// Files shipped beside the program: share/tessmere next to the installed
// binary's prefix, else the build tree's resources (the credits the build
// writes), else the source tree's Resources folder.
namespace AppResources {
std::optional<std::filesystem::path> find(std::string_view name);
}

// The window icon follows the palette: the dark icon while it is dark.
namespace AppIconSwitcher {
// Sets the icon now and again on every palette change; one watch only.
void start();
// The icon names to try, first first.
inline const char* const* names(bool dark) {
    static const char* const darkNames[] = {"AppIconDark", "AppIcon", nullptr};
    static const char* const lightNames[] = {"AppIcon", nullptr};
    return dark ? darkNames : lightNames;
}
}  // namespace AppIconSwitcher

// The credits as HTML: the logo when shipped, then the acknowledgements or
// a notice that they are missing.
namespace CreditsDocument {
std::string text();
// With the credits file given (none: missing).
std::string text(const std::optional<std::filesystem::path>& credits);
}

// Undo and redo in the focused editable text field, before the
// application's own undo list. False when it did nothing.
namespace TextUndo {
bool perform(bool redo);
}

}  // namespace velk
