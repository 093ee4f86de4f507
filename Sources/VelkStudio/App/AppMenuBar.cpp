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

}  // namespace

struct AppMenuBar::State {
    State(QMenuBar* menuBar, MenuModel& menuModel, std::map<std::string, std::function<void()>> commands,
          MainQueue& mainQueue)
        : bar(menuBar), model(menuModel), windowCommands(std::move(commands)), queue(mainQueue) {}

    QPointer<QMenuBar> bar;
    MenuModel& model;
    std::map<std::string, std::function<void()>> windowCommands;
    MainQueue& queue;
    Observation observation;
    // What the bar shows; a rebuild that would make the same leaves it.
    std::optional<std::vector<Menu>> shown;
    std::mt19937_64 seeds{std::random_device{}()};
    // Posted work checks it, so nothing runs after the bar is gone.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);

    bool canPerform(const std::string& command) const {
        return windowCommands.contains(command) || model.canPerform(command);
    }
};

AppMenuBar::AppMenuBar(QMenuBar* bar, MenuModel& model, std::map<std::string, std::function<void()>> windowCommands,
                       MainQueue& queue)
    : state_(std::make_unique<State>(bar, model, std::move(windowCommands), queue)) {
    rebuild();
}

AppMenuBar::~AppMenuBar() { state_->observation.cancel(); }

void AppMenuBar::rebuild() {
    auto& state = *state_;
    if (!state.bar) return;
    // Rebuilding deletes the menus: one the user has open (while a preview
    // ends, say) would vanish under the pointer. The bar catches up once it closes.
    for (QMenu* menu : state.bar->findChildren<QMenu*>()) {
        if (!menu->isVisible()) continue;
        QObject::connect(
            menu, &QMenu::aboutToHide, menu,
            [this, alive = std::weak_ptr(state.alive)] {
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
    const auto menus =
        MenuRegistry::buildMenuBar(facts, [&state](const std::string& command) { return state.canPerform(command); });
    if (state.shown == menus) return;
    state.shown = menus;

    // clear() only takes the menus off the bar; they stay its children.
    state.bar->clear();
    for (QMenu* old : state.bar->findChildren<QMenu*>(Qt::FindDirectChildrenOnly)) old->deleteLater();
    std::function<void(QMenu*, const std::vector<MenuItem>&)> fill = [&](QMenu* menu,
                                                                         const std::vector<MenuItem>& items) {
        for (const auto& item : items) {
            const QString title = QString::fromStdString(item.title);
            switch (item.kind) {
            case MenuItem::Kind::separator: menu->addSeparator(); break;
            case MenuItem::Kind::submenu: {
                QMenu* sub = menu->addMenu(title);
                sub->setEnabled(item.enabled);
                fill(sub, item.items);
                if (item.enabled && item.items.empty() && !item.command.empty()) {
                    // Filled from the sample menu each time it opens, for the samples acted on then.
                    QObject::connect(sub, &QMenu::aboutToShow, sub, [this, sub, command = item.command] {
                        sub->clear();
                        SampleMenuView::fill(*sub, state_->model.submenuEntries(command));
                    });
                }
                break;
            }
            case MenuItem::Kind::action:
            case MenuItem::Kind::toggle: {
                QAction* action = menu->addAction(title);
                action->setEnabled(item.enabled);
                if (item.checked) {
                    action->setCheckable(true);
                    action->setChecked(*item.checked);
                }
                if (item.key) action->setShortcut(QKeySequence(QString::fromStdString(item.key->text())));
                const std::string command = item.command;
                const std::string argument = item.argument;
                QObject::connect(action, &QAction::triggered, action,
                                 [this, command, argument, alive = std::weak_ptr(state.alive)] {
                                     // Rebuilding deletes this action; run once the signal has returned.
                                     QMetaObject::invokeMethod(
                                         QCoreApplication::instance(),
                                         [this, command, argument, alive] {
                                             if (alive.lock()) run(command, argument);
                                         },
                                         Qt::QueuedConnection);
                                 });
                break;
            }
            }
        }
    };
    for (const auto& menu : menus) fill(state.bar->addMenu(QString::fromStdString(menu.title)), menu.items);
}

void AppMenuBar::run(const std::string& command, const std::string& argument) {
    auto& state = *state_;
    if (const auto found = state.windowCommands.find(command); found != state.windowCommands.end()) {
        found->second();
        return;
    }
    if (command == "undo" || command == "redo") {
        const bool redo = command == "redo";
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
        state.model.perform(command, std::to_string(drawShuffleSeed(state.seeds)));
        return;
    }
    if (state.model.canPerform(command)) state.model.perform(command, argument);
}

void AppMenuBar::answerKeysIn(QWidget* window, const std::vector<std::string>& commands) {
    for (const std::string& command : commands) {
        const MenuEntry* entry = MenuRegistry::find(command);
        if (!entry || !entry->key) continue;
        auto* action = new QAction(QString::fromStdString(entry->title), window);
        action->setShortcut(QKeySequence(QString::fromStdString(entry->key->text())));
        action->setShortcutContext(Qt::WindowShortcut);
        QObject::connect(action, &QAction::triggered, action, [this, command, alive = std::weak_ptr(state_->alive)] {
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

void AppMenuBar::installUndoKeyFilter() {
    static UndoKeyFilter* filter = nullptr;
    if (filter) return;
    filter = new UndoKeyFilter(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(filter);
}

}  // namespace velk
