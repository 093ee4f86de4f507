#pragma once

#include <functional>
#include <memory>

#include "VelkStudio/Composition/Library/SidebarValues.hpp"

class QKeyEvent;
class QObject;
class QWidget;

namespace velk {

class AppModel;

// Reading Qt's key events and focus for the window's key routing. Main thread.
namespace KeyReading {
KeyPress keyPress(const QKeyEvent& event);
// A field or text view the user types into has the focus.
bool isTextInput(const QWidget* widget);
// A window-modal dialog of `window` is open, or any application-modal one.
bool hasOpenDialog(const QWidget* window);
// The library's own list, which the sidebar's arrows leave alone.
bool isLibraryList(const QWidget* widget);
}  // namespace KeyReading

// An application-wide key-down filter that is installed only while `view`
// shows: `take` gets every key press of the application before its
// receiver, and consumes it by returning true. Owned by `view`.
class LocalKeyMonitor {
public:
    using Take = std::function<bool(QKeyEvent& event, QObject* receiver)>;
    static LocalKeyMonitor* attach(QWidget* view, Take take);
    bool isInstalled() const;

private:
    LocalKeyMonitor() = default;
    friend class LocalKeyMonitorFilter;
    QObject* filter_ = nullptr;
};

// Both do nothing once `alive` (the model's lifetime) has expired.
namespace WindowKeyHandlers {
// Space, "f", "m", "t", "c", "g" and the digits over the window's content:
// the keys its focused widget leaves, and before buttons and lists (which
// would take them for clicks or type-to-select), never before a text input.
void attachRootKeys(AppModel& model, std::weak_ptr<void> alive, QWidget* content);
// Escape ends the search field's editing, then clears the search.
void attachSearchEscape(AppModel& model, std::weak_ptr<void> alive, QWidget* detail);
}  // namespace WindowKeyHandlers

}  // namespace velk
