#pragma once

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

}  // namespace velk
