// A bank card as a real widget on the offscreen platform: its grid and
// fillers, badge, buttons, clicks, menus and rename field.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <memory>

#include "../../App/OffscreenApp.hpp"
#include "../../Composition/Devices/BankCardFixtures.hpp"
#include "VelkStudio/Views/Devices/BankCard.hpp"
#include "VelkStudio/Views/Devices/DeviceRenameField.hpp"
#include "VelkStudio/Views/Devices/FreeSlotsBadge.hpp"

namespace velk {
namespace {

using test::bankInputs;
using test::bankSample;
using test::squidBank;

// Puts a BankCard on screen from hand-made bank inputs and works it through the mouse, the
// keyboard, its menus and the accessibility tree. The card sends its requests to a
// RecordingCardCalls, so most tests act at a slotRect or titleRect position and compare the
// recorded strings, such as "select 5 play". The recorder also holds the selected sample and the
// rename marker, which tests set to stand for changes made elsewhere. It is declared ahead of the
// card, so the card is destroyed while its recorder still exists.
struct ShownCard {
    explicit ShownCard(BankCardInputs inputs) {
        // Qt needs an application object before the first widget is built, so this comes ahead of
        // make_unique.
        test::offscreenApplication();
        card = std::make_unique<BankCard>(calls, std::move(inputs));
        // The fixed width makes the cell geometry repeatable, while the height is the one the card
        // itself asks for.
        card->resize(720, card->sizeHint().height());
        card->show();
    }
    std::vector<std::string> menuTitles(const QPoint& at) {
        // The menu comes without a parent, so it is owned and deleted here. It is used without a
        // null check: menuAt has to return a menu even where it has nothing to offer.
        std::unique_ptr<QMenu> menu(card->menuAt(at, nullptr));
        std::vector<std::string> titles;
        for (QAction* action : menu->actions())
            if (!action->isSeparator()) titles.push_back(action->text().toStdString());
        return titles;
    }
    test::RecordingCardCalls calls;
    std::unique_ptr<BankCard> card;
};

// Twelve slots fill a row of 8 and leave 4 in the second, so 8 - 4 = 4 fillers complete the grid.
TEST(BankCardView, TwelveSlotsMakeARowOfEightAndARowOfFourWithFillersOfCellWidth) {
    DeviceProfile profile = DeviceProfile::squidSalmple();
    // The profile is a local copy, so other tests keep the usual slot count. The bank below gets
    // the same 12, so the two agree.
    profile.banks->slotsPerBank = 12;
    DeviceBank bank = squidBank(2);
    bank.slotCount = 12;
    ShownCard shown(bankInputs(profile, bank));
    const QRect first = shown.card->slotRect(1);
    EXPECT_EQ(shown.card->slotRect(8).top(), first.top());
    // Slot 9 must start below the bottom edge of slot 1, not merely lower than its top, so the
    // rows cannot overlap.
    EXPECT_GT(shown.card->slotRect(9).top(), first.bottom());
    EXPECT_EQ(shown.card->slotRect(9).left(), first.left());
    // A number past the last slot gives a null rectangle, although a filler is drawn in that
    // place.
    EXPECT_TRUE(shown.card->slotRect(13).isNull());
    const auto fillers = shown.card->fillerRects();
    ASSERT_EQ(fillers.size(), 4u);
    for (const QRect& filler : fillers) {
        EXPECT_EQ(filler.width(), first.width());
        EXPECT_EQ(filler.top(), shown.card->slotRect(9).top());
    }
    // QRect::right() is left + width - 1, so 1 is added to reach the true edge, then the gap of 6.
    // A cell at left 100 and 80 wide has right() 179, and the filler after it starts at 186.
    EXPECT_EQ(fillers.front().left(), shown.card->slotRect(12).right() + 1 + 6);
    // On the 720 wide card the last filler may reach x = 710 at most, which keeps the margin at
    // the right.
    EXPECT_LE(fillers.back().right(), shown.card->width() - 10);
}

TEST(BankCardView, BadgeAndTryButtonFollowTheBank) {
    // All eight slots are taken, so there is no free slot to count. No sample is passed with them,
    // so the try button has nothing to play and stays disabled.
    ShownCard full(bankInputs(DeviceProfile::squidSalmple(), squidBank(2, {1, 2, 3, 4, 5, 6, 7, 8})));
    EXPECT_FALSE(full.card->badge()->isVisible());
    EXPECT_FALSE(full.card->tryButton()->isEnabled());
    ShownCard roomy(bankInputs(DeviceProfile::squidSalmple(), squidBank(2, {1, 3, 4, 5, 6}),
                               {{3, bankSample(30, "Bank 2/3/c.wav")}, {1, bankSample(10, "Bank 2/1/a.wav")}}));
    EXPECT_TRUE(roomy.card->badge()->isVisible());
    // Five of eight slots are taken, which leaves 2, 7 and 8 free.
    EXPECT_EQ(roomy.card->badge()->count(), 3);
    ASSERT_TRUE(roomy.card->tryButton()->isEnabled());
    roomy.card->tryButton()->click();
    ASSERT_EQ(roomy.calls.drums.size(), 1u);
    // The ids come in slot order, slot 1 with 10 before slot 3 with 30, though slot 3 was passed
    // first. Slots 4 to 6 are taken but have no sample, so they are left out.
    EXPECT_EQ(roomy.calls.drums[0], (std::vector<std::int64_t>{10, 30}));
    EXPECT_EQ(roomy.card->revealButton()->accessibleName().toStdString(), "Show Bank 2 in File Manager");
}

TEST(BankCardView, AClickSelectsAndPlaysOnceAndAnEmptyCellDoesNothing) {
    ShownCard shown(bankInputs(DeviceProfile::squidSalmple(), squidBank(2, {1}), {{1, bankSample(5, "Bank 2/1/a.wav")}}));
    QTest::mouseClick(shown.card.get(), Qt::LeftButton, {}, shown.card->slotRect(2).center());
    EXPECT_TRUE(shown.calls.calls.empty());
    QTest::mouseClick(shown.card.get(), Qt::LeftButton, {}, shown.card->slotRect(1).center());
    // One entry covers both selecting and playing. Comparing the whole list also shows that the
    // click was handled once and that the empty cell added nothing.
    EXPECT_EQ(shown.calls.calls, (std::vector<std::string>{"select 5 play"}));
    // A press on one cell released over another is no click.
    QTest::mousePress(shown.card.get(), Qt::LeftButton, {}, shown.card->slotRect(1).center());
    QTest::mouseRelease(shown.card.get(), Qt::LeftButton, {}, shown.card->slotRect(2).center());
    EXPECT_EQ(shown.calls.calls.size(), 1u);
    // The selected sample, chosen here or elsewhere, is the highlighted cell.
    EXPECT_TRUE(shown.card->isSlotSelected(1));
    // Only the recorder's value changes here, without any event to the card. The highlight must
    // therefore be worked out from the current selection and not from the last click.
    shown.calls.selected = 6;
    EXPECT_FALSE(shown.card->isSlotSelected(1));
    // An empty slot has no sample id to match, so it is not highlighted for any selection.
    EXPECT_FALSE(shown.card->isSlotSelected(2));
}

TEST(BankCardView, ADragCarriesTheSlotsFileAndAnEmptySlotNone) {
    ShownCard shown(bankInputs(DeviceProfile::squidSalmple(), squidBank(2, {1}), {{1, bankSample(5, "Bank 2/1/a.wav")}}));
    // The caller owns the returned data; for an empty slot the result is null, as checked at the
    // end.
    std::unique_ptr<QMimeData> data(shown.card->dragData(1));
    ASSERT_TRUE(data);
    ASSERT_EQ(data->urls().size(), 1);
    // The sample's path is relative to the set's folder on the card, and the drag carries it
    // joined to that folder as an absolute file URL.
    EXPECT_EQ(data->urls().front().toLocalFile().toStdString(), "/media/u/CARD/ALM022/Bank 2/1/a.wav");
    EXPECT_FALSE(shown.card->dragData(2));
}

TEST(BankCardView, MenusOfACellAndOfTheCard) {
    // The flag says the drive is present. The list after it holds the sets, nullopt for the
    // unnamed one and "Live", which gives "Move to" another set to offer.
    ShownCard shown(bankInputs(DeviceProfile::squidSalmple(), squidBank(2, {1}), {{1, bankSample(5, "Bank 2/1/a.wav")}},
                               true, {std::nullopt, "Live"}));
    EXPECT_EQ(shown.menuTitles(shown.card->slotRect(1).center()), (std::vector<std::string>{"Move Sample to Trash"}));
    EXPECT_EQ(shown.menuTitles(shown.card->titleRect().center()),
              (std::vector<std::string>{"Rename", "Add Samples…", "Duplicate", "Move to", "Show in File Manager",
                                        "Move to Trash"}));
    // A second menu is built because menuTitles deletes its own before it returns. Triggering the
    // action directly avoids having to open the popup.
    std::unique_ptr<QMenu> menu(shown.card->menuAt(shown.card->slotRect(1).center(), nullptr));
    menu->actions().front()->trigger();
    // The entry names the drive, bank 2 and slot 1 and not sample id 5: the action is aimed at a
    // place on the card.
    EXPECT_EQ(shown.calls.calls, (std::vector<std::string>{"trashUsbSample CARD - 2 slot 1"}));
}

TEST(BankCardView, WithTheDriveGoneTheBankStaysListedWithoutMenusAndTheTitleEndsARename) {
    ShownCard shown(bankInputs(DeviceProfile::squidSalmple(), squidBank(2, {1}), {{1, bankSample(5, "Bank 2/1/a.wav")}},
                               false));
    // A rename of the set is made to look under way, so that the double click below has a marker
    // to clear.
    shown.calls.marker = UsbRename{UsbRename::Set{"CARD", "Live"}};
    EXPECT_TRUE(shown.menuTitles(shown.card->titleRect().center()).empty());
    EXPECT_TRUE(shown.menuTitles(shown.card->slotRect(1).center()).empty());
    // The same double click that starts a rename on a connected drive must here only end the one
    // in progress.
    QTest::mouseDClick(shown.card.get(), Qt::LeftButton, {}, shown.card->titleRect().center());
    EXPECT_FALSE(shown.calls.marker);
    shown.card->revealButton()->click();
    // The reveal button can still be clicked, but no place is shown while the drive is gone.
    EXPECT_TRUE(shown.calls.shown.empty());
}

TEST(BankCardView, TheRenameFieldOpensWithTheMarkerAndCommitsTheTextAsTyped) {
    ShownCard shown(bankInputs(DeviceProfile::squidSalmple(), squidBank(2, {}, "KICKS")));
    EXPECT_FALSE(shown.card->renameField());
    QTest::mouseDClick(shown.card.get(), Qt::LeftButton, {}, shown.card->titleRect().center());
    ASSERT_TRUE(shown.calls.marker);
    // The double click only sets the marker. The field appears once the card reads the marker in
    // this call, so the order of the two steps matters.
    shown.card->followRenameMarker();
    DeviceRenameField* field = shown.card->renameField();
    ASSERT_TRUE(field);
    EXPECT_LE(field->width(), 240);
    EXPECT_EQ(field->lineEdit()->text().toStdString(), "KICKS");
    // setText does not emit textEdited, so the commit has to read the line edit's text when Return
    // arrives.
    field->lineEdit()->setText(QStringLiteral("SNARES"));
    QTest::keyClick(field->lineEdit(), Qt::Key_Return);
    // The marker is cleared before the rename is sent, so the field is already on its way out when
    // the bank's name changes.
    EXPECT_EQ(shown.calls.calls,
              (std::vector<std::string>{"setRenamingUsb bank", "setRenamingUsb none", "renameBank CARD - 2 SNARES"}));
    EXPECT_FALSE(shown.card->renameField());
}

TEST(BankCardView, WithoutANameFileNoRenameStarts) {
    DeviceBank reel;
    reel.number = 1;
    reel.slotCount = 32;
    // The same double click on the title that opens a rename for the Squid Salmple bank must
    // record no call for this profile.
    ShownCard shown(bankInputs(DeviceProfile::morphagene(), reel));
    QTest::mouseDClick(shown.card.get(), Qt::LeftButton, {}, shown.card->titleRect().center());
    EXPECT_TRUE(shown.calls.calls.empty());
    const auto titles = shown.menuTitles(shown.card->titleRect().center());
    // Only the missing "Rename" matters here, so the rest of the menu is left open.
    EXPECT_EQ(std::count(titles.begin(), titles.end(), "Rename"), 0);
}

TEST(BankCardView, ANamedFileBankListsItsFilesOrSaysItHasNone) {
    DeviceBank bank;
    bank.number = 3;
    // With files listed by name, a cell's number is its place in the list: Rain.wav is 1 and
    // Wind.wav is 2.
    bank.files = {"Rain.wav", "Wind.wav"};
    // The sample is tied to its cell by the key 2. Its path is spelled "wind.wav" while the bank
    // lists "Wind.wav".
    ShownCard shown(bankInputs(DeviceProfile::radioMusic(), bank, {{2, bankSample(4, "03/wind.wav", "Wind")}}));
    // slotAt must undo slotRect: the centre of cell 2 leads back to 2.
    EXPECT_EQ(shown.card->slotAt(shown.card->slotRect(2).center()), 2);
    QTest::mouseClick(shown.card.get(), Qt::LeftButton, {}, shown.card->slotRect(1).center());
    QTest::mouseClick(shown.card.get(), Qt::LeftButton, {}, shown.card->slotRect(2).center());
    // Cell 1 has a file but no sample, so its click records nothing and only the click on cell 2
    // is left.
    EXPECT_EQ(shown.calls.calls, (std::vector<std::string>{"select 4 play"}));
    bank.files.clear();
    ShownCard empty(bankInputs(DeviceProfile::radioMusic(), bank));
    EXPECT_TRUE(empty.card->slotRect(1).isNull());
    // Each card took its height from its own size hint when it was built, so the first one still
    // has the height for two files.
    EXPECT_LT(empty.card->height(), shown.card->height());
}

// Keys alone: Tab into the card, the arrows to a filled slot, Space selects
// and plays it, the menu key opens its menu at the slot.
TEST(BankCardView, ASlotIsChosenPlayedAndItsMenuOpenedWithTheKeyboardAlone) {
    test::offscreenApplication();
    test::RecordingCardCalls calls;
    // The host is declared after the recorder and owns the card, so the card is deleted before the
    // recorder it reports to.
    QWidget host;
    // This button gives Tab a place to start from. It is created before the card and so comes
    // first in the default tab order.
    auto* before = new QPushButton(QStringLiteral("Before"), &host);
    before->setGeometry(0, 0, 80, 24);
    auto* card = new BankCard(calls, bankInputs(DeviceProfile::squidSalmple(), squidBank(2, {3}),
                                                {{3, bankSample(7, "Bank 2/3/c.wav", "Clap")}}),
                              &host);
    card->setGeometry(0, 30, 720, card->sizeHint().height());
    host.resize(720, 30 + card->height());
    host.show();
    QApplication::setActiveWindow(&host);
    // Keyboard focus needs an active window; without this wait focusWidget() could be null at the
    // first key.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    before->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), card);
    EXPECT_EQ(card->focusedSlot(), 1);
    // An empty slot does nothing; two steps right is the filled one.
    QTest::keyClick(card, Qt::Key_Space);
    EXPECT_TRUE(calls.calls.empty());
    QTest::keyClick(card, Qt::Key_Right);
    QTest::keyClick(card, Qt::Key_Right);
    EXPECT_EQ(card->focusedSlot(), 3);
    QTest::keyClick(card, Qt::Key_Space);
    EXPECT_EQ(calls.calls, (std::vector<std::string>{"select 7 play"}));
    // Down goes a row of 8 on, and stops at the last slot.
    QTest::keyClick(card, Qt::Key_Down);
    EXPECT_EQ(card->focusedSlot(), 8);
    QTest::keyClick(card, Qt::Key_Up);
    // Up from slot 8 would give 8 - 8 = 0, so it stops at slot 1.
    EXPECT_EQ(card->focusedSlot(), 1);
    QTest::keyClick(card, Qt::Key_End);
    EXPECT_EQ(card->focusedSlot(), 8);
    // Five steps left from slot 8 end at slot 3, the filled one.
    for (int i = 0; i < 5; ++i) QTest::keyClick(card, Qt::Key_Left);
    ASSERT_EQ(card->focusedSlot(), 3);
    QTest::keyClick(card, Qt::Key_Menu);
    // The key click has already returned, so the menu must open without blocking; it is then found
    // as the active popup.
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions().front()->text().toStdString(), "Move Sample to Trash");
    // The menu has to cover the centre of the focused slot, since with keys alone the mouse
    // position says nothing about the place meant.
    EXPECT_TRUE(menu->geometry().contains(card->mapToGlobal(card->slotRect(3).center())));
    // With a single action, Down lands on it whether or not it was current already, and Return
    // then triggers it.
    QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Return);
    EXPECT_EQ(calls.calls.back(), "trashUsbSample CARD - 2 slot 3");
}

// What a screen reader reads of the card: a group named by its title whose
// slots are buttons named as the cells read, that press and open menus.
TEST(BankCardView, ScreenReadersFindEachSlotAsAButton) {
    // The duration of 1.25 seconds reads as "1.2 s" in the slot's name below.
    ShownCard shown(bankInputs(DeviceProfile::squidSalmple(), squidBank(2, {3}),
                               {{3, bankSample(7, "Bank 2/3/c.wav", "Clap", 1.25)}}));
    QAccessibleInterface* card = QAccessible::queryAccessibleInterface(shown.card.get());
    ASSERT_TRUE(card);
    EXPECT_EQ(card->role(), QAccessible::Grouping);
    EXPECT_EQ(card->text(QAccessible::Name).toStdString(), "Bank 2");
    std::vector<QAccessibleInterface*> slots;
    // The card's child widgets, such as its buttons, have a QObject behind them. The slots are
    // painted cells without one, and that tells them apart here.
    for (int i = 0; i < card->childCount(); ++i)
        if (QAccessibleInterface* child = card->child(i); child && !child->object()) slots.push_back(child);
    ASSERT_EQ(slots.size(), 8u);
    // The index counts from 0, so the slot's number is index + 1. The name also labels a failed
    // check.
    struct Case {
        std::size_t index;
        const char* name;
        bool selectable;
    };
    for (const Case& c : {Case{0, "1, empty", false}, Case{2, "3, Clap, 1.2 s", true}, Case{7, "8, empty", false}}) {
        QAccessibleInterface* slot = slots[c.index];
        EXPECT_EQ(slot->role(), QAccessible::Button) << c.name;
        EXPECT_EQ(slot->text(QAccessible::Name).toStdString(), c.name);
        EXPECT_TRUE(slot->state().focusable) << c.name;
        EXPECT_EQ(bool(slot->state().selectable), c.selectable) << c.name;
        // Accessibility rectangles are in screen coordinates, so the cell's corner is mapped from
        // the card while its size stays as it is.
        EXPECT_EQ(slot->rect(), QRect(shown.card->mapToGlobal(shown.card->slotRect(static_cast<std::int64_t>(c.index) + 1).topLeft()),
                                      shown.card->slotRect(static_cast<std::int64_t>(c.index) + 1).size()))
            << c.name;
        EXPECT_EQ(slot->parent(), card);
    }
    QAccessibleActionInterface* press = slots[2]->actionInterface();
    ASSERT_TRUE(press);
    EXPECT_TRUE(press->actionNames().contains(QAccessibleActionInterface::pressAction()));
    EXPECT_TRUE(press->actionNames().contains(QAccessibleActionInterface::showMenuAction()));
    // A press through the accessibility interface must record exactly what a mouse click on the
    // slot does.
    press->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(shown.calls.calls, (std::vector<std::string>{"select 7 play"}));
    EXPECT_TRUE(slots[2]->state().selected);
    press->doAction(QAccessibleActionInterface::showMenuAction());
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->actions().front()->text().toStdString(), "Move Sample to Trash");
    // The popup is closed so that it is not still the active one when a later test looks for its
    // own menu.
    menu->close();
}

}  // namespace
}  // namespace velk
