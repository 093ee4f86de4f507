/*
 * Recognises the search field by its placeholder, which may be either of two prompts, and compares
 * it with the focused line edit to tell whether the user is typing there.
 */
#include "VelkStudio/Views/Support/SearchFieldFinder.hpp"

#include <QApplication>
#include <QLineEdit>

#include <string>

#include "VelkStudio/Composition/InterfaceValues.hpp"

namespace velk {

QLineEdit* SearchFieldFinder::searchField(QWidget* root) {
    if (!root) return nullptr;
    if (auto* field = qobject_cast<QLineEdit*>(root)) {
        const std::string placeholder = field->placeholderText().toStdString();
        if (placeholder == SearchFocus::prompt(true) || placeholder == SearchFocus::prompt(false)) return field;
    }
    for (QObject* child : root->children()) {
        if (auto* widget = qobject_cast<QWidget*>(child)) {
            if (auto* found = searchField(widget)) return found;
        }
    }
    return nullptr;
}

// The focus widget is the application's, so a field in another window is turned down by comparing
// top-level windows.
QLineEdit* SearchFieldFinder::editingField(QWidget* window) {
    auto* field = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    return field && window && field->window() == window->window() ? field : nullptr;
}

bool SearchFieldFinder::isEditingSearchField(QWidget* window) {
    QLineEdit* edited = editingField(window);
    // The null test comes first: two null pointers would compare equal, and window may be null.
    return edited && edited == searchField(window->window());
}

}  // namespace velk
