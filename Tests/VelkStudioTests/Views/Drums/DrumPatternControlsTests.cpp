// The drum panel's pattern controls on the offscreen platform: the three
// widths, the send buttons and the enabling, swing with its undo steps, the
// sound variety, the groove menu with its save alert, and the loaded-sounds
// menu beside the menu bar's entry.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <QWidget>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../BottomPanelFixture.hpp"
#include "VelkCore/Features/Devices/Drives/DeviceDrive.hpp"
#include "VelkCore/Features/Music/Drums/DrumPattern.hpp"
#include "VelkCore/Features/Music/Melody/MelodyPattern.hpp"
#include "VelkCore/State/Devices/DevicesState.hpp"
#include "VelkCore/State/Music/DrumState.hpp"
#include "VelkCore/State/Music/MelodyState.hpp"
#include "VelkCore/Support/State/Preferences.hpp"
#include "VelkStudio/Composition/Window/MenuValues.hpp"
#include "VelkStudio/Coordination/AppEnvironment.hpp"
#include "VelkStudio/Coordination/AppModelMenus.hpp"
#include "VelkStudio/Coordination/Collections/CollectionsCoordinator.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/Core/CollectionsState.hpp"
#include "VelkStudio/Coordination/Drums/DrumGroovesCoordinator.hpp"
#include "VelkStudio/Coordination/Drums/DrumsCoordinator.hpp"
#include "VelkStudio/Views/Drums/DrumGrooveMenu.hpp"
#include "VelkStudio/Views/Drums/DrumPanel.hpp"
#include "VelkStudio/Views/Drums/DrumPatternControls.hpp"
#include "VelkStudio/Views/Drums/LoadedSoundsButton.hpp"

namespace velk {
namespace {

// Drives the drum panel's pattern controls as a user would and compares what they report as shown
// with the state held by the environment. A test opens a pattern, acts through a widget or a
// coordinator, then reads back through shown(), which settles the app first. The controls swap
// between several forms of one row as the window narrows, so child widgets are looked up in the
// form on display at that moment. Menus are rebuilt by hand before they are read, since no test
// pops one up. The sample ids a and b, the window and the undo names come from the fixture.
DrumTrack controlTrack(std::string id, std::int64_t sample, bool on = false, bool locked = false) {
    DrumTrack track;
    track.id = std::move(id);
    track.sampleID = sample;
    track.label = "Kick";
    track.locked = locked;
    DrumTrack::Hits hits(16, false);
    hits[0] = on;
    track.setHits(std::move(hits));
    return track;
}

// The drive's name is the last part of the mount path: "/media/QUEEN" gives "QUEEN". Without a
// slash rfind returns npos, npos + 1 wraps to 0 and the whole string is the name.
DeviceDrive card(const std::string& mount, const DeviceProfile& profile) {
    UsbDrive drive;
    drive.url = mount;
    drive.name = mount.substr(mount.rfind('/') + 1);
    drive.formatDescription = "FAT32";
    return DeviceDrive{drive, profile};
}

// Flattens the top level of a menu, with a separator as "-". Submenu entries are left out, so
// tests pass a submenu's own items to check those.
std::vector<std::string> menuTitles(const std::vector<ShownMenuItem>& items) {
    std::vector<std::string> out;
    for (const auto& item : items) out.push_back(item.separator ? "-" : item.title);
    return out;
}

// Uses the same "-" for dividers as menuTitles, so one expected list can check both the button's
// menu and the menu bar's entries.
std::vector<std::string> entryTitles(const std::vector<SampleMenuEntry>& entries) {
    std::vector<std::string> out;
    for (const auto& entry : entries) out.push_back(entry.kind == SampleMenuEntry::Kind::divider ? "-" : entry.title);
    return out;
}

class DrumPatternControlsTest : public test::BottomPanelFixture<DrumPanel> {
protected:
    // The panel starts at 1800 pixels so that the tests begin with the widest form. The assertion
    // is fatal because the helpers dereference controls unchecked; googletest skips the test body
    // when SetUp fails that way.
    void SetUp() override {
        BottomPanelFixture::SetUp();
        showPanel(1800);
        controls = DrumPatternControls::in(panel->widget());
        ASSERT_NE(controls, nullptr);
        settle();
    }

    // Settling comes first, so a test may change state or resize the window and read the result
    // directly, without a settle() of its own.
    DrumControlsShown shown() {
        settle();
        return controls->shown();
    }
    // Replaces the whole pattern, so a test may call it again to move on to another set of tracks.
    // Settling here lets callers use the widgets right away.
    void open(std::vector<DrumTrack> tracks) {
        area<DrumsCoordinator>(model()).openDrums();
        area<DrumsCoordinator>(model()).applyDrumPattern(DrumPattern(std::move(tracks), 0, 1));
        settle();
    }
    // Searches the form on display and not the whole panel, because the hidden forms hold buttons
    // under the same object names. A pointer from here belongs to that form: after a resize that
    // changes the form, look it up again.
    template <class T>
    T* shownChild(const char* name) {
        return controls->shownRow()->findChild<T*>(QString::fromUtf8(name));
    }
    DrumGrooveMenu* grooves() { return shownChild<DrumGrooveMenu>("grooveMenu"); }
    std::vector<ShownMenuItem> grooveItems() {
        grooves()->rebuildMenu();
        return shownMenu(*grooves()->menu());
    }
    // Given no menu it rebuilds the groove menu first, so grooves saved or deleted since the last
    // look are taken into account; a menu passed in is searched as it stands. Titles must match
    // exactly, including a final "…", and null means no match.
    QAction* grooveAction(const std::string& title, QMenu* menu = nullptr) {
        if (!menu) {
            grooves()->rebuildMenu();
            menu = grooves()->menu();
        }
        for (QAction* action : menu->actions())
            if (action->text().toStdString() == title) return action;
        return nullptr;
    }
    // Works the alert by typing and clicking, which is possible because openSaveAlert returns
    // while the dialog is still open. It also checks that the name field starts empty, so a second
    // save in one test proves that the first name was not carried over.
    void saveGroove(const std::string& name) {
        QDialog* alert = grooves()->openSaveAlert();
        EXPECT_EQ(alert->windowTitle(), "Save Groove");
        auto* field = alert->findChild<QLineEdit*>(QStringLiteral("grooveName"));
        EXPECT_TRUE(field->text().isEmpty());
        EXPECT_EQ(field->placeholderText(), "Name");
        field->setText(QString::fromStdString(name));
        for (QPushButton* button : alert->findChildren<QPushButton*>())
            if (button->text() == "Save") button->click();
        settle();
    }

    // Found in SetUp inside the panel's widget and not owned here.
    DrumPatternControls* controls = nullptr;
};

TEST_F(DrumPatternControlsTest, NarrowingDropsTheCaptionThenShortensThenShowsTheIcon) {
    open({controlTrack("D1", a, true)});
    const auto wide = shown();
    EXPECT_EQ(wide.patternRow, "full");
    EXPECT_TRUE(wide.caption);
    EXPECT_EQ(wide.loadedSounds.title, "Save Sounds to Collection");
    EXPECT_FALSE(wide.loadedSoundsIconOnly);

    // Widths are derived from the form's own size hint, not fixed numbers, so the test holds for
    // whatever font the platform picks. If the full form needs 900 pixels, a window of 899 must
    // give the compact one.
    const int full = controls->shownRow()->sizeHint().width();
    window->resize(full - 1, 500);
    const auto compact = shown();
    EXPECT_EQ(compact.patternRow, "compact");
    EXPECT_FALSE(compact.caption);
    EXPECT_EQ(compact.loadedSounds.title, "Save to Collection");

    // The row on display is now the compact one, so this is one pixel less than that form needs.
    window->resize(controls->shownRow()->sizeHint().width() - 1, 500);
    const auto narrowest = shown();
    EXPECT_EQ(narrowest.patternRow, "narrowest");
    EXPECT_TRUE(narrowest.loadedSoundsIconOnly);
    // With only an icon to see, the title no longer has to fit, so the full wording is back
    // instead of the compact form's shorter one.
    EXPECT_EQ(narrowest.loadedSounds.title, "Save Sounds to Collection");
    EXPECT_FALSE(narrowest.shuffleIconOnly);
    window->resize(300, 500);
    EXPECT_EQ(shown().patternRow, "tightest");
    // Widening must lead straight back to the full form. The width measured at the start is
    // reused, as the row on display is now a different one.
    window->resize(full + 40, 500);
    EXPECT_EQ(shown().patternRow, "full");
}

// Near the window's least width even the narrowest form was wider than its
// room, and its send buttons were squeezed until "Send to Squid…" lost both
// ends; the tightest form keeps every title whole and says the full one.
TEST_F(DrumPatternControlsTest, BelowTheNarrowestFormTitlesShortenInsteadOfBeingCut) {
    open({controlTrack("D1", a, true)});
    environment->devices.setDrives(
        {card("/media/QUEEN", DeviceProfile::queenOfPentacles()), card("/media/SQUID", DeviceProfile::squidSalmple())});
    settle();
    // The send buttons have just been added and widen the row, so the window is sized from a fresh
    // hint.
    window->resize(controls->widget()->sizeHint().width() + 40, 500);
    settle();
    // Looked up from the controls' widget, because this form need not be the one on display and
    // shownRow() would then miss it.
    QWidget* narrowestRow = controls->widget()->findChild<QWidget*>(QStringLiteral("narrowestPatternRow"));
    ASSERT_NE(narrowestRow, nullptr);
    window->resize(narrowestRow->sizeHint().width() - 1, 500);
    settle();
    const auto tight = shown();
    ASSERT_EQ(tight.patternRow, "tightest");
    EXPECT_TRUE(tight.shuffleIconOnly);
    EXPECT_EQ(tight.shuffle.title, "Shuffle Kit");
    ASSERT_EQ(tight.sendButtons.size(), 2u);
    const auto profiles = environment->devices.connectedProfiles();
    // The loop below pairs these buttons with the connected profiles by index, so their child
    // order has to be the order of the profiles.
    const auto sends = controls->shownRow()->findChildren<QPushButton*>(QStringLiteral("sendToDevice"));
    ASSERT_EQ(sends.size(), 2);
    for (int i = 0; i < 2; ++i) {
        const auto& profile = profiles[static_cast<std::size_t>(i)];
        // The visible title is the short name alone, while the accessible name keeps the "Send to"
        // wording for screen readers.
        EXPECT_EQ(tight.sendButtons[static_cast<std::size_t>(i)].title, profile.shortName + "…");
        EXPECT_EQ(sends[i]->accessibleName().toStdString(), "Send to " + profile.shortName + "…");
        // A button narrower than its size hint would cut its title, so this comparison stands for
        // "the text is whole".
        EXPECT_GE(sends[i]->width(), sends[i]->sizeHint().width()) << profile.shortName;
    }
    QWidget* tightest = controls->shownRow();
    // The margin of 100 pixels makes sure the extra form gains real room; a form just slightly
    // narrower would pass the checks above and help little.
    EXPECT_LE(tightest->sizeHint().width(), narrowestRow->sizeHint().width() - 100)
        << "the tightest form is well narrower than the narrowest";

    // Samplers plugged in while the tightest form shows, then the window
    // widened step by step: a form shows only where its buttons get the
    // room their titles need (the hidden forms, given their buttons unseen,
    // measured stale).
    const int from = tightest->sizeHint().width();
    // The starting width was taken with both send buttons in the row, before the drives go. The
    // window is therefore exactly as wide as the tightest form needs once they are back.
    environment->devices.setDrives({});
    settle();
    window->resize(from, 500);
    settle();
    environment->devices.setDrives(
        {card("/media/QUEEN", DeviceProfile::queenOfPentacles()), card("/media/SQUID", DeviceProfile::squidSalmple())});
    settle();
    // Steps of 8 pixels run past the point where the narrowest form fits, so the change of form is
    // crossed on the way. The upper bound is read again on each pass, following the row's hint if
    // it changes.
    for (int width = from; width <= narrowestRow->sizeHint().width() + 200; width += 8) {
        window->resize(width, 500);
        settle();
        for (const QPushButton* send : controls->shownRow()->findChildren<QPushButton*>(QStringLiteral("sendToDevice")))
            EXPECT_GE(send->width(), send->sizeHint().width()) << width << " " << shown().patternRow;
    }
}

TEST_F(DrumPatternControlsTest, SendButtonsFollowTheConnectedSamplersAndTheTracks) {
    open({});
    EXPECT_TRUE(shown().sendButtons.empty());
    environment->devices.setDrives(
        {card("/media/QUEEN", DeviceProfile::queenOfPentacles()), card("/media/SQUID", DeviceProfile::squidSalmple())});
    auto without = shown();
    // The expected titles follow connectedProfiles(), so the test does not depend on the order in
    // which the drives were handed over.
    std::vector<std::string> expected;
    for (const DeviceProfile& profile : environment->devices.connectedProfiles())
        expected.push_back("Send to " + profile.shortName + "…");
    // Fatal, because the loop indexes both entries.
    ASSERT_EQ(without.sendButtons.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(without.sendButtons[i].title, expected[i]);
        // A connected sampler is enough to show its button, but without tracks there is nothing to
        // send and it stays disabled.
        EXPECT_FALSE(without.sendButtons[i].enabled);
    }
    EXPECT_FALSE(without.removeAll.enabled);
    EXPECT_FALSE(without.exportLoop.enabled);

    // The melody's notes alone make a loop.
    MelodyPattern melody;
    // One track with a single default note is the least melody that counts; the drum pattern is
    // still empty at this point.
    melody.tracks.resize(1);
    melody.tracks[0].notes.push_back(MelodyNote{});
    environment->melodyState.setPattern(melody);
    EXPECT_TRUE(shown().exportLoop.enabled);

    open({controlTrack("D1", a), controlTrack("D2", b)});
    const auto with = shown();
    EXPECT_TRUE(with.sendButtons[0].enabled);
    EXPECT_TRUE(with.removeAll.enabled);
    EXPECT_TRUE(with.shuffle.enabled);

    // A send takes every track's sample in pattern order, a repeated one twice.
    open({controlTrack("D1", b), controlTrack("D2", a), controlTrack("D3", b)});
    auto sends = controls->shownRow()->findChildren<QPushButton*>(QStringLiteral("sendToDevice"));
    ASSERT_EQ(sends.size(), 2);
    // Sorted by x so that index 1 is the second button from the left, whatever order findChildren
    // returns. It is then compared with the second connected profile.
    std::sort(sends.begin(), sends.end(), [](QWidget* l, QWidget* r) { return l->x() < r->x(); });
    sends[1]->click();
    settle();
    // Fatal, since the session is dereferenced on the next line.
    ASSERT_TRUE(environment->devices.sendSession().has_value());
    EXPECT_EQ(environment->devices.sendSession()->device().id, environment->devices.connectedProfiles()[1].id);
    EXPECT_EQ(environment->devices.sendItems(), (std::vector<std::int64_t>{b, a, b}));

    shownChild<QPushButton>("removeAllTracks")->click();
    settle();
    EXPECT_TRUE(environment->drums.pattern().tracks.empty());

    environment->devices.setDrives({});
    EXPECT_TRUE(shown().sendButtons.empty());
}

TEST_F(DrumPatternControlsTest, EveryTrackLockedLeavesNothingToShuffle) {
    // The tracks do have sounds, and the same two samples unlocked enable the shuffle in the test
    // above, so the locks alone make the difference here.
    open({controlTrack("D1", a, false, true), controlTrack("D2", b, false, true)});
    EXPECT_FALSE(shown().shuffle.enabled);
}

TEST_F(DrumPatternControlsTest, SwingShowsRoundedPercentsAndADragIsOneStep) {
    open({controlTrack("D1", a, true)});
    EXPECT_EQ(shown().swing, "50%");
    // Swing 0 shows as 50%, and a swing s as 50 + 50 * s percent. For 0.25 that is 62.5, which the
    // label rounds up to 63%.
    area<DrumsCoordinator>(model()).setDrumSwing(0.25, "Change Swing");
    EXPECT_EQ(shown().swing, "63%");
    auto* slider = shownChild<QSlider>("swingSlider");
    // The slider counts hundredths of a percent, so it holds the unrounded 62.5 as 6250. Its range
    // of 2500 to 7500 is 25% to 75%, a swing from -0.5 to 0.5.
    EXPECT_EQ(slider->value(), 6250);
    EXPECT_EQ(slider->minimum(), 2500);
    EXPECT_EQ(slider->maximum(), 7500);

    // Counted after the coordinator call above, so that call's undo step is not mistaken for the
    // drag's.
    const auto before = undoNames().size();
    // Holding the slider down marks the four values as one drag, and letting go ends it. Set
    // without this, they would be separate changes rather than the single step checked below.
    slider->setSliderDown(true);
    for (int value : {6300, 6400, 6550, 6250}) slider->setValue(value);
    slider->setSliderDown(false);
    settle();
    // The drag ends at 6250, or 62.5%, but whole percents are stored: 63% gives (63 - 50) / 50 =
    // 0.26, not 0.25.
    EXPECT_DOUBLE_EQ(environment->drums.pattern().swing, 0.26);
    const auto names = undoNames();
    ASSERT_EQ(names.size(), before + 1);
    EXPECT_EQ(names.back(), "Change Swing");

    // The double click on the label is a step of its own with its own name, added after the
    // drag's.
    QTest::mouseDClick(shownChild<QLabel>("swingPercent"), Qt::LeftButton);
    EXPECT_EQ(shown().swing, "50%");
    EXPECT_EQ(undoNames().back(), "Reset Swing");
    EXPECT_EQ(environment->drums.pattern().swing, 0);
}

TEST_F(DrumPatternControlsTest, ChoosingAVarietyLabelsTheMenuAndStoresIt) {
    open({controlTrack("D1", a)});
    // Set on the state and not through the menu, to show that the label follows changes made
    // elsewhere.
    environment->drums.setVariation(DrumVariation::wide);
    EXPECT_EQ(shown().variety, "Adventurous");
    auto* variety = shownChild<QToolButton>("soundVariety");
    EXPECT_EQ(variety->accessibleName(), "Sound variety");
    for (QAction* action : variety->menu()->actions())
        if (action->text() == "Balanced") action->trigger();
    EXPECT_EQ(shown().variety, "Balanced");
    // The stored word differs from the title on screen: "Balanced" is kept as "Medium". Renaming
    // the menu entry must leave the stored value alone, or saved preferences would no longer
    // match.
    EXPECT_EQ(environment->drums.defaults().string(DrumState::variationKey), "Medium");
    // The check mark must have moved as well, leaving no other variety checked.
    for (QAction* action : variety->menu()->actions()) EXPECT_EQ(action->isChecked(), action->text() == "Balanced");
}

TEST_F(DrumPatternControlsTest, GrooveMenuSavesChoosesAndDeletesUserGrooves) {
    // The track has a sound but no hit, so there is no rhythm to save and the last entry is
    // disabled. One hit is enough to enable it further down.
    open({controlTrack("D1", a, false)});
    auto items = grooveItems();
    EXPECT_EQ(shown().groove, "Starter rhythms");
    EXPECT_EQ(items.front().title, "Starter rhythms");
    EXPECT_TRUE(items.front().checked);
    EXPECT_EQ(items.back().title, "Save Pattern as Groove…");
    EXPECT_FALSE(items.back().enabled);
    EXPECT_EQ(std::count_if(items.begin(), items.end(), [](const auto& i) { return i.separator; }), 1);

    open({controlTrack("D1", a, true)});
    EXPECT_TRUE(grooveItems().back().enabled);

    // Cancel keeps nothing; the next alert starts empty again.
    QDialog* alert = grooves()->openSaveAlert();
    alert->findChild<QLineEdit*>(QStringLiteral("grooveName"))->setText("Unsaved");
    for (QPushButton* button : alert->findChildren<QPushButton*>())
        if (button->text() == "Cancel") button->click();
    settle();
    EXPECT_TRUE(environment->drums.userPresets().empty());

    saveGroove("Late Night");
    ASSERT_EQ(environment->drums.userPresets().size(), 1u);
    // Names are compared without regard to case, so this replaces the first groove instead of
    // adding a second, and the newer spelling is kept.
    saveGroove("LATE night");
    ASSERT_EQ(environment->drums.userPresets().size(), 1u);
    EXPECT_EQ(environment->drums.userPresets()[0].name, "LATE night");

    grooveAction("LATE night")->trigger();
    settle();
    EXPECT_EQ(shown().groove, "LATE night");
    items = grooveItems();
    // Once a user groove exists, the delete submenu takes the last place that the save entry held
    // before.
    EXPECT_EQ(items.back().title, "Delete Groove");
    EXPECT_EQ(menuTitles(items.back().items), std::vector<std::string>{"LATE night"});
    QAction* remove = grooveAction("Delete Groove");
    ASSERT_NE(remove, nullptr);
    remove->menu()->actions().front()->trigger();
    settle();
    EXPECT_TRUE(environment->drums.userPresets().empty());
    // Deleting the groove in use also drops the choice, which falls back to the starter rhythms.
    EXPECT_EQ(shown().groove, "Starter rhythms");
}

TEST_F(DrumPatternControlsTest, ALongGrooveNameIsCutToOneLine) {
    open({controlTrack("D1", a, true)});
    saveGroove(std::string(40, 'W'));
    grooveAction(std::string(40, 'W'))->trigger();
    settle();
    // The reported name stays whole; just the button's text is cut, to at most 160 pixels with "…"
    // at the end.
    EXPECT_EQ(shown().groove, std::string(40, 'W'));
    EXPECT_LE(grooves()->fontMetrics().horizontalAdvance(grooves()->text()), 160);
    EXPECT_TRUE(grooves()->text().endsWith(QChar(0x2026)));
}

TEST_F(DrumPatternControlsTest, LoadedSoundsMenuOffersTheTreeAndMatchesTheMenuBar) {
    open({});
    auto* loaded = shownChild<LoadedSoundsButton>("loadedSoundsMenu");
    EXPECT_FALSE(loaded->isEnabled());
    // The first id has no sound in the library. The button is enabled by the tracks, and what can
    // be saved is sorted out later.
    open({controlTrack("D1", 999'999), controlTrack("D2", a)});
    EXPECT_TRUE(loaded->isEnabled());

    loaded->rebuildMenu();
    EXPECT_EQ(menuTitles(shownMenu(*loaded->menu())), std::vector<std::string>{"New Collection…"});

    auto& collections = area<CollectionsCoordinator>(model());
    collections.createCollection("Drums", {}, std::nullopt);
    // Looks the new collection's id up by name, because the sub-collections need it as their
    // parent; 0 means it was not found.
    const auto drumsID = [&] {
        for (const auto& record : environment->collections.records())
            if (record.name == "Drums") return record.id;
        return std::int64_t{0};
    }();
    // Snares is created before Kicks but expected after it, so the menu must not follow the order
    // of creation.
    collections.createCollection("Snares", {}, drumsID);
    collections.createCollection("Kicks", {}, drumsID);
    settle();
    loaded->rebuildMenu();
    const auto items = shownMenu(*loaded->menu());
    const std::vector<std::string> expected = {"Drums", "Drums \u203A Kicks", "Drums \u203A Snares", "-",
                                               "New Collection…", "New Sub-collection In"};
    EXPECT_EQ(menuTitles(items), expected);
    // The submenu offers the top-level collection but neither of its children, so nesting stops at
    // one level here.
    EXPECT_EQ(menuTitles(items.back().items), std::vector<std::string>{"Drums"});

    auto menus = makeAppModelMenus(model());
    EXPECT_TRUE(menus->canPerform("saveLoadedSounds"));
    // The menu bar builds its entries separately from the button, and this keeps the two lists
    // from drifting apart.
    EXPECT_EQ(entryTitles(menus->submenuEntries("saveLoadedSounds")), expected);

    // A sound that left the library neither joins nor seeds.
    for (QAction* action : loaded->menu()->actions())
        if (action->text() == "New Collection…") action->trigger();
    settle();
    EXPECT_EQ(environment->collections.newCollectionSeed(), std::vector<std::int64_t>{a});
}

}  // namespace
}  // namespace velk
