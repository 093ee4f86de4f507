/*
 * Drives an AppMenuBar through a fake menu model and checks both what the bar shows and which
 * commands come back to the model. A test typically sets one of the model's observed values, turns
 * the event loop until the bar has caught up, then looks items up by title. The fixture adds a
 * focused text field, so that key presses can be told apart as the field's or the menus'; ShownBar
 * is the lighter set-up for tests that build a bar of their own. Object identity matters as much
 * as titles here: QPointers taken before a change show whether the bar kept its actions or deleted
 * them.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTest>

#include "OffscreenApp.hpp"
#include "VelkCore/Support/State/Observed.hpp"
#include "VelkStudio/App/AppMenuBar.hpp"
#include "VelkStudio/App/QtMainQueue.hpp"
#include "VelkStudio/Coordination/Menus/DeviceMenuEntries.hpp"
#include "VelkStudio/Coordination/Menus/LibraryActionMenuEntries.hpp"
#include "VelkStudio/Coordination/Menus/LibraryMenuEntries.hpp"
#include "VelkStudio/Coordination/Menus/SampleMenuEntries.hpp"
#include "VelkStudio/Coordination/Menus/SelectionMenuFacts.hpp"
#include "VelkStudio/Coordination/Menus/UndoMenuEntries.hpp"

namespace velk {
namespace {

// A model with one step to undo whose frozen flag is observable.
class FakeMenus final : public MenuModel {
public:
    // The tests count on a set() of a value read here bringing another call, so a new observed
    // field has to be read with get() in this method before a test can wait for the bar to follow
    // it.
    MenuFacts menuFacts() const override {
        ++reads;
        // Read like the rest, shown nowhere.
        static_cast<void>(unshown.get());
        MenuFacts facts;
        facts.edit<LibraryMenuFacts>().frozen = frozen.get();
        facts.edit<UndoMenuFacts>().undoName = undoName.get();
        facts.edit<SelectionMenuFacts>().targets = {7};
        facts.edit<SampleMenuFacts>().loopMode = looping.get();
        facts.edit<LibraryActionMenuFacts>().collectionChosen = collectionChosen.get();
        // One profile per pair: {"mpc", "MPC"} shows as "Send to MPC…", and its id, "mpc", is what
        // perform() gets as the argument.
        for (const auto& [id, name] : devices.get()) facts.edit<DeviceMenuFacts>().connectedProfiles.push_back({id, name});
        return facts;
    }
    // Agrees to any command, so an item that turns up disabled does not owe that to this answer
    // but to the facts, such as frozen.
    bool canPerform(const std::string&) const override { return true; }
    // Has an entry for one command alone, with an empty action, since the tests look at the
    // entry's title and don't run it.
    std::vector<SampleMenuEntry> submenuEntries(const std::string& command) override {
        if (command != "addToCollection") return {};
        return {SampleMenuEntry::action("Drums", [] {})};
    }
    // Both lists grow together, so arguments[i] belongs to performed[i].
    void perform(const std::string& command, const std::string& argument) override {
        performed.push_back(command);
        arguments.push_back(argument);
    }

    Observed<bool> frozen{false};
    Observed<int> unshown{0};
    Observed<std::string> undoName{"Rename"};
    Observed<bool> looping{false};
    Observed<bool> collectionChosen{false};
    Observed<std::vector<std::pair<std::string, std::string>>> devices{{{"mpc", "MPC"}}};
    std::vector<std::string> arguments;
    // Counts the calls of menuFacts, which is const, hence mutable. A test notes the count, makes
    // a change and waits for a higher one to know that the bar has asked again.
    mutable int reads = 0;
    std::vector<std::string> performed;
};

// Searches the bar's whole object tree, so items of closed menus and submenus are found too. The
// text must match exactly, the "…" included; the first match wins, and null means no such item.
QAction* actionTitled(QMenuBar* bar, const QString& title) {
    for (QAction* action : bar->findChildren<QAction*>()) {
        if (action->text() == title) return action;
    }
    return nullptr;
}

// A bar on its own window, for tests that make one each.
struct ShownBar {
    // Members are built in this order and destroyed in reverse: the application has to exist
    // before the window, and the menus, which hold on to the window's bar, the model and the
    // queue, must be the first to go.
    QApplication& application = test::offscreenApplication();
    QtMainQueue queue;
    FakeMenus model;
    QMainWindow window;
    AppMenuBar menus{window.menuBar(), model, {}, queue};
};

// Every action the bar shows, menus and their items in order, submenus' own
// items after them.
std::vector<QPointer<QAction>> shownActions(QMenuBar* bar) {
    // A QPointer turns null when its action is deleted, so a list taken before a change also tells
    // afterwards which actions survived it.
    std::vector<QPointer<QAction>> shown;
    // Held in a std::function so that the lambda can call itself by name for the nested menus.
    const std::function<void(const QList<QAction*>&)> walk = [&](const QList<QAction*>& actions) {
        for (QAction* action : actions) {
            shown.emplace_back(action);
            if (action->menu()) walk(action->menu()->actions());
        }
    };
    walk(bar->actions());
    return shown;
}

// Gives each test an active window with a focused line edit below the bar, because the undo key
// means something different while a text field has the focus.
class AppMenuBarTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::offscreenApplication();
        // The undo tests need this filter: Ctrl+Z pressed in the field has to reach either the
        // field or the model, depending on whether there is typing to take back.
        AppMenuBar::installUndoKeyFilter();
        queue = std::make_unique<QtMainQueue>();
        owner = std::make_unique<QMainWindow>();
        window = owner.get();
        // The window owns the field, so this plain pointer is good until TearDown resets the
        // owner.
        field = new QLineEdit(window);
        window->setCentralWidget(field);
        menus = std::make_unique<AppMenuBar>(window->menuBar(), model, std::map<std::string, std::function<void()>>{},
                                             *queue);
        window->show();
        window->activateWindow();
        // Keyboard focus needs an active window. A failed assertion here ends SetUp, and the
        // test's body is then skipped.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        field->setFocus();
        ASSERT_TRUE(test::runUntil([&] { return field->hasFocus(); }));
    }

    // Presses a key in the field and lets the queued menu action run.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers) {
        // The two turns of the event loop below give work that the first one leaves queued a
        // chance to run before the test looks at the model.
        QTest::keyClick(field, key, modifiers);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    void TearDown() override {
        // The menus go first, as they were given the window's bar and the queue; the window takes
        // the field with it, and the queue goes last.
        menus.reset();
        owner.reset();
        queue.reset();
    }

    std::unique_ptr<QtMainQueue> queue;
    FakeMenus model;
    std::unique_ptr<QMainWindow> owner;
    QMainWindow* window = nullptr;
    QLineEdit* field = nullptr;
    std::unique_ptr<AppMenuBar> menus;
};

// The order matters beyond this test: others take the Edit menu as the bar's action at index 1.
TEST_F(AppMenuBarTest, BarFollowsTheDesktopLayout) {
    QStringList titles;
    for (QAction* action : window->menuBar()->actions()) titles << action->text();
    EXPECT_EQ(titles, (QStringList{"File", "Edit", "View", "Melody", "Sample", "Help"}));
}

// Nothing was typed, so the field has nothing to undo. Comparing the whole list also catches a key
// press that performs the command twice.
TEST_F(AppMenuBarTest, UndoInAnEmptyFieldReachesTheApplicationList) {
    press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(model.performed, std::vector<std::string>{"undo"});
}

// How much of the word one undo takes back is left open; what counts is that the text changed and
// the model heard nothing.
TEST_F(AppMenuBarTest, UndoAfterTypingUndoesTheTyping) {
    QTest::keyClicks(field, "kick");
    ASSERT_EQ(field->text(), "kick");
    press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_NE(field->text(), "kick");
    EXPECT_TRUE(model.performed.empty());
}

// Both keys are pressed while the text field has the focus, so this also shows that the field does
// not swallow them.
TEST_F(AppMenuBarTest, RemappedKeysFireTheirItems) {
    press(Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier);
    press(Qt::Key_R, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(model.performed,
              (std::vector<std::string>{"loopPlayback", "showInFileManager"}));
}

TEST_F(AppMenuBarTest, RebuildsWhenTheModelChanges) {
    ASSERT_NE(actionTitled(window->menuBar(), "Undo Rename"), nullptr);
    EXPECT_TRUE(actionTitled(window->menuBar(), "Undo Rename")->isEnabled());
    model.frozen.set(true);
    EXPECT_TRUE(test::runUntil([&] {
        // Looked up again on each turn, because an update may replace the action and leave an
        // older pointer dangling.
        QAction* undo = actionTitled(window->menuBar(), "Undo Rename");
        return undo && !undo->isEnabled();
    }));
    // The shortcut has to go quiet along with the item, not just look disabled.
    press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(model.performed.empty());
}

// A change that leaves every item as it was keeps the menus the bar has: an
// opening changes what the menus read many times over.
TEST_F(AppMenuBarTest, AChangeThatLeavesTheMenusAsTheyWereKeepsThem) {
    QPointer<QMenu> edit = window->menuBar()->actions().value(1)->menu();
    ASSERT_NE(edit, nullptr);
    // Noted before the change, as the wait below is for a count above it; nothing visible would
    // tell that the update has run.
    const int reads = model.reads;
    model.unshown.set(1);
    ASSERT_TRUE(test::runUntil([&] { return model.reads > reads; }));
    // Deletions posted with deleteLater may wait for an outer event loop, so they are delivered by
    // hand. Without this a discarded menu could still be alive and the next check would prove
    // nothing.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_NE(edit, nullptr);
    EXPECT_EQ(window->menuBar()->actions().value(1)->menu(), edit.data());
    // And it still follows the next change that shows.
    model.frozen.set(true);
    EXPECT_TRUE(test::runUntil([&] {
        QAction* undo = actionTitled(window->menuBar(), "Undo Rename");
        return undo && !undo->isEnabled();
    }));
}

TEST_F(AppMenuBarTest, AnOpenMenuStaysUntilItClosesAndTheBarCatchesUpThen) {
    QPointer<QMenu> edit;
    for (QMenu* menu : window->menuBar()->findChildren<QMenu*>())
        if (menu->title() == "Edit") edit = menu;
    ASSERT_NE(edit, nullptr);
    // Opened with popup(), which returns at once, where exec() would block the test until the menu
    // closed.
    edit->popup(window->mapToGlobal(QPoint(0, 0)));
    ASSERT_TRUE(test::runUntil([&] { return edit && edit->isVisible(); }));

    model.frozen.set(true);
    // The change's rebuild and any deletion it would post have run.
    for (int turn = 0; turn < 3; ++turn) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(edit && edit->isVisible());
    // The item still shows the state from before the change, since the bar leaves an open menu
    // alone.
    EXPECT_TRUE(actionTitled(window->menuBar(), "Undo Rename")->isEnabled());

    edit->hide();
    EXPECT_TRUE(test::runUntil([&] {
        QAction* undo = actionTitled(window->menuBar(), "Undo Rename");
        return undo && !undo->isEnabled();
    }));
}

// A change that keeps every menu's items, their kinds and commands, changes
// what the bar's own objects show; a change of shape gives new menus. Either
// waits while a menu is open, and shows once it closes.
TEST(AppMenuBarInPlace, KeepsItsObjectsUnlessTheMenusChangeShape) {
    // Each row makes one change, says whether the bar's objects should survive it, and has a test
    // of the bar that is false before the change and true after it.
    const struct {
        const char* change;
        std::function<void(FakeMenus&)> make;
        bool sameShape;
        // What the bar shows after the change.
        std::function<bool(QMenuBar*)> shows;
    } cases[] = {
        {"an item disabled", [](FakeMenus& model) { model.frozen.set(true); }, true,
         [](QMenuBar* bar) {
             QAction* undo = actionTitled(bar, "Undo Rename");
             return undo && !undo->isEnabled();
         }},
        {"a toggle checked", [](FakeMenus& model) { model.looping.set(true); }, true,
         [](QMenuBar* bar) {
             QAction* loop = actionTitled(bar, "Loop Playback");
             return loop && loop->isCheckable() && loop->isChecked();
         }},
        {"a title changed", [](FakeMenus& model) { model.undoName.set("Move"); }, true,
         [](QMenuBar* bar) { return actionTitled(bar, "Undo Move") && !actionTitled(bar, "Undo Rename"); }},
        {"an item shown", [](FakeMenus& model) { model.collectionChosen.set(true); }, false,
         [](QMenuBar* bar) { return actionTitled(bar, "Remove from This Collection") != nullptr; }},
        {"a device added", [](FakeMenus& model) { model.devices.set({{"mpc", "MPC"}, {"sp", "SP-404"}}); }, false,
         [](QMenuBar* bar) { return actionTitled(bar, "Send to SP-404…") && actionTitled(bar, "Send to MPC…"); }},
    };
    // Five changes, with and without an open menu, make ten runs. Each has a new ShownBar, so no
    // change carries over into the next run.
    for (const bool menuOpen : {false, true}) {
        for (const auto& what : cases) {
            SCOPED_TRACE(std::string(what.change) + (menuOpen ? ", a menu open" : ""));
            ShownBar shown;
            FakeMenus& model = shown.model;
            QMainWindow& window = shown.window;
            window.show();
            QMenuBar* bar = window.menuBar();
            // If the bar already showed the result, the wait further down would pass at once
            // without any update.
            ASSERT_FALSE(what.shows(bar));
            const auto before = shownActions(bar);
            QPointer<QMenu> edit = bar->actions().value(1)->menu();
            ASSERT_TRUE(edit);
            if (menuOpen) {
                edit->popup(window.mapToGlobal(QPoint(0, 0)));
                ASSERT_TRUE(test::runUntil([&] { return edit && edit->isVisible(); }));
            }

            const int reads = model.reads;
            what.make(model);
            if (menuOpen) {
                // The change's rebuild and any deletion it would post have run.
                for (int turn = 0; turn < 3; ++turn) {
                    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                    QCoreApplication::processEvents();
                }
                // While the menu is open the bar does not even ask the model again, so the count
                // stands still.
                EXPECT_EQ(model.reads, reads);
                EXPECT_FALSE(what.shows(bar));
                // Compares addresses, not titles: a rebuilt bar with the same texts would fail,
                // and so would a deleted action, whose pointer is null by now.
                EXPECT_EQ(shownActions(bar), before);
                edit->hide();
            }
            ASSERT_TRUE(test::runUntil([&] { return what.shows(bar); }));
            // Clears out replaced menus first, so that their actions read as null in the older
            // list.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            const auto after = shownActions(bar);
            if (what.sameShape) {
                EXPECT_EQ(after, before);
            } else {
                // Both changes of shape in the table add an item, so the counts must differ; a row
                // that swapped one item for another would need a different check.
                EXPECT_NE(after.size(), before.size());
                // The menus shown before are gone with their items.
                EXPECT_FALSE(edit);
                EXPECT_TRUE(std::none_of(before.begin(), before.end(), [](const auto& action) { return action; }));
            }
        }
    }
}

// An action kept through a change runs its item as it is now.
TEST(AppMenuBarInPlace, AKeptActionRunsItsItemOfNow) {
    ShownBar shown;
    FakeMenus& model = shown.model;
    QMenuBar* bar = shown.window.menuBar();
    QPointer<QAction> send = actionTitled(bar, "Send to MPC…");
    ASSERT_TRUE(send);
    // Only the id changes, from "mpc" to "mpc-2". The title stays the same, so the bar keeps the
    // action, yet triggering it must send the new id.
    model.devices.set({{"mpc-2", "MPC"}});
    const int reads = model.reads;
    ASSERT_TRUE(test::runUntil([&] { return model.reads > reads; }));
    ASSERT_EQ(actionTitled(bar, "Send to MPC…"), send.data());
    send->trigger();
    // The command arrives through the event loop, not within trigger(), so the test has to wait
    // for it.
    ASSERT_TRUE(test::runUntil([&] { return !model.performed.empty(); }));
    EXPECT_EQ(model.performed, std::vector<std::string>{"sendToDevice"});
    EXPECT_EQ(model.arguments, std::vector<std::string>{"mpc-2"});
}

// A submenu filled as it opens, disabled and enabled again in place, is
// filled again: only a disabled one opens empty.
TEST(AppMenuBarInPlace, ASubmenuEnabledAgainIsFilledAsItOpens) {
    ShownBar shown;
    FakeMenus& model = shown.model;
    QMenuBar* bar = shown.window.menuBar();
    QPointer<QAction> add = actionTitled(bar, "Add to Collection");
    ASSERT_TRUE(add && add->menu());
    // Emits the signal that Qt sends just before a menu opens, which fills the submenu without
    // putting it on the screen.
    const auto titlesAsItOpens = [&] {
        Q_EMIT add->menu()->aboutToShow();
        QStringList titles;
        for (QAction* action : add->menu()->actions()) titles << action->text();
        return titles;
    };
    EXPECT_EQ(titlesAsItOpens(), QStringList{"Drums"});
    for (const bool frozen : {true, false}) {
        SCOPED_TRACE(frozen ? "disabled" : "enabled again");
        model.frozen.set(frozen);
        ASSERT_TRUE(test::runUntil([&] { return add && add->isEnabled() == !frozen; }));
        // Comparing the whole list also shows that filling again replaces the earlier entry: a
        // second "Drums" would fail.
        EXPECT_EQ(titlesAsItOpens(), frozen ? QStringList{} : QStringList{"Drums"});
    }
}

}  // namespace
}  // namespace velk
