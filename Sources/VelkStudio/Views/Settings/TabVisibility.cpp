/*
 * Turns the Show and Hide events that Qt sends a page into two callbacks, with showing_ as the
 * latch that drops a repeated event of the same kind.
 */
#include "VelkStudio/Views/Settings/TabVisibility.hpp"

#include <QEvent>
#include <QWidget>

namespace velk {

TabVisibility::TabVisibility(QWidget* page, std::function<void()> shown, std::function<void()> hidden)
    : QObject(page), shown_(std::move(shown)), hidden_(std::move(hidden)) {
    page->installEventFilter(this);
}

bool TabVisibility::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show && !showing_) {
        // The flag changes before the callback runs, so showing() already gives the new state
        // inside it.
        showing_ = true;
        if (shown_) shown_();
    } else if (event->type() == QEvent::Hide && showing_) {
        showing_ = false;
        if (hidden_) hidden_();
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace velk
