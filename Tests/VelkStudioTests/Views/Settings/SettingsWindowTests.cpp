#include <gtest/gtest.h>

#include "VelkStudio/Composition/Settings/SettingsValues.hpp"

#include "VelkCore/Features/App/Support/ServiceSettings.hpp"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "../../App/OffscreenApp.hpp"
#include "../../App/StudioAppFixture.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkCore/Features/App/Support/HelpLinks.hpp"
#include "VelkCore/Features/Library/List/Sidebar/SidebarLayout.hpp"
#include "VelkCore/Features/Places/MapAddresses.hpp"
#include "VelkCore/Features/Updates/ReleaseChannel.hpp"
#include "VelkCore/Features/Updates/UpdateSchedule.hpp"
#include "VelkCore/Support/Concurrency/CancelToken.hpp"
#include "VelkCore/Features/Updates/ReleaseUpdate.hpp"
#include "VelkCore/Model/Product/InstalledBuild.hpp"
#include "VelkCore/Support/Concurrency/MainQueue.hpp"
#include "VelkCore/Support/State/Preferences.hpp"
#include "VelkStudio/App/StudioApp.hpp"
#include "VelkStudio/Composition/InterfaceValues.hpp"
#include "VelkStudio/Composition/Library/SidebarValues.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/Sidebar/SidebarCoordinator.hpp"
#include "VelkStudio/Coordination/StandIns/RecordingAppPlatform.hpp"
#include "VelkStudio/Coordination/StandIns/RecordingEffectsWorkbench.hpp"
#include "VelkStudio/Views/Settings/AdvancedSettingsView.hpp"
#include "VelkStudio/Views/Settings/GeneralSettingsView.hpp"
#include "VelkStudio/Views/Settings/ModelsSettingsView.hpp"
#include "VelkStudio/Views/Settings/PrivacySettingsView.hpp"
#include "VelkStudio/Views/Settings/SettingsWindow.hpp"
#include "VelkStudio/Views/Settings/SidebarSettingsView.hpp"

using namespace velk;

namespace {

using Order = std::vector<SidebarSection>;

// Finds the tab's place in allSettingsTabs, which is also its place in the tab bar, or -1 when it
// is not listed.
int tabIndex(SettingsTab tab) {
    for (int index = 0; index < static_cast<int>(std::size(allSettingsTabs)); ++index)
        if (allSettingsTabs[index] == tab) return index;
    return -1;
}

class SettingsWindowTest : public testing::Test {
public:
    // The application object must exist before any widget is made, so it is set up ahead of the
    // first test.
    static void SetUpTestSuite() { test::offscreenApplication(); }

    void SetUp() override { open(); }

    void open() {
        // The old app is destroyed before its successor is built, so the two never work on the
        // same data folder and preferences side by side.
        app_.reset();
        test::ModelParts parts;
        parts.dataFolder = data_.path();
        // Shared and not copied: what one app stores is there for the next, and the test can read
        // it as well.
        parts.preferences = preferences_;
        // The Species tab's map asks for no tiles or places.
        preferences_->set(std::string(MapAddresses::tileAddressKey), std::string());
        preferences_->set(std::string(MapAddresses::searchAddressKey), std::string());
        parts.platform = platform_;
        parts.effects = std::make_shared<RecordingEffectsWorkbench>();
        // Read while the app is being built. SetUp has already opened one with the flag off, so a
        // test that turns it on must call open() again.
        if (checksForUpdates_) {
            // A release that updates itself, with a feed that has nothing new.
            InstalledBuild build;
            build.kind = *ReleaseVersion::parsed("1.4.0", "12");
            build.selfUpdating = true;
            parts.installedBuild = build;
            // An empty optional means that the check succeeded and found no newer release, so no
            // update appears during a test.
            parts.releases = [](const ReleaseVersion&, ReleaseChannel, const CancelToken*) {
                return std::optional<ReleaseUpdate>();
            };
        }
        app_ = test::makeStudioApp(parts);
    }

    SettingsWindow& window() { return app_->settings(); }
    QWidget* page(SettingsTab tab) { return window().tabs()->widget(tabIndex(tab)); }
    GeneralSettingsView& general() { return *GeneralSettingsView::of(page(SettingsTab::general)); }
    PrivacySettingsView& privacy() { return *PrivacySettingsView::of(page(SettingsTab::privacy)); }
    SidebarSettingsView& sidebarTab() { return *SidebarSettingsView::of(page(SettingsTab::sidebar)); }
    SidebarState& sidebar() { return area<SidebarCoordinator>(app_->model()).state(); }
    // The rows' checkboxes, in the list's order, once they show the layout.
    std::vector<std::string> shownTitles() {
        std::vector<std::string> titles;
        // row() gives null past the last row, which ends the loop, so the number of rows is not
        // fixed here.
        for (int position = 0; QWidget* row = sidebarTab().row(position); ++position)
            titles.push_back(row->findChild<QCheckBox*>()->text().toStdString());
        return titles;
    }
    static std::vector<std::string> titlesOf(const Order& order) {
        std::vector<std::string> titles;
        for (const SidebarSection section : order) titles.emplace_back(title(section));
        return titles;
    }
    // Picks a row's arrow by its place among the row's tool buttons: 0 moves up, 1 moves down. The
    // position must be that of an existing row, as nothing is checked.
    QToolButton* chevron(int position, int which) {
        return sidebarTab().row(position)->findChildren<QToolButton*>()[which];
    }
    // Waits until the rows show the given order. A layout set in the state reaches the list later,
    // and acting on a row before then could move the wrong section.
    bool settledOn(const Order& order) {
        return test::runUntil([&] { return shownTitles() == titlesOf(order); });
    }

    // The folder, preferences and platform are declared before the app and so outlive it.
    test::TempDir data_;
    std::shared_ptr<InMemoryPreferences> preferences_ = std::make_shared<InMemoryPreferences>();
    std::shared_ptr<RecordingAppPlatform> platform_ = std::make_shared<RecordingAppPlatform>();
    std::unique_ptr<StudioApp> app_;
    // Off by default, which makes the app a copy that never checks for updates.
    bool checksForUpdates_ = false;
};


TEST_F(SettingsWindowTest, ATopLevelWindowOfFixedSizeWithSevenTabsInOrder) {
    QWidget* shown = app_->settingsWindow();
    EXPECT_TRUE(shown->isWindow());
    EXPECT_FALSE(shown->isModal());
    EXPECT_EQ(shown->windowTitle().toStdString(), "Settings");
    QTabWidget* tabs = window().tabs();
    ASSERT_EQ(tabs->count(), 7);
    std::vector<std::string> titles;
    for (int index = 0; index < tabs->count(); ++index) {
        titles.push_back(tabs->tabText(index).toStdString());
        EXPECT_FALSE(tabs->tabIcon(index).isNull()) << index;
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"General", "Sidebar", "Devices", "Species", "Models", "Privacy",
                                                "Advanced"}));
    app_->showSettings();
    // Each tab is brought to the front and laid out before the size is read, as a page with more
    // content could otherwise stretch the window. Equal minimum and maximum sizes are what stops a
    // user from resizing it.
    for (int index = 0; index < tabs->count(); ++index) {
        tabs->setCurrentIndex(index);
        QApplication::processEvents();
        EXPECT_EQ(shown->size(), QSize(520, 500)) << index;
        EXPECT_EQ(shown->minimumSize(), shown->maximumSize()) << index;
    }
    // Every tab past the window's own three is its area's own view.
    EXPECT_EQ(page(SettingsTab::devices)->objectName().toStdString(), "devicesSettings");
    EXPECT_EQ(page(SettingsTab::species)->objectName().toStdString(), "speciesSettings");
    EXPECT_TRUE(ModelsSettingsView::of(page(SettingsTab::models)));
    EXPECT_NE(AdvancedSettingsView::of(page(SettingsTab::advanced)), nullptr);
}

// Covers names that are stored but differ from the tab's present one, names that mean nothing, and
// no name at all.
TEST_F(SettingsWindowTest, TheStoredNameChoosesTheTabAndChoosingStoresIt) {
    struct Case {
        std::optional<std::string> stored;
        SettingsTab shown;
    };
    // "developer" opens Advanced, and both "species" and "birds" open Species. Unknown names and a
    // missing one fall back to General.
    const Case cases[] = {{std::nullopt, SettingsTab::general}, {"developer", SettingsTab::advanced},
                          {"species", SettingsTab::species},    {"", SettingsTab::general},
                          {"foo", SettingsTab::general},        {"birds", SettingsTab::species}};
    for (const auto& c : cases) {
        // The rows share one set of preferences, so the row without a name has to remove what an
        // earlier row left.
        if (c.stored) preferences_->set(settingsTabKey, *c.stored);
        else preferences_->remove(settingsTabKey);
        open();
        EXPECT_EQ(window().selected(), c.shown) << c.stored.value_or("<none>");
        // A fallback must not be written back: after "foo" opens General, the key still holds
        // "foo".
        EXPECT_EQ(preferences_->string(settingsTabKey), c.stored);  // opening stores nothing
    }
    window().tabs()->setCurrentIndex(tabIndex(SettingsTab::species));
    EXPECT_EQ(preferences_->string(settingsTabKey), "birds");
    // Advanced is stored as "advanced", although the older-looking "developer" is accepted when
    // reading.
    window().tabs()->setCurrentIndex(tabIndex(SettingsTab::advanced));
    EXPECT_EQ(preferences_->string(settingsTabKey), "advanced");
}

TEST_F(SettingsWindowTest, ATabChosenElsewhereShowsInTheOpenWindow) {
    app_->showSettings();
    ASSERT_EQ(window().selected(), SettingsTab::general);
    // Written past the window, as another part of the app would do it. The open window follows
    // once the event loop has run, and the check after it makes sure that following does not alter
    // the key.
    preferences_->set(settingsTabKey, std::string("models"));
    EXPECT_TRUE(test::runUntil([&] { return window().selected() == SettingsTab::models; }));
    EXPECT_EQ(preferences_->string(settingsTabKey), "models");
    // The sidebar's "Sidebar Settings…" stores its tab, then the window is shown.
    preferences_->set(settingsTabKey, std::string("sidebar"));
    // No events run between the store and the check, so showing the window must itself bring the
    // selection up to date.
    app_->showSettings();
    EXPECT_EQ(window().selected(), SettingsTab::sidebar);
}

TEST_F(SettingsWindowTest, AWindowOpenedOnAGivenTabNeitherReadsNorStoresTheKey) {
    preferences_->set(settingsTabKey, std::string("models"));
    // A queue of its own lets the test decide when posted work runs. It is declared before the
    // window that uses it and so outlives it.
    ManualMainQueue queue;
    SettingsWindow given(app_->environment(), queue, SettingsTabFactories{}, SettingsTab::privacy);
    EXPECT_EQ(given.selected(), SettingsTab::privacy);
    // Changing the tab by hand still works here, but leaves the key at "models".
    given.tabs()->setCurrentIndex(tabIndex(SettingsTab::sidebar));
    EXPECT_EQ(preferences_->string(settingsTabKey), "models");
    preferences_->set(settingsTabKey, std::string("advanced"));
    // Anything posted because of the changed key would run now, so the selection staying on
    // Sidebar shows that the window does not follow it.
    queue.runPending();
    EXPECT_EQ(given.selected(), SettingsTab::sidebar);
}

TEST_F(SettingsWindowTest, TheUpdateTogglesStoreAtOnceAndGeneralAndPrivacyAgree) {
    checksForUpdates_ = true;
    // Builds the app again with the flag set. The toggles must be fetched after this, since the
    // earlier window is gone.
    open();
    QCheckBox* automatic = general().automaticChecks();
    QCheckBox* beta = general().betaVersions();
    // The note explaining why checks are off must be absent in a copy that does check.
    EXPECT_EQ(automatic->parentWidget()->findChild<QLabel*>("generalNoUpdateChecks"), nullptr);
    EXPECT_TRUE(automatic->isEnabled());
    EXPECT_TRUE(beta->isEnabled());
    // The Privacy tab has the toggle only in a build that checks for updates.
    QCheckBox* privacyToggle = privacy().automaticChecks();
    // Whether the Privacy tab has this toggle depends on how the tests were built, so the pointer
    // may be null and each later use is guarded.
    EXPECT_EQ(privacyToggle != nullptr, ServiceSettings::build().checksForUpdates());
    EXPECT_TRUE(automatic->isChecked());
    if (privacyToggle) {
        EXPECT_TRUE(privacyToggle->isChecked());
    }
    EXPECT_FALSE(beta->isChecked());

    // The value is read straight after the click, with no events in between. Turning beta off
    // stores "stable" and does not remove the key.
    beta->click();
    EXPECT_EQ(preferences_->string(ReleaseChannels::storageKey), "beta");
    beta->click();
    EXPECT_EQ(preferences_->string(ReleaseChannels::storageKey), "stable");

    // The toggle starts on, so one click stores false. The Privacy toggle follows later, and a
    // click there has to travel back to General in the same way.
    automatic->click();
    EXPECT_EQ(preferences_->boolValue(UpdateSchedule::automaticCheckKey), false);
    if (privacyToggle) {
        EXPECT_TRUE(test::runUntil([&] { return !privacyToggle->isChecked(); }));
        privacyToggle->click();
        EXPECT_EQ(preferences_->boolValue(UpdateSchedule::automaticCheckKey), true);
        EXPECT_TRUE(test::runUntil([&] { return automatic->isChecked(); }));
    }
    // A stored "beta" shows on when the window is made.
    preferences_->set(ReleaseChannels::storageKey, std::string("beta"));
    // From here on the pointers taken above are dangling, which is why the beta toggle is fetched
    // again.
    open();
    EXPECT_TRUE(general().betaVersions()->isChecked());
}

// A copy that never checks says why under the switches, which show off and
// cannot be changed; whatever was stored stays for a copy that does check.
TEST_F(SettingsWindowTest, ACopyThatNeverChecksShowsTheUpdateTogglesOffAndDisabled) {
    // A stored "beta" would tick the switch in a copy that checks, so its showing off below is due
    // to the copy and not to the preference.
    preferences_->set(ReleaseChannels::storageKey, std::string("beta"));
    open();
    QCheckBox* automatic = general().automaticChecks();
    QCheckBox* beta = general().betaVersions();
    auto* note = automatic->parentWidget()->findChild<QLabel*>("generalNoUpdateChecks");
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->text().contains("does not check for updates"));
    for (QCheckBox* toggle : {automatic, beta}) {
        SCOPED_TRACE(toggle->text().toStdString());
        EXPECT_FALSE(toggle->isEnabled());
        EXPECT_FALSE(toggle->isChecked());
        // click() on a disabled button does nothing, and the two checks after the loop confirm
        // that no value was written.
        toggle->click();
    }
    // No value at all is expected, which is different from a stored false: the default must still
    // apply in a copy that checks.
    EXPECT_FALSE(preferences_->boolValue(UpdateSchedule::automaticCheckKey).has_value());
    EXPECT_EQ(preferences_->string(ReleaseChannels::storageKey), "beta");
}

// The menu bar is the main window's: the settings window answers Quit's key
// itself, and the program ends as it does from the menu.
TEST_F(SettingsWindowTest, CtrlQWhileTheSettingsWindowHasFocusQuits) {
    app_->showSettings();
    // The settings object is a widget inside the top-level window; activation and keys belong to
    // the top-level one.
    QWidget* settings = window().window();
    QApplication::setActiveWindow(settings);
    ASSERT_TRUE(test::runUntil([&] { return QApplication::activeWindow() == settings; }));
    // Posted with no delay, so that the key arrives once exec() is running. Sent before that, a
    // quit would have no loop to end.
    QTimer::singleShot(0, settings, [settings] { QTest::keyClick(settings, Qt::Key_Q, Qt::ControlModifier); });
    // Only if the key goes unanswered: the loop would otherwise never end.
    constexpr int unanswered = 7;
    // After 30 seconds the loop ends with 7, which fails the check below instead of hanging the
    // run. The timer is tied to the window and would go with it.
    QTimer::singleShot(30'000, settings, [] { QCoreApplication::exit(unanswered); });
    EXPECT_EQ(QApplication::exec(), 0);
}

// The expected sections come from the same list the page uses, so the test holds in builds that
// make different connections.
TEST_F(SettingsWindowTest, PrivacyListsEveryConnectionAndOpensThePolicy) {
    auto* content = privacy().scrollArea()->widget();
    const auto boxes = content->findChildren<QGroupBox*>(Qt::FindDirectChildrenOnly);
    // One section for each connection this build makes, and "Your data".
    const auto sections = PrivacySettings::sections();
    // One box more than there are sections: with four connections, for example, five boxes, the
    // last being "Your data".
    ASSERT_EQ(boxes.size(), static_cast<qsizetype>(sections.size() + 1));
    for (std::size_t i = 0; i < sections.size(); ++i)
        EXPECT_EQ(boxes[static_cast<qsizetype>(i)]->title().toStdString(), sections[i].title);
    EXPECT_EQ(boxes.back()->title().toStdString(), "Your data");
    for (auto* label : content->findChildren<QLabel*>()) EXPECT_EQ(label->textFormat(), Qt::PlainText);

    // The policy link only where the build has a website.
    EXPECT_EQ(privacy().policyLink()->isVisibleTo(content), PrivacySettings::hasPolicyLink());
    if (PrivacySettings::hasPolicyLink()) {
        privacy().policyLink()->click();
        // The platform records the address and opens no browser. Exactly one entry is expected for
        // one click.
        EXPECT_EQ(platform_->openedURLs, (std::vector<std::string>{HelpLinks::privacy()}));
    }
}

// Checks the untouched list, where the ends matter most: the first row cannot go up and the last
// cannot go down.
TEST_F(SettingsWindowTest, AFreshSidebarListIsTheDefaultOrderAllTickedWithResetOff) {
    const Order fresh = SidebarLayout().order;
    ASSERT_TRUE(settledOn(fresh));
    for (int position = 0; QWidget* row = sidebarTab().row(position); ++position)
        EXPECT_TRUE(row->findChild<QCheckBox*>()->isChecked()) << position;
    EXPECT_FALSE(sidebarTab().resetButton()->isEnabled());
    EXPECT_FALSE(chevron(0, 0)->isEnabled());
    EXPECT_TRUE(chevron(0, 1)->isEnabled());
    // Seven sections, so position 6 is the last row.
    EXPECT_FALSE(chevron(6, 1)->isEnabled());
    // Each arrow names its section, so that a tooltip or a screen reader tells seven equal-looking
    // pairs apart. Position 3 is Moods in the default order.
    EXPECT_EQ(chevron(3, 0)->toolTip().toStdString(), "Move Moods up");
    EXPECT_EQ(chevron(3, 1)->accessibleName().toStdString(), "Move Moods down");

    // Made without a parent, so the test owns both menus and has to delete them.
    std::unique_ptr<QMenu> first(sidebarTab().rowMenu(0, nullptr));
    std::unique_ptr<QMenu> last(sidebarTab().rowMenu(6, nullptr));
    // An entry that cannot be used is disabled and not left out, which keeps Move Up at index 0
    // and Move Down at index 1 for every row.
    ASSERT_EQ(first->actions().size(), 2);
    EXPECT_EQ(first->actions()[0]->text().toStdString(), "Move Up");
    EXPECT_FALSE(first->actions()[0]->isEnabled());
    EXPECT_TRUE(first->actions()[1]->isEnabled());
    EXPECT_TRUE(last->actions()[0]->isEnabled());
    EXPECT_FALSE(last->actions()[1]->isEnabled());
}

// Every way of moving a row equals the layout's own move on a copy.
TEST_F(SettingsWindowTest, EveryMoveEqualsTheLayoutsOwnMove) {
    using Act = std::function<void(SettingsWindowTest&, int position)>;
    // Triggers the action by name, as assistive software would. A failed assertion leaves this
    // function alone, so the checks in the loop below still run. Qt keeps the interface, so it is
    // not deleted here.
    const auto accessible = [](const char* name) {
        return Act([name](SettingsWindowTest& t, int position) {
            QAccessibleInterface* face = QAccessible::queryAccessibleInterface(t.sidebarTab().row(position));
            ASSERT_NE(face, nullptr);
            ASSERT_NE(face->actionInterface(), nullptr);
            face->actionInterface()->doAction(QString::fromUtf8(name));
        });
    };
    const auto menu = [](int item) {
        return Act([item](SettingsWindowTest& t, int position) {
            // A new menu for each call, deleted when the action has run. Triggering a disabled
            // entry does nothing, which the edge rows rely on.
            std::unique_ptr<QMenu> shown(t.sidebarTab().rowMenu(position, nullptr));
            shown->actions()[item]->trigger();
        });
    };
    struct Way {
        std::string name;
        // The direction as a step: -1 is one row up, 1 is one row down.
        int by;
        Act act;
    };
    const Way ways[] = {
        {"up button", -1, [](SettingsWindowTest& t, int p) { t.chevron(p, 0)->click(); }},
        {"down button", 1, [](SettingsWindowTest& t, int p) { t.chevron(p, 1)->click(); }},
        {"menu up", -1, menu(0)},
        {"menu down", 1, menu(1)},
        {"accessible up", -1, accessible("Move Up")},
        {"accessible down", 1, accessible("Move Down")},
    };
    for (const auto& way : ways) {
        // The first and last rows test the blocked directions, and 2 and 3 are neighbours in the
        // middle that can go both ways.
        for (const int position : {0, 2, 3, 6}) {
            // Each round starts from the default order, and the wait makes sure the rows show it
            // before one is used by position.
            sidebar().setLayout(SidebarLayout());
            ASSERT_TRUE(settledOn(SidebarLayout().order));
            SidebarLayout expected;
            // The destination is a gap between rows, counted before the row is taken out. Row 2
            // moved down goes to gap 4, behind the old row 3, and ends at index 3; row 3 moved up
            // goes to gap 2. When the move is not possible, the expected order stays the default.
            if (expected.canMove(position, way.by))
                expected.move({position}, way.by < 0 ? position - 1 : position + 2);
            way.act(*this, position);
            // The state must have changed as soon as the act returns, while the rows are given
            // time to follow.
            EXPECT_EQ(sidebar().layout().order, expected.order) << way.name << " at " << position;
            EXPECT_TRUE(settledOn(expected.order)) << way.name << " at " << position;
            EXPECT_EQ(sidebarTab().resetButton()->isEnabled(), !expected.isDefault()) << way.name;
        }
    }
    // Moods up and Categories down give the same order.
    const Order moodsUp = {SidebarSection::filters, SidebarSection::collections, SidebarSection::moods,
                           SidebarSection::categories, SidebarSection::tags, SidebarSection::usbDrives,
                           SidebarSection::folders};
    sidebar().setLayout(SidebarLayout());
    ASSERT_TRUE(settledOn(SidebarLayout().order));
    chevron(3, 0)->click();
    EXPECT_EQ(sidebar().layout().order, moodsUp);
    sidebar().setLayout(SidebarLayout());
    ASSERT_TRUE(settledOn(SidebarLayout().order));
    chevron(2, 1)->click();
    EXPECT_EQ(sidebar().layout().order, moodsUp);

    // A drag to each destination.
    for (std::int64_t from = 0; from < 7; ++from) {
        for (std::int64_t destination = 0; destination <= 7; ++destination) {
            sidebar().setLayout(SidebarLayout());
            SidebarLayout expected;
            expected.move({from}, destination);
            // Calls the page's drop handler directly, with no mouse events. The state is compared
            // at once, so there is no wait for the rows.
            sidebarTab().dropRows({from}, destination);
            EXPECT_EQ(sidebar().layout().order, expected.order) << from << " to " << destination;
        }
    }
}

// Follows what counts as a change from the default: hiding and moving do, collapsing does not. The
// Reset button shows which it is.
TEST_F(SettingsWindowTest, HidingFollowsTheMainSidebarAndCollapsingIsLeftAlone) {
    ASSERT_TRUE(settledOn(SidebarLayout().order));
    // The section is called usbDrives in code and "Drives" on the page, and is at position 5 by
    // default. The title is asserted so that a changed order fails here and not further down.
    QCheckBox* drives = sidebarTab().row(5)->findChild<QCheckBox*>();
    ASSERT_EQ(drives->text().toStdString(), "Drives");
    drives->click();
    EXPECT_TRUE(sidebar().layout().isHidden(SidebarSection::usbDrives));
    EXPECT_TRUE(test::runUntil([&] { return sidebarTab().resetButton()->isEnabled(); }));
    // Undoing the change by hand must disable Reset again: the button compares the layout with the
    // default and does not remember that something was touched.
    drives->click();
    EXPECT_FALSE(sidebar().layout().isHidden(SidebarSection::usbDrives));
    EXPECT_TRUE(test::runUntil([&] { return !sidebarTab().resetButton()->isEnabled(); }));

    // Collapsing in the main window does not count; Reset keeps it collapsed.
    sidebar().modifyLayout([](SidebarLayout& layout) { layout.setCollapsed(SidebarSection::tags, true); });
    QApplication::processEvents();
    EXPECT_FALSE(sidebarTab().resetButton()->isEnabled());
    // One move and one hidden section in a single change. Moods goes to gap 2, above Categories;
    // Folders is hidden but keeps its place, so its row is still at position 6.
    sidebar().modifyLayout([](SidebarLayout& layout) {
        layout.move({3}, 2);
        layout.setHidden(SidebarSection::folders, true);
    });
    ASSERT_TRUE(test::runUntil([&] { return sidebarTab().resetButton()->isEnabled(); }));
    EXPECT_FALSE(sidebarTab().row(6)->findChild<QCheckBox*>()->isChecked());
    // Reset restores order and visibility. The layout then counts as default even though Tags is
    // still collapsed, because isDefault() leaves collapsing out.
    sidebarTab().resetButton()->click();
    EXPECT_TRUE(sidebar().layout().isDefault());
    EXPECT_TRUE(sidebar().layout().isCollapsed(SidebarSection::tags));
    EXPECT_TRUE(test::runUntil([&] { return !sidebarTab().resetButton()->isEnabled(); }));
}

}  // namespace
