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
#include "VelkStudio/Coordination/Menus/LibraryMenuEntries.hpp"
#include "VelkStudio/Coordination/Menus/SelectionMenuFacts.hpp"
#include "VelkStudio/Coordination/Menus/UndoMenuEntries.hpp"

namespace velk {
namespace {

// A model with one step to undo whose frozen flag is observable.
class FakeMenus final : public MenuModel {
public:
    MenuFacts menuFacts() const override {
        ++reads;
        // Read like the rest, shown nowhere.
        static_cast<void>(unshown.get());
        MenuFacts facts;
        facts.edit<LibraryMenuFacts>().frozen = frozen.get();
        facts.edit<UndoMenuFacts>().undoName = "Rename";
        facts.edit<SelectionMenuFacts>().targets = {7};
        return facts;
    }
    bool canPerform(const std::string&) const override { return true; }
    void perform(const std::string& command, const std::string&) override { performed.push_back(command); }

    Observed<bool> frozen{false};
    Observed<int> unshown{0};
    mutable int reads = 0;
    std::vector<std::string> performed;
};

QAction* actionTitled(QMenuBar* bar, const QString& title) {
    for (QAction* action : bar->findChildren<QAction*>()) {
        if (action->text() == title) return action;
    }
    return nullptr;
}

class AppMenuBarTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::offscreenApplication();
        AppMenuBar::installUndoKeyFilter();
        queue = std::make_unique<QtMainQueue>();
        owner = std::make_unique<QMainWindow>();
        window = owner.get();
        field = new QLineEdit(window);
        window->setCentralWidget(field);
        menus = std::make_unique<AppMenuBar>(window->menuBar(), model, std::map<std::string, std::function<void()>>{},
                                             *queue);
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        field->setFocus();
        ASSERT_TRUE(test::runUntil([&] { return field->hasFocus(); }));
    }

    // Presses a key in the field and lets the queued menu action run.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers) {
        QTest::keyClick(field, key, modifiers);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    void TearDown() override {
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

TEST_F(AppMenuBarTest, BarFollowsTheDesktopLayout) {
    QStringList titles;
    for (QAction* action : window->menuBar()->actions()) titles << action->text();
    EXPECT_EQ(titles, (QStringList{"File", "Edit", "View", "Melody", "Sample", "Help"}));
}

TEST_F(AppMenuBarTest, UndoInAnEmptyFieldReachesTheApplicationList) {
    press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(model.performed, std::vector<std::string>{"undo"});
}

TEST_F(AppMenuBarTest, UndoAfterTypingUndoesTheTyping) {
    QTest::keyClicks(field, "kick");
    ASSERT_EQ(field->text(), "kick");
    press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_NE(field->text(), "kick");
    EXPECT_TRUE(model.performed.empty());
}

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
        QAction* undo = actionTitled(window->menuBar(), "Undo Rename");
        return undo && !undo->isEnabled();
    }));
    press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(model.performed.empty());
}

// A change that leaves every item as it was keeps the menus the bar has: an
// opening changes what the menus read many times over.
TEST_F(AppMenuBarTest, AChangeThatLeavesTheMenusAsTheyWereKeepsThem) {
    QPointer<QMenu> edit = window->menuBar()->actions().value(1)->menu();
    ASSERT_NE(edit, nullptr);
    const int reads = model.reads;
    model.unshown.set(1);
    ASSERT_TRUE(test::runUntil([&] { return model.reads > reads; }));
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
    edit->popup(window->mapToGlobal(QPoint(0, 0)));
    ASSERT_TRUE(test::runUntil([&] { return edit && edit->isVisible(); }));

    model.frozen.set(true);
    // The change's rebuild and any deletion it would post have run.
    for (int turn = 0; turn < 3; ++turn) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(edit && edit->isVisible());
    EXPECT_TRUE(actionTitled(window->menuBar(), "Undo Rename")->isEnabled());

    edit->hide();
    EXPECT_TRUE(test::runUntil([&] {
        QAction* undo = actionTitled(window->menuBar(), "Undo Rename");
        return undo && !undo->isEnabled();
    }));
}

}  // namespace
}  // namespace velk
