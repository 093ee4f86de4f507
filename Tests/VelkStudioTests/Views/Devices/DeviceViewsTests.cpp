// The shared device views as real widgets on the offscreen platform.
#include <gtest/gtest.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QShortcut>
#include <QTest>
#include <QWidget>

#include <string>
#include <vector>

#include "../../App/OffscreenApp.hpp"
#include "VelkCore/State/Devices/DevicesState.hpp"
#include "VelkCore/Support/Concurrency/MainQueue.hpp"
#include "VelkCore/Support/State/Preferences.hpp"
#include "VelkStudio/Views/Devices/DeviceRenameField.hpp"
#include "VelkStudio/Views/Devices/FreeSlotsBadge.hpp"
#include "VelkStudio/Views/Devices/NameIssueIcon.hpp"
#include "VelkStudio/Views/Library/MatchLevelsToggle.hpp"

using namespace velk;

namespace {

// A window holding one rename field of "Kicks", with Escape bound as a
// window shortcut that must never fire while the field has the key.
struct RenameWindow {
    // Builds the window around the field and logs both callbacks as text in calls, so a test can
    // compare which ones ran, in what order and how often. The callbacks capture this, so the
    // object must stay where it was built.
    RenameWindow() {
        auto* row = new QHBoxLayout(&window);
        field = new DeviceRenameField(
                "Kicks", "Bank Name",
                [](const std::string& name) {
                    // The report starts with just the rule text. A slash adds a blocker, as in
                    // "K/cks"; a space adds only a warning, as in "Big Kicks", which can still be
                    // committed.
                    DeviceNameReport report{{}, {}, "Up to 8 letters."};
                    if (name.find('/') != std::string::npos) report.blockers.push_back("No slashes.");
                    if (name != "Kicks" && name.find(' ') != std::string::npos) report.warnings.push_back("Shown without spaces.");
                    return report;
                },
                [this](const std::string& name) { calls.push_back("commit " + name); },
                [this] { calls.push_back("cancel"); }, &window);
        row->addWidget(field);
        auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), &window);
        QObject::connect(escape, &QShortcut::activated, [this] { ++windowEscapes; });
        window.show();
        window.activateWindow();
        // The result is kept rather than asserted, since only the case about losing focus depends
        // on an active window.
        active = QTest::qWaitForWindowActive(&window);
        field->lineEdit()->setFocus();
    }
    // Replaces the whole text, as the earlier text is selected when the first key arrives.
    void type(const QString& text) {
        field->lineEdit()->selectAll();
        QTest::keyClicks(field->lineEdit(), text);
    }

    QWidget window;
    DeviceRenameField* field = nullptr;
    std::vector<std::string> calls;
    int windowEscapes = 0;
    bool active = false;
};

}  // namespace

// Each block builds its own window, so no log or finished field carries over from one way of
// ending to the next.
TEST(DeviceRenameFieldTest, EachWayOfEndingCallsOnceAndEscapeStaysInTheField) {
    test::offscreenApplication();
    {
        RenameWindow shown;
        EXPECT_EQ(shown.field->lineEdit()->text(), "Kicks");
        // Return on the unchanged name ends as a cancel, because there is nothing to rename.
        QTest::keyClick(shown.field->lineEdit(), Qt::Key_Return);
        EXPECT_EQ(shown.calls, std::vector<std::string>{"cancel"});
    }
    {
        RenameWindow shown;
        shown.type("Big Kicks");
        EXPECT_TRUE(shown.field->issueIcon()->isVisibleTo(&shown.window));
        QTest::keyClick(shown.field->lineEdit(), Qt::Key_Return);
        // The field has already ended with the commit, so this Escape must neither add a cancel
        // nor reach the window's shortcut.
        QTest::keyClick(shown.field->lineEdit(), Qt::Key_Escape);
        EXPECT_EQ(shown.calls, std::vector<std::string>{"commit Big Kicks"});
        EXPECT_EQ(shown.windowEscapes, 0);
    }
    {
        RenameWindow shown;
        shown.type("K/cks");
        QTest::keyClick(shown.field->lineEdit(), Qt::Key_Return);
        // A blocked name makes Return do nothing at all: no commit and no cancel. The field stays
        // in use until Escape ends it.
        EXPECT_TRUE(shown.calls.empty());
        QTest::keyClick(shown.field->lineEdit(), Qt::Key_Escape);
        EXPECT_EQ(shown.calls, std::vector<std::string>{"cancel"});
        EXPECT_EQ(shown.windowEscapes, 0);
    }
    {
        RenameWindow shown;
        // Without an active window the edit would not hold the focus, and losing it could not be
        // tested.
        ASSERT_TRUE(shown.active);
        shown.type("Snares");
        ASSERT_TRUE(shown.field->lineEdit()->hasFocus());
        // Hiding the field and clearing the focus can each end the edit; the log must still show a
        // single commit.
        shown.field->hide();
        shown.field->lineEdit()->clearFocus();
        EXPECT_EQ(shown.calls, std::vector<std::string>{"commit Snares"});
    }
}

// Compares two windows that differ only in the icon. A Qt layout leaves out hidden widgets along
// with their spacing, so equal width hints show that a hidden icon costs no room.
TEST(NameIssueIconTest, ACleanReportTakesNoRoomAndABlockedOneSaysWhy) {
    test::offscreenApplication();
    QWidget bare;
    auto* bareRow = new QHBoxLayout(&bare);
    bareRow->addWidget(new QLabel(QStringLiteral("Kicks"), &bare));
    QWidget withIcon;
    auto* row = new QHBoxLayout(&withIcon);
    row->addWidget(new QLabel(QStringLiteral("Kicks"), &withIcon));
    auto* icon = new NameIssueIcon(&withIcon);
    row->addWidget(icon);
    icon->setReport({{}, {}, "Up to 8 letters."});
    EXPECT_FALSE(icon->isVisibleTo(&withIcon));
    EXPECT_EQ(withIcon.sizeHint().width(), bare.sizeHint().width());

    icon->setReport({{"Shown as KICKS."}, {"Too <long>."}, "Up to 8 letters."});
    EXPECT_TRUE(icon->isVisibleTo(&withIcon));
    EXPECT_GT(withIcon.sizeHint().width(), bare.sizeHint().width());
    EXPECT_EQ(icon->accessibleName(), "Name cannot be used");
    // The second list given to setReport() is read out first, then the first list, then an empty
    // line and the rule.
    EXPECT_EQ(icon->accessibleDescription(), "Too <long>.\nShown as KICKS.\n\nUp to 8 letters.");
    // Qt shows a tooltip as rich text when it looks like markup, so the angle brackets are escaped
    // there, while the accessible description keeps them plain.
    EXPECT_TRUE(icon->toolTip().contains(QStringLiteral("Too &lt;long&gt;.")));
    EXPECT_FALSE(icon->pixmap().isNull());
}

TEST(FreeSlotsBadgeTest, TheBadgeNamesItsCount) {
    test::offscreenApplication();
    FreeSlotsBadge badge(1, 5);
    EXPECT_EQ(badge.accessibleName(), "1 free slot");
    EXPECT_EQ(badge.toolTip(), "Room for 1 more sample");
    // A new count must refresh the wording as well: 1 gives "slot", 3 gives "slots".
    badge.setCount(3);
    EXPECT_EQ(badge.accessibleName(), "3 free slots");
    EXPECT_GT(badge.sizeHint().width(), 10);
}

// Both toggles share one DevicesState, and the state is backed by the preferences. Starting from
// empty preferences, matching is on.
TEST(MatchLevelsToggleTest, OffInOneSheetIsOffInTheOtherAndAfterARestart) {
    test::offscreenApplication();
    InMemoryPreferences preferences;
    ManualMainQueue queue;
    DevicesState devices(preferences);
    MatchLevelsToggle first(devices, queue);
    MatchLevelsToggle second(devices, queue);
    EXPECT_TRUE(first.isChecked());
    EXPECT_EQ(first.text(), "Match levels");
    first.click();
    // The queue is run by hand, so whatever the click posted to it happens here, before the second
    // toggle is read.
    queue.runPending();
    EXPECT_FALSE(devices.deviceMatchLevels());
    EXPECT_FALSE(second.isChecked());
    EXPECT_EQ(preferences.value(DevicesState::matchLevelsKey), PreferenceValue(false));
    // A second state over the same preferences stands for the restart: it can know the choice only
    // from the stored value.
    DevicesState restarted(preferences);
    EXPECT_FALSE(restarted.deviceMatchLevels());
}
