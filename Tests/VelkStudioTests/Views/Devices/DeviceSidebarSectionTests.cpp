// The drives section inside the sidebar's list on the offscreen platform,
// over a small library and drives put straight into the devices' state.
#include <gtest/gtest.h>

#include <QAction>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QWidget>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "../../App/OffscreenApp.hpp"
#include "../../Coordination/ModelLibrary.hpp"
#include "../../Coordination/ModelRoot.hpp"
#include "VelkCore/Features/Library/List/Sidebar/SidebarLayout.hpp"
#include "VelkCore/State/Devices/DevicesState.hpp"
#include "VelkStudio/Coordination/AppEnvironment.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/Devices/CardEditsCoordinator.hpp"
#include "VelkStudio/Coordination/Sidebar/SidebarCoordinator.hpp"
#include "VelkStudio/Coordination/Sidebar/SidebarNesting.hpp"
#include "VelkStudio/Views/Devices/DeviceRenameField.hpp"
#include "VelkStudio/Views/Library/SidebarView.hpp"

namespace velk {
namespace {

// Exercises the sidebar's rows for two drives, X and Y, whose state is written directly rather
// than read from a card. The fixture builds the library, the sidebar and the drives, and opens
// both drive rows. A test then changes the devices' state, the nesting or the selection, or sends
// keys and clicks, and calls settle() so that the rows are drawn from the new state. The state
// itself can be read at once, but rows, rectangles and the rename field are only current after
// settle().
DeviceSet namedSet(const std::string& name) {
    DeviceSet set;
    set.name = name;
    return set;
}

// Members are built in declaration order, so the application exists before the QWidget member
// does. The window is declared after the environment and is therefore destroyed before it.
struct DriveSectionFixture : testing::Test {
    QApplication& application = test::offscreenApplication();

    DriveSectionFixture() {
        library.addFiles({"Kick.wav"});
        library.open();
        environment = std::make_unique<AppEnvironment>(test::environmentOf(model()));
        window.resize(320, 700);
        sidebar = SidebarView::make(*environment, library.queue, &window);
        sidebar->widget()->resize(320, 700);
        window.show();
        library.settle();
        // Two cards that both hold a set "A".
        contents.hasRoot = true;
        // Both drives get these same sets, so a title alone does not identify a row and lookups
        // must name the drive too.
        contents.sets = {namedSet("A"), namedSet("B")};
        std::vector<DeviceDrive> drives;
        for (const char* id : {"X", "Y"})
            drives.push_back(DeviceDrive{UsbDrive{std::string("/nonexistent/") + id, id, "FAT32", {}, {}, false, id},
                                         DeviceProfile::squidSalmple()});
        devices().setDrives(drives);
        devices().setContents({{"X", contents}, {"Y", contents}});
        // A drive's sets are rows only while the drive is open, so both are opened here for
        // rowIndex() to find them.
        sidebar->nesting().updateStickRow(SidebarStickKey::drive("X"), true);
        sidebar->nesting().updateStickRow(SidebarStickKey::drive("Y"), true);
        settle();
    }

    AppModel& model() { return *library.model; }
    DevicesState& devices() { return area<DevicesState>(model()); }
    // The order matters: the library's pending work runs first, and the render then picks up what
    // that work changed.
    void settle() {
        library.settle();
        sidebar->renderNow();
    }
    // Returns the first row that matches both values, or -1. A drive's own row carries its name as
    // title, and here name and ID are equal, so rowIndex("X", "X") finds the drive and
    // rowIndex("X", "A") its set.
    int rowIndex(const std::string& drive, const std::string& title) const {
        const auto& rows = sidebar->rows();
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows[i].driveID == drive && rows[i].title == title) return static_cast<int>(i);
        return -1;
    }
    // Null when no rename is shown, because dynamic_cast passes a null pointer through.
    QLineEdit* renameEdit() const {
        auto* field = dynamic_cast<DeviceRenameField*>(sidebar->driveRenameField());
        return field ? field->lineEdit() : nullptr;
    }
    // Needs a rename field on screen, as the edit is used without a check. Selecting everything
    // first makes the typed text replace the old name instead of extending it.
    void type(const QString& text) {
        QLineEdit* edit = renameEdit();
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }

    test::ModelLibrary library;
    std::unique_ptr<AppEnvironment> environment;  // the sidebar keeps a reference
    QWidget window;
    SidebarView* sidebar = nullptr;
    DeviceContents contents;
};

TEST_F(DriveSectionFixture, TheRenameFieldStandsOnItsRowOnlyAndARefreshKeepsIt) {
    EXPECT_EQ(sidebar->driveRenameField(), nullptr);
    // Only the marker in the state is set; the field itself appears when settle() renders the
    // rows.
    devices().setRenamingUsb(UsbRename{UsbRename::Set{"X", "A"}});
    settle();
    QWidget* field = sidebar->driveRenameField();
    ASSERT_NE(field, nullptr);
    // The field's class has no meta object of its own: counted by its type.
    const auto widgets = sidebar->list()->findChildren<QWidget*>();
    EXPECT_EQ(std::count_if(widgets.begin(), widgets.end(),
                            [](QWidget* widget) { return dynamic_cast<DeviceRenameField*>(widget) != nullptr; }),
              1);
    // Drive Y has a set A as well, so the field's centre must lie in the row found for drive X.
    const QRect row = sidebar->rowRect(rowIndex("X", "A"));
    EXPECT_TRUE(row.contains(field->geometry().center())) << "on set A of drive X, not of drive Y";
    EXPECT_EQ(renameEdit()->text(), "A");

    type("Zed");
    // The card is read again meanwhile: the field, its text and the marker stay.
    DeviceContents more = contents;
    // Only X gains a set, which changes the rows while the rename is open. The same pointer
    // afterwards proves that the field was kept, not rebuilt with the same text.
    more.sets.push_back(namedSet("C"));
    devices().setContents({{"X", more}, {"Y", contents}});
    settle();
    EXPECT_EQ(sidebar->driveRenameField(), field);
    EXPECT_EQ(renameEdit()->text(), "Zed");
    EXPECT_TRUE(devices().renamingUsb());
    EXPECT_FALSE(area<CardEditsCoordinator>(model()).hasWorkInFlight());

    // Escape clears the marker immediately, while the widget goes away only with the next render.
    QTest::keyClick(renameEdit(), Qt::Key_Escape);
    EXPECT_FALSE(devices().renamingUsb());
    settle();
    EXPECT_EQ(sidebar->driveRenameField(), nullptr);
    EXPECT_FALSE(area<CardEditsCoordinator>(model()).hasWorkInFlight()) << "Escape touches nothing";
}

TEST_F(DriveSectionFixture, AnotherSetsNameIsRefusedAndANewOneRenamesTheSet) {
    devices().setRenamingUsb(UsbRename{UsbRename::Set{"X", "A"}});
    settle();
    ASSERT_NE(renameEdit(), nullptr);
    // The card holds A and B, so renaming A to B would give two sets one name. Return leaves the
    // marker set and the same field takes the next attempt.
    type("B");
    QTest::keyClick(renameEdit(), Qt::Key_Return);
    EXPECT_TRUE(devices().renamingUsb()) << "B is the name of another set on the card";
    EXPECT_FALSE(area<CardEditsCoordinator>(model()).hasWorkInFlight());

    type("Live");
    QTest::keyClick(renameEdit(), Qt::Key_Return);
    EXPECT_FALSE(devices().renamingUsb());
    // Read before settle(), which may let the requested work finish.
    EXPECT_TRUE(area<CardEditsCoordinator>(model()).hasWorkInFlight()) << "the rename was asked of the card edits";
    settle();
    EXPECT_EQ(sidebar->driveRenameField(), nullptr);
}

TEST_F(DriveSectionFixture, TheChevronOpensAndClosesADrive) {
    const int drive = rowIndex("X", "X");
    ASSERT_GE(drive, 0);
    const QRect rect = sidebar->rowRect(drive);
    // Qt's scroll areas take mouse events on their viewport child, found here by the object name
    // Qt gives it. The chevron is hit 12 points in from the row's left edge.
    QTest::mouseClick(sidebar->list()->findChild<QWidget*>(QStringLiteral("qt_scrollarea_viewport")), Qt::LeftButton,
                      {}, QPoint(rect.left() + 12, rect.center().y()));
    settle();
    EXPECT_FALSE(sidebar->nesting().state().isStickRowOpen("drive|X"));
    // The sets of a closed drive are missing from the rows altogether, and the other drive is not
    // affected.
    EXPECT_EQ(rowIndex("X", "A"), -1);
    EXPECT_GE(rowIndex("Y", "A"), 0);
}

TEST_F(DriveSectionFixture, TheLibrarysDriveSelectionOpensTheRowsAboveIt) {
    // Starts with X closed, so that an open row afterwards can only come from the selection.
    sidebar->nesting().updateStickRow(SidebarStickKey::drive("X"), false);
    area<SidebarCoordinator>(model()).selectSidebar(
            SidebarSelection{UsbSelection{"X", UsbSelection::PoolFolder{{"A", "B", "C"}}}});
    settle();
    const SidebarNestingState& open = sidebar->nesting().state();
    EXPECT_TRUE(open.isStickRowOpen("drive|X"));
    EXPECT_TRUE(open.isStickRowOpen(SidebarStickKey::pool("X", {}, std::nullopt)));
    EXPECT_TRUE(open.isStickRowOpen(SidebarStickKey::pool("X", {"A", "B"}, std::nullopt)));
    // For the folder A/B/C, the drive, the Pool and A/B are opened. C is the selected row itself,
    // not one above it, so it stays closed.
    EXPECT_FALSE(open.isStickRowOpen(SidebarStickKey::pool("X", {"A", "B", "C"}, std::nullopt)));

    area<SidebarCoordinator>(model()).selectSidebar(SidebarSelection{SidebarSelection::Smart{SmartFilter::all}});
    settle();
    EXPECT_TRUE(sidebar->nesting().state().isStickRowOpen("drive|X")) << "clearing the selection closes nothing";
}

TEST_F(DriveSectionFixture, ADriveRowsMenuDoesWhatItSays) {
    QMenu* menu = sidebar->openDriveMenu(rowIndex("X", "X"));
    ASSERT_NE(menu, nullptr);
    QStringList titles;
    QAction* normalize = nullptr;
    for (QAction* action : menu->actions()) {
        if (action->isSeparator()) continue;
        titles << action->text();
        // Matched by its exact title, ellipsis included; with another title the pointer stays null
        // and the assertion below ends the test.
        if (action->text() == QStringLiteral("Normalize All Samples\u2026")) normalize = action;
    }
    EXPECT_EQ(titles, (QStringList{"New Set", "Send Samples Here\u2026", "Normalize All Samples\u2026",
                                   "Show in File Manager", "Eject"}));
    ASSERT_NE(normalize, nullptr);
    // Triggering the action runs its handler without a click in the popup.
    normalize->trigger();
    ASSERT_TRUE(devices().normalizeRequest());
    EXPECT_EQ(devices().normalizeRequest()->id(), "X");
    menu->close();
}

}  // namespace
}  // namespace velk
