/*
 * Carries key presses from Qt to the model's actions. KeyReading turns events and focus into plain
 * values, WindowKeys picks a route from them, and KeyRegistry performs it. Root keys arrive on two
 * paths: a filter on the content gets what the focused widget left unhandled, and a
 * LocalKeyMonitor catches presses for buttons and item views first. Escape for the search uses a
 * monitor alone. On every path, returning true consumes the key and ends its delivery.
 */
#include "VelkStudio/Views/WindowKeys.hpp"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>

#include "VelkStudio/Views/Support/SearchFieldFinder.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/Sidebar/SidebarCoordinator.hpp"
#include "VelkStudio/Composition/Library/KeyRegistry.hpp"

namespace velk {

// Only four keys get a name here. Any other keeps KeyPress's default key and is told apart by its
// text, such as "f" or "3".
KeyPress KeyReading::keyPress(const QKeyEvent& event) {
    KeyPress press;
    switch (event.key()) {
    case Qt::Key_Space: press.key = KeyPress::Key::space; break;
    case Qt::Key_Left: press.key = KeyPress::Key::left; break;
    case Qt::Key_Right: press.key = KeyPress::Key::right; break;
    case Qt::Key_Escape: press.key = KeyPress::Key::escape; break;
    default: break;
    }
    press.text = event.text().toStdString();
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    press.shift = modifiers.testFlag(Qt::ShiftModifier);
    press.ctrl = modifiers.testFlag(Qt::ControlModifier);
    press.alt = modifiers.testFlag(Qt::AltModifier);
    press.meta = modifiers.testFlag(Qt::MetaModifier);
    press.keypad = modifiers.testFlag(Qt::KeypadModifier);
    press.isRepeat = event.isAutoRepeat();
    return press;
}

// A read-only text widget does not count, so the window's keys still work while one has the focus.
// A spin box counts whether or not it is read-only. Null, meaning no focus, gives false.
bool KeyReading::isTextInput(const QWidget* widget) {
    if (!widget) return false;
    if (const auto* line = qobject_cast<const QLineEdit*>(widget)) return !line->isReadOnly();
    if (const auto* text = qobject_cast<const QTextEdit*>(widget)) return !text->isReadOnly();
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(widget)) return !plain->isReadOnly();
    return qobject_cast<const QAbstractSpinBox*>(widget) != nullptr;
}

// The application-wide check comes first, so it answers even when `window` is null.
bool KeyReading::hasOpenDialog(const QWidget* window) {
    if (QApplication::activeModalWidget()) return true;
    if (!window) return false;
    // Looks only at dialogs whose parent is the window itself. A closed dialog can live on as a
    // child, hence the visibility test.
    for (const QDialog* dialog : window->findChildren<QDialog*>(Qt::FindDirectChildrenOnly)) {
        if (dialog->isVisible() && dialog->windowModality() != Qt::NonModal) return true;
    }
    return false;
}

// Starts at the widget itself and climbs, because the focus or the event may belong to a child
// deep inside the list.
bool KeyReading::isLibraryList(const QWidget* widget) {
    for (const QWidget* at = widget; at; at = at->parentWidget()) {
        if (at->objectName() == QLatin1String("libraryContent")) return true;
    }
    return false;
}

// ---- The monitor --------------------------------------------------------------

class LocalKeyMonitorFilter final : public QObject {
public:
    LocalKeyMonitorFilter(QWidget* view, LocalKeyMonitor::Take take)
        : QObject(view), view_(view), take_(std::move(take)) {
        view->installEventFilter(this);
        // A view that is already visible sends no further Show event, so the filter has to go in
        // now.
        if (view->isVisible()) install();
    }
    ~LocalKeyMonitorFilter() override { remove(); }

    bool eventFilter(QObject* watched, QEvent* event) override {
        // Show and Hide switch the application filter on and off. Returning false lets the view
        // handle its own events as usual.
        if (watched == view_) {
            if (event->type() == QEvent::Show) install();
            if (event->type() == QEvent::Hide) remove();
            return false;
        }
        if (event->type() != QEvent::KeyPress || !installed_) return false;
        // Only the event's first delivery, to the focused widget (or the
        // window without one): its platform window and, as it propagates,
        // the parents see it too.
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget) return false;
        QWidget* focus = QApplication::focusWidget();
        if (focus ? widget != focus : !widget->isWindow()) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        // The key is also accepted, so Qt treats it as handled and does not offer it to the
        // parents.
        const bool consumed = take_(*key, watched);
        if (consumed) key->accept();
        return consumed;
    }

    bool installed_ = false;

private:
    // Once installed, the view's Show and Hide can arrive twice, through its own filter and
    // through the application's, so install and remove ignore repeats. Qt runs the filter
    // installed last first: the monitor whose view was shown last sees a key before the others.
    void install() {
        if (installed_) return;
        qApp->installEventFilter(this);
        installed_ = true;
    }
    void remove() {
        if (!installed_) return;
        // qApp is null once the application object is gone, which can happen before the last
        // widgets are destroyed.
        if (qApp) qApp->removeEventFilter(this);
        installed_ = false;
    }

    QPointer<QWidget> view_;
    LocalKeyMonitor::Take take_;
};

// The returned handle is deleted together with the view's filter, so callers must neither delete
// it nor use it after the view.
LocalKeyMonitor* LocalKeyMonitor::attach(QWidget* view, Take take) {
    auto* monitor = new LocalKeyMonitor();
    auto* filter = new LocalKeyMonitorFilter(view, std::move(take));
    monitor->filter_ = filter;
    // The monitor's handle lives as long as its filter.
    QObject::connect(filter, &QObject::destroyed, [monitor] { delete monitor; });
    return monitor;
}

// The cast holds because attach is the only place that sets filter_.
bool LocalKeyMonitor::isInstalled() const { return static_cast<LocalKeyMonitorFilter*>(filter_)->installed_; }

// ---- The handlers ---------------------------------------------------------------

namespace {

bool routeRootKey(AppModel& model, QKeyEvent& event) {
    // The sidebar supplies the context, but editingText is overwritten with what Qt's focus says
    // at this moment, so a letter typed into a field is not taken for a command.
    KeyContext context = area<SidebarCoordinator>(model).sampleKeyContext();
    context.editingText = KeyReading::isTextInput(QApplication::focusWidget());
    return KeyRegistry::perform(model, WindowKeys::root(KeyReading::keyPress(event), context), nullptr);
}

// The keys the content's widgets leave unhandled reach the content itself.
class RootKeysFilter final : public QObject {
public:
    RootKeysFilter(AppModel& model, QWidget* content) : QObject(content), model_(model), content_(content) {
        content->installEventFilter(this);
    }
    // Qt passes an ignored key press from the focused widget up through its parents. One that gets
    // as far as the content was wanted by nobody below it.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != content_ || event->type() != QEvent::KeyPress) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (!routeRootKey(model_, *key)) return false;
        key->accept();
        return true;
    }

private:
    AppModel& model_;
    QWidget* content_;
};

}  // namespace

void WindowKeyHandlers::attachRootKeys(AppModel& model, std::weak_ptr<void> alive, QWidget* content) {
    // Owned by the content through its QObject parent, so the pointer need not be kept.
    new RootKeysFilter(model, content);
    QPointer<QWidget> guarded = content;
    // Buttons would click on Space and lists would type-select on letters:
    // for them the window's keys come first.
    LocalKeyMonitor::attach(content, [&model, alive, guarded](QKeyEvent& event, QObject* receiver) {
        auto* widget = qobject_cast<QWidget*>(receiver);
        // The lifetime test has to come before any use of `model`, a plain reference that dangles
        // once the model is gone. isAncestorOf is false for the content itself, whose keys go to
        // the filter above.
        if (alive.expired() || !guarded || !widget || !guarded->isAncestorOf(widget)) return false;
        // Other receivers, text fields among them, get their key first; what they ignore still
        // reaches the content's filter.
        if (!qobject_cast<QAbstractButton*>(widget) && !qobject_cast<QAbstractItemView*>(widget)) return false;
        return routeRootKey(model, event);
    });
}

void WindowKeyHandlers::attachSearchEscape(AppModel& model, std::weak_ptr<void> alive, QWidget* detail) {
    QPointer<QWidget> guarded = detail;
    LocalKeyMonitor::attach(detail, [&model, alive, guarded](QKeyEvent& event, QObject* receiver) {
        // Other keys leave at once, so the context is gathered only for Escape.
        if (event.key() != Qt::Key_Escape || alive.expired() || !guarded) return false;
        auto* widget = qobject_cast<QWidget*>(receiver);
        QWidget* window = widget ? widget->window() : nullptr;
        KeyContext context;
        // The receiver must be in the detail's own window and that window must be active. An
        // Escape typed in a separate dialog window therefore fails this test.
        context.windowIsActive = window && window == guarded->window() && QApplication::activeWindow() == window;
        context.dialogOpen = KeyReading::hasOpenDialog(window);
        context.searchFieldEditing = window && SearchFieldFinder::isEditingSearchField(window);
        context.editingText = KeyReading::isTextInput(QApplication::focusWidget());
        // Only searchEmpty is taken from the sidebar's sample. The other fields set here come from
        // Qt's windows and focus.
        context.searchEmpty = area<SidebarCoordinator>(model).sampleKeyContext().searchEmpty;
        const KeyRoute route = WindowKeys::searchEscape(KeyReading::keyPress(event), context);
        // Ending the editing is a matter of Qt's focus, so it is done here and not passed to
        // KeyRegistry.
        if (route.action == "endSearchEditing") {
            // Leaving the field keeps its text.
            if (QWidget* focus = QApplication::focusWidget()) focus->clearFocus();
            // Consumed here, so one press only leaves the field; clearing the search takes
            // another.
            return true;
        }
        return KeyRegistry::perform(model, route, nullptr);
    });
}

}  // namespace velk
