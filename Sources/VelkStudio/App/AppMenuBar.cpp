/*
 * Keeps a QMenuBar in step with the menu model and runs the commands chosen from it. rebuild reads
 * the model's facts under observation, builds the menu description and compares it with the one
 * shown: equal menus change nothing, menus of the same shape are updated in place, and others are
 * built anew. A triggered action queues its command through the event loop, and run then sends it
 * to a window command, the undo chain or the model. `shown` and `objects` describe the same menus
 * index by index and must change together.
 */
#include "VelkStudio/App/AppMenuBar.hpp"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QWidget>

#include <optional>
#include <vector>

#include "VelkCore/Support/State/Observed.hpp"
#include "VelkStudio/App/Shell.hpp"
#include "VelkStudio/Coordination/Menus/MenuRegistry.hpp"
#include "VelkStudio/Coordination/Menus/UndoMenuEntries.hpp"
#include "VelkStudio/Views/SampleMenuView.hpp"

namespace velk {

namespace {

// Qt offers a key to the focused widget as a ShortcutOverride before it looks for shortcuts, and a
// text field that accepts it keeps the key. Returning true here stops the event before the widget
// sees it, so undo and redo reach the menu even while text is being edited.
class UndoKeyFilter final : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::ShortcutOverride) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->matches(QKeySequence::Undo) || key->matches(QKeySequence::Redo) ||
                key->keyCombination() == QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Z)) {
                // Unclaimed, the key goes on to the Edit menu's shortcut.
                event->ignore();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

// What one shown item is made of, beside the item it shows.
struct ShownItem {
    QAction* action = nullptr;  // a submenu's own action too
    QMenu* submenu = nullptr;
    std::vector<ShownItem> items;
    // What the action runs: a reused action runs its item's command of now.
    std::shared_ptr<std::pair<std::string, std::string>> runs;
};

// Same menus with the same items of the same kinds and commands, in order:
// the bar changes only what its objects show.
bool sameShape(const std::vector<MenuItem>& shown, const std::vector<MenuItem>& next) {
    return std::equal(shown.begin(), shown.end(), next.begin(), next.end(), [](const MenuItem& a, const MenuItem& b) {
        // Titles, keys, arguments and the enabled and checked states are left out on purpose:
        // updateItems can change those on the existing actions.
        return a.kind == b.kind && a.command == b.command && sameShape(a.items, b.items);
    });
}

bool sameShape(const std::vector<Menu>& shown, const std::vector<Menu>& next) {
    // Menu titles are not compared either; rebuild sets them itself.
    return std::equal(shown.begin(), shown.end(), next.begin(), next.end(),
                      [](const Menu& a, const Menu& b) { return sameShape(a.items, b.items); });
}

QKeySequence keyOf(const std::optional<MenuKey>& key) {
    // An empty sequence removes a shortcut the action had before.
    return key ? QKeySequence(QString::fromStdString(key->text())) : QKeySequence();
}

void showState(QAction* action, const MenuItem& item) {
    action->setEnabled(item.enabled);
    // Must come before setChecked, which has no effect on an action that is not checkable.
    action->setCheckable(item.checked.has_value());
    if (item.checked) action->setChecked(*item.checked);
}

// Changes what differs between `was` and `now`, items of one shape.
void updateItems(std::vector<ShownItem>& shown, const std::vector<MenuItem>& was, const std::vector<MenuItem>& now) {
    // The caller has checked sameShape, so one index is valid in all three lists and the kinds
    // agree.
    for (std::size_t i = 0; i < now.size(); ++i) {
        ShownItem& objects = shown[i];
        const MenuItem& before = was[i];
        const MenuItem& item = now[i];
        switch (item.kind) {
        case MenuItem::Kind::separator: break;
        case MenuItem::Kind::submenu:
            if (before.title != item.title) objects.submenu->setTitle(QString::fromStdString(item.title));
            if (before.enabled != item.enabled) objects.submenu->setEnabled(item.enabled);
            updateItems(objects.items, before.items, item.items);
            break;
        case MenuItem::Kind::action:
        case MenuItem::Kind::toggle:
            if (before.title != item.title) objects.action->setText(QString::fromStdString(item.title));
            if (before.enabled != item.enabled || before.checked != item.checked) showState(objects.action, item);
            if (before.key != item.key) objects.action->setShortcut(keyOf(item.key));
            // Only the argument can differ here, since sameShape compares the commands.
            objects.runs->second = item.argument;
            break;
        }
    }
}

}  // namespace

struct AppMenuBar::State {
    State(QMenuBar* menuBar, MenuModel& menuModel, std::map<std::string, std::function<void()>> commands,
          MainQueue& mainQueue)
        : bar(menuBar), model(menuModel), windowCommands(std::move(commands)), queue(mainQueue) {}

    // Becomes null when Qt deletes the bar, which rebuild checks first.
    QPointer<QMenuBar> bar;
    MenuModel& model;
    std::map<std::string, std::function<void()>> windowCommands;
    MainQueue& queue;
    Observation observation;
    // What the bar shows, and the objects showing it, menu by menu.
    std::optional<std::vector<Menu>> shown;
    std::vector<ShownItem> objects;
    std::mt19937_64 seeds{std::random_device{}()};
    // Posted work checks it, so nothing runs after the bar is gone.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);

    bool canPerform(const std::string& command) const {
        // Accepts a command from either source that run can send it to.
        return windowCommands.contains(command) || model.canPerform(command);
    }
};

AppMenuBar::AppMenuBar(QMenuBar* bar, MenuModel& model, std::map<std::string, std::function<void()>> windowCommands,
                       MainQueue& queue)
    : state_(std::make_unique<State>(bar, model, std::move(windowCommands), queue)) {
    rebuild();
}

// Destroying the state afterwards releases `alive`, so calls still queued find their weak pointer
// expired and do nothing.
AppMenuBar::~AppMenuBar() { state_->observation.cancel(); }

// Runs at construction, after each observed change and after an open menu closes. Each run that
// gets past the open-menu check starts a new observation, even when the menus turn out equal;
// without it later changes would go unnoticed.
void AppMenuBar::rebuild() {
    auto& state = *state_;
    if (!state.bar) return;
    // Changing the menus under the pointer (while a preview ends, say) would
    // move or delete what the user is about to choose. The bar catches up once it closes.
    for (QMenu* menu : state.bar->findChildren<QMenu*>()) {
        if (!menu->isVisible()) continue;
        QObject::connect(
            menu, &QMenu::aboutToHide, menu,
            [this, alive = std::weak_ptr(state.alive)] {
                // aboutToHide comes while the menu is still visible. Queuing the call lets the
                // menu close first; a direct call would find it open and wait again.
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [this, alive] {
                        if (alive.lock()) rebuild();
                    },
                    Qt::QueuedConnection);
            },
            Qt::SingleShotConnection);
        return;
    }
    MenuFacts facts;
    // The reads are tracked; the first change of any of them rebuilds the bar.
    state.observation = Observation::track([&] { facts = state.model.menuFacts(); }, [this, alive = std::weak_ptr(state.alive)] {
        if (alive.lock()) rebuild();
    },
                                           state.queue);
    auto menus =
        MenuRegistry::buildMenuBar(facts, [&state](const std::string& command) { return state.canPerform(command); });
    // Facts can change without altering a menu; the observation is already renewed, so nothing
    // else is due.
    if (state.shown == menus) return;
    // Updating in place keeps the QAction and QMenu objects, and with them their connections.
    if (state.shown && sameShape(*state.shown, menus)) {
        for (std::size_t i = 0; i < menus.size(); ++i) {
            const Menu& before = (*state.shown)[i];
            if (before.title != menus[i].title) state.objects[i].submenu->setTitle(QString::fromStdString(menus[i].title));
            updateItems(state.objects[i].items, before.items, menus[i].items);
        }
        state.shown = std::move(menus);
        return;
    }

    // clear() only takes the menus off the bar; they stay its children.
    state.bar->clear();
    // Only the top menus are deleted, as submenus are children of their menu and go with it.
    // deleteLater waits for the event loop, so code still running in one of them can finish.
    for (QMenu* old : state.bar->findChildren<QMenu*>(Qt::FindDirectChildrenOnly)) old->deleteLater();
    // A std::function rather than a plain lambda, so that it can call itself for submenus.
    std::function<std::vector<ShownItem>(QMenu*, const std::vector<MenuItem>&)> fill =
        [&](QMenu* menu, const std::vector<MenuItem>& items) {
            std::vector<ShownItem> made;
            made.reserve(items.size());
            for (const auto& item : items) {
                ShownItem& objects = made.emplace_back();
                const QString title = QString::fromStdString(item.title);
                switch (item.kind) {
                case MenuItem::Kind::separator: objects.action = menu->addSeparator(); break;
                case MenuItem::Kind::submenu: {
                    QMenu* sub = menu->addMenu(title);
                    objects.submenu = sub;
                    objects.action = sub->menuAction();
                    sub->setEnabled(item.enabled);
                    objects.items = fill(sub, item.items);
                    // A submenu described with a command but no items gets its entries on opening;
                    // one with items keeps those just added.
                    if (item.items.empty() && !item.command.empty()) {
                        // Filled from the sample menu each time it opens, for the samples acted on then.
                        QObject::connect(sub, &QMenu::aboutToShow, sub, [this, sub, command = item.command] {
                            sub->clear();
                            if (sub->isEnabled()) SampleMenuView::fill(*sub, state_->model.submenuEntries(command));
                        });
                    }
                    break;
                }
                case MenuItem::Kind::action:
                case MenuItem::Kind::toggle: {
                    QAction* action = menu->addAction(title);
                    objects.action = action;
                    showState(action, item);
                    if (item.key) action->setShortcut(keyOf(item.key));
                    objects.runs = std::make_shared<std::pair<std::string, std::string>>(item.command, item.argument);
                    QObject::connect(action, &QAction::triggered, action,
                                     [this, runs = objects.runs, alive = std::weak_ptr(state.alive)] {
                                         // Rebuilding deletes this action; run once the signal has returned.
                                         QMetaObject::invokeMethod(
                                             QCoreApplication::instance(),
                                             [this, command = runs->first, argument = runs->second, alive] {
                                                 if (alive.lock()) run(command, argument);
                                             },
                                             Qt::QueuedConnection);
                                     });
                    break;
                }
                }
            }
            return made;
        };
    // The old entries point to menus about to be deleted, so they are dropped before new ones are
    // added.
    state.objects.clear();
    for (const auto& menu : menus) {
        QMenu* top = state.bar->addMenu(QString::fromStdString(menu.title));
        state.objects.push_back({.action = top->menuAction(), .submenu = top, .items = fill(top, menu.items), .runs = {}});
    }
    state.shown = std::move(menus);
}

// Window commands come first, so one of them replaces a model command of the same name, "undo" and
// "shuffle" included.
void AppMenuBar::run(const std::string& command, const std::string& argument) {
    auto& state = *state_;
    if (const auto found = state.windowCommands.find(command); found != state.windowCommands.end()) {
        found->second();
        return;
    }
    if (command == "undo" || command == "redo") {
        const bool redo = command == "redo";
        // Read afresh, so the step names are those of this moment and not of the last rebuild.
        const MenuFacts facts = state.model.menuFacts();
        const auto& steps = facts.get<UndoMenuFacts>();
        if (runUndoChain(redo, TextUndo::perform, redo ? steps.redoName : steps.undoName, state.model) ==
            UndoOutcome::beep) {
            ++beeps_;
            QApplication::beep();
        }
        return;
    }
    if (command == "shuffle") {
        // The item's argument is not used: each run draws a new seed and passes it as decimal
        // text.
        state.model.perform(command, std::to_string(drawShuffleSeed(state.seeds)));
        return;
    }
    // Asked again because the command ran through the queue, and the model may have changed since
    // the item was enabled.
    if (state.model.canPerform(command)) state.model.perform(command, argument);
}

// Gives another window the keys of the named commands through actions that appear in no menu. The
// actions belong to the window and go with it.
void AppMenuBar::answerKeysIn(QWidget* window, const std::vector<std::string>& commands) {
    for (const std::string& command : commands) {
        const MenuEntry* entry = MenuRegistry::find(command);
        // Commands the registry does not know, or that have no key, are skipped.
        if (!entry || !entry->key) continue;
        auto* action = new QAction(QString::fromStdString(entry->title), window);
        action->setShortcut(QKeySequence(QString::fromStdString(entry->key->text())));
        // The key works only while that window is the active one.
        action->setShortcutContext(Qt::WindowShortcut);
        QObject::connect(action, &QAction::triggered, action, [this, command, alive = std::weak_ptr(state_->alive)] {
            // Queued as for the menu items, so the command runs after the key's signal has
            // returned and only if the menu bar object still exists.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [this, command, alive] {
                    if (alive.lock()) run(command, {});
                },
                Qt::QueuedConnection);
        });
        window->addAction(action);
    }
}

// The filter watches the whole application, so one per process is enough; later calls, from other
// menu bars too, do nothing. The application object must exist by now, as it becomes the filter's
// owner.
void AppMenuBar::installUndoKeyFilter() {
    static UndoKeyFilter* filter = nullptr;
    if (filter) return;
    filter = new UndoKeyFilter(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(filter);
}

}  // namespace velk
