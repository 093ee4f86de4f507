// The melody panel on the offscreen platform over a model of three sounds:
// closed and empty states, the header's enabling, the length menu, the two
// header forms, the current track's controls and the volume gesture, the
// tabs' colours, hovering, selecting, removing and drop highlights, the
// panel's drop border, and one drop through the window onto a tab.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEnterEvent>
#include <QImage>
#include <QMimeData>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <QUrl>
#include <QWidget>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../BottomPanelFixture.hpp"
#include "VelkCore/Features/Music/Drums/DrumPattern.hpp"
#include "VelkCore/Features/Music/Melody/MelodyPattern.hpp"
#include "VelkCore/State/Library/SelectionState.hpp"
#include "VelkCore/State/Music/MelodyState.hpp"
#include "VelkStudio/Coordination/AppEnvironment.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/Core/PlaybackStore.hpp"
#include "VelkStudio/Coordination/Drops/DropsCoordinator.hpp"
#include "VelkStudio/Coordination/Drums/DrumsCoordinator.hpp"
#include "VelkStudio/Coordination/Melody/MelodyCoordinator.hpp"
#include "VelkStudio/Coordination/Focus/FocusCoordinator.hpp"
#include "VelkStudio/Coordination/StandIns/RecordingPlaybackServices.hpp"
#include "VelkStudio/Views/Drums/MixToggle.hpp"
#include "VelkStudio/Views/Melody/MelodyLook.hpp"
#include "VelkStudio/Views/Melody/MelodyPanel.hpp"
#include "VelkStudio/Views/Melody/MelodyTrackTab.hpp"
#include "VelkStudio/Views/SampleDrag.hpp"

namespace velk {
namespace {

// A track without a sample stands for an empty one, and an ID the library doesn't hold for a
// missing sound. With notes set, the track gets a single note named after it, "A-n" for track "A",
// which the selection test relies on.
MelodyTrack panelTrack(std::string id, std::optional<std::int64_t> sample, std::string label, bool notes = false) {
    MelodyTrack track;
    track.id = std::move(id);
    track.sampleID = sample;
    track.label = std::move(label);
    // Reads track.id because the id parameter has been moved from by now.
    if (notes) track.notes = {MelodyNote{track.id + "-n", 60, 0, 2, 1}};
    return track;
}

// Adds the melody shortcuts to the shared bottom panel fixture. Tests put a pattern in place with
// open(), act on real child widgets, and compare the panel's own account from shown() with the
// model.
class MelodyPanelTest : public test::BottomPanelFixture<MelodyPanel> {
protected:
    // The base has to run first, since the drop handler is built on its model and window. The
    // width of 1200 gives the full header, which most lookups below name.
    void SetUp() override {
        BottomPanelFixture::SetUp();
        drop = std::make_unique<WindowDrop>(model(), window.get());
        showPanel(1200);
        settle();
    }

    MelodyState& melody() { return environment->melodyState; }
    MelodyCoordinator& edits() { return area<MelodyCoordinator>(model()); }
    // Replaces the whole pattern, so a test may call it again for a fresh state. The selection is
    // written after the pattern and is cleared when none is given. Settling at the end lets the
    // widgets catch up before they are looked up.
    void open(std::vector<MelodyTrack> tracks, std::int64_t bars = 1, std::optional<std::string> selected = {}) {
        edits().openMelody();
        melody().setPattern(MelodyPattern(std::move(tracks), bars));
        melody().updateSession([&](MelodySession& session) { session.selectedTrack = selected; });
        settle();
    }
    // Both header forms exist side by side as children, "fullMelodyHeader" and
    // "compactMelodyHeader", and one of them is visible. The result is null if no child has that
    // name.
    QWidget* header(const char* form) {
        return panel->widget()->findChild<QWidget*>(QString::fromLatin1(form) + QStringLiteral("MelodyHeader"));
    }
    // The tabs of the header form shown now, left to right.
    std::vector<MelodyTrackTab*> tabs() {
        const bool full = shown().header == "full";
        std::vector<MelodyTrackTab*> found;
        // Finds plain widgets by name and then casts, so the search doesn't need a meta-object for
        // the tab class.
        for (QWidget* each : header(full ? "full" : "compact")->findChildren<QWidget*>(QStringLiteral("melodyTrackTab")))
            if (auto* tab = dynamic_cast<MelodyTrackTab*>(each)) found.push_back(tab);
        // findChildren() follows the object tree, not the screen, so the tabs are put in order by
        // x. That needs a finished layout: before it, positions may still be equal.
        std::sort(found.begin(), found.end(), [](QWidget* l, QWidget* r) { return l->x() < r->x(); });
        return found;
    }
    // The two headers hold buttons with the same object names, so a search of the whole panel
    // could return the hidden one. Pass the header for those; the track controls are looked up in
    // the whole panel.
    template <class Widget>
    Widget* child(const char* name, QWidget* in = nullptr) {
        return (in ? in : panel->widget())->findChild<Widget*>(QString::fromLatin1(name));
    }

    std::unique_ptr<WindowDrop> drop;
};

TEST_F(MelodyPanelTest, ClosedShowsNothingAndAnEmptyMelodyInvitesADrop) {
    EXPECT_FALSE(shown().shown);
    EXPECT_EQ(panel->widget()->height(), 0);

    open({});
    const auto empty = shown();
    EXPECT_TRUE(empty.shown);
    EXPECT_EQ(empty.header, "full");
    EXPECT_TRUE(empty.tabs.empty());
    EXPECT_EQ(empty.empty, "Drop a sound or MIDI file here.");
    EXPECT_EQ(empty.sound, std::nullopt);
    // Nothing can sound yet: the melody has no notes and no drum track has been added. Add stays
    // off too, as no sound has been selected.
    EXPECT_FALSE(empty.playEnabled);
    EXPECT_FALSE(empty.addEnabled);
    EXPECT_EQ(empty.lengthChoices, (std::vector<std::string>{"1 bar", "2 bars", "4 bars"}));
    EXPECT_GE(child<QWidget>("melodyEmpty")->height(), 60);
    EXPECT_FALSE(child<QWidget>("melodyTrackControls")->isVisible());
    EXPECT_FALSE(panel->rollArea()->isVisible());
    QWidget* full = header("full");
    EXPECT_TRUE(child<QWidget>("melodyPlay", full)->isVisible());
    EXPECT_TRUE(child<QPushButton>("melodyOpenMidi", full)->isEnabled());
    EXPECT_FALSE(child<QPushButton>("melodyClearNotes", full)->isEnabled());
    EXPECT_TRUE(child<QToolButton>("melodyClose", full)->isEnabled());
    auto* loaded = child<QToolButton>("loadedSoundsMenu", full);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->toolButtonStyle(), Qt::ToolButtonIconOnly);
    EXPECT_EQ(loaded->accessibleName().toStdString(), "Save Sounds to Collection");
    EXPECT_EQ(loaded->toolTip().toStdString(), "Save the melody's sounds to a collection or sub-collection");

    // Drum tracks without a step on are enough to play.
    auto& drums = area<DrumsCoordinator>(model());
    DrumTrack kick;
    kick.id = "K";
    kick.sampleID = a;
    kick.label = "Kick";
    // Sixteen steps, none of them on, so it is the track itself that enables play.
    kick.setHits(DrumTrack::Hits(16, false));
    drums.applyDrumPattern(DrumPattern({kick}, 0, 1));
    EXPECT_TRUE(shown().playEnabled);
    EXPECT_EQ(child<QWidget>("melodyPlay", full)->toolTip().toStdString(),
              "Play the melody and the drum machine in a loop");
    // Writes the transport state straight into the store, so the tooltip changes without a click
    // on play.
    environment->playbackStore.setTransport(SequencerTransport::playing(std::nullopt, 0));
    settle();
    EXPECT_EQ(child<QWidget>("melodyPlay", full)->toolTip().toStdString(), "Stop");
}

TEST_F(MelodyPanelTest, AddSelectedNeedsATargetAndRoom) {
    open({panelTrack("A", a, "a")});
    // There is room for three more tracks here, so it is the lack of a selected sound that keeps
    // the button off.
    EXPECT_FALSE(shown().addEnabled);
    area<FocusCoordinator>(model()).select(b, false, false, false);
    EXPECT_TRUE(shown().addEnabled);
    child<QPushButton>("melodyAddSelected", header("full"))->click();
    settle();
    ASSERT_EQ(melody().pattern().tracks.size(), 2u);
    EXPECT_EQ(melody().pattern().tracks[1].sampleID, b);
    // Four tracks fill the melody. The last one uses sound a again, which shows that the limit
    // counts tracks and not different sounds.
    open({panelTrack("A", a, "a"), panelTrack("B", b, "b"), panelTrack("C", c, "c"), panelTrack("D", a, "a")});
    EXPECT_FALSE(shown().addEnabled);
}

TEST_F(MelodyPanelTest, TheLengthMenuOffersTheUsualLengthsAndTheCurrentOne) {
    struct Case {
        std::int64_t bars;
        std::vector<std::string> choices;
    };
    // The current length is merged in order and never doubled: 3 goes between 2 and 4, 16 goes
    // last, and 1, 2 and 4 leave the list as it is.
    const Case cases[] = {
        {1, {"1 bar", "2 bars", "4 bars"}},
        {2, {"1 bar", "2 bars", "4 bars"}},
        {4, {"1 bar", "2 bars", "4 bars"}},
        {3, {"1 bar", "2 bars", "3 bars", "4 bars"}},
        {16, {"1 bar", "2 bars", "4 bars", "16 bars"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bars);
        open({panelTrack("A", a, "a", true)}, c.bars);
        EXPECT_EQ(shown().lengthChoices, c.choices);
        auto* length = child<QComboBox>("melodyLength", header("full"));
        EXPECT_EQ(length->currentText().toStdString(), c.bars == 1 ? "1 bar" : std::to_string(c.bars) + " bars");
    }
    // Choosing 2 of the 16-bar melody's choices shortens it as one step.
    auto* length = child<QComboBox>("melodyLength", header("full"));
    // Counted after the last open(), so the comparison below sees just the step made by the
    // choice.
    const auto steps = undoNames().size();
    // Qt sends activated() for a choice by the user, and index 1 is "2 bars". Emitting it doesn't
    // move the combo box, so the text checked below must have come back from the model.
    Q_EMIT length->activated(1);
    settle();
    EXPECT_EQ(melody().pattern().bars, 2);
    EXPECT_EQ(undoNames().size(), steps + 1);
    // 16 was listed only as the current length, so it drops out once the melody has 2 bars.
    EXPECT_EQ(shown().lengthChoices, (std::vector<std::string>{"1 bar", "2 bars", "4 bars"}));
    EXPECT_EQ(length->currentText().toStdString(), "2 bars");
}

TEST_F(MelodyPanelTest, NarrowingHidesTheLabelsAndShortensAddSelectedOnly) {
    open({panelTrack("A", a, "Alpha sound"), panelTrack("B", b, "Beta sound"), panelTrack("C", c, "Gamma sound")});
    // With a sound selected the add button is enabled, so the comparison of the two forms covers
    // its "on" state.
    area<FocusCoordinator>(model()).select(a, false, false, false);
    ASSERT_EQ(shown().header, "full");
    // Everything a row offers, but the tab labels and the button's title.
    const auto offered = [&](QWidget* row) {
        std::vector<std::string> out;
        for (const QAbstractButton* button : row->findChildren<QAbstractButton*>())
            out.push_back(button->objectName().toStdString() + "|" + button->accessibleName().toStdString() + "|" +
                          button->toolTip().toStdString() + "|" + (button->isEnabled() ? "on" : "off"));
        out.push_back(row->findChild<QComboBox*>()->currentText().toStdString());
        std::sort(out.begin(), out.end());
        return out;
    };
    const auto wide = offered(header("full"));
    for (const auto* tab : tabs()) {
        EXPECT_TRUE(tab->values().label.has_value());
        // 7 is the width of the bare dot, so anything wider shows that the label takes up room.
        EXPECT_GT(tab->selectButton()->sizeHint().width(), 7);
    }
    auto* add = child<QPushButton>("melodyAddSelected", header("full"));
    EXPECT_EQ(add->text().toStdString(), "Add Selected");

    window->resize(480, 500);
    settle();
    EXPECT_EQ(shown().header, "compact");
    EXPECT_FALSE(header("full")->isVisible());
    EXPECT_TRUE(header("compact")->isVisible());
    EXPECT_EQ(offered(header("compact")), wide);
    const auto narrow = tabs();
    ASSERT_EQ(narrow.size(), 3u);
    for (const auto* tab : narrow) {
        EXPECT_EQ(tab->values().label, std::nullopt);
        EXPECT_EQ(tab->selectButton()->sizeHint().width(), 7) << "only the dot";
    }
    // Looked up again, because the compact header has an add button of its own; the earlier
    // pointer still refers to the hidden one.
    add = child<QPushButton>("melodyAddSelected", header("compact"));
    EXPECT_TRUE(add->text().isEmpty());
    EXPECT_FALSE(add->icon().isNull());
    // The title is gone from the button's face, so its accessible name has to carry it.
    EXPECT_EQ(add->accessibleName().toStdString(), "Add Selected");

    window->resize(1200, 500);
    EXPECT_EQ(shown().header, "full");
}

TEST_F(MelodyPanelTest, TheCurrentTracksControls) {
    // No sound has the ID 999'999, and track "M" is the selected one, so the controls start out on
    // a missing sample.
    open({panelTrack("A", a, "a", true), panelTrack("M", 999'999, "Gone")}, 1, "M");
    auto* sound = child<QPushButton>("melodySound");
    auto* swap = child<QToolButton>("melodySwap");
    // Left the library: the name in orange, the preview still offered.
    EXPECT_EQ(shown().sound, "Missing sample");
    EXPECT_TRUE(sound->isEnabled());
    // name() gives the colour as "#rrggbb", so the style sheet must spell it in that form for the
    // search to find it.
    EXPECT_TRUE(sound->styleSheet().contains(DrumLook::orange.name()));
    EXPECT_FALSE(swap->isEnabled());

    edits().selectMelodyTrack("A");
    EXPECT_EQ(shown().sound, "a");
    EXPECT_FALSE(sound->styleSheet().contains(DrumLook::orange.name()));
    // Focusing the track's own sound first shows that swap needs a different sound, not just any
    // focused one.
    area<FocusCoordinator>(model()).select(a, false, false, false);
    settle();
    EXPECT_FALSE(swap->isEnabled()) << "its own sample is focused";
    area<FocusCoordinator>(model()).select(b, false, false, false);
    settle();
    EXPECT_TRUE(swap->isEnabled());
    swap->click();
    settle();
    EXPECT_EQ(melody().pattern().tracks[0].sampleID, b);
    EXPECT_EQ(undoNames().back(), "Swap Melody Sound");

    // Earlier steps may have recorded calls; clearing them ties the "play" found below to this
    // click.
    player().calls.clear();
    sound->click();
    settle();
    EXPECT_EQ(environment->selectionState.selectedID(), b);
    EXPECT_NE(std::find(player().calls.begin(), player().calls.end(), "play"), player().calls.end());

    auto* mute = child<MixToggle>("melodyMute");
    // Since the swap the controls carry the name of b, although the track was opened with the
    // label "a".
    EXPECT_EQ(mute->face().name, "Mute b");
    mute->click();
    settle();
    EXPECT_TRUE(melody().pattern().tracks[0].muted);
    EXPECT_TRUE(mute->face().on);
    child<MixToggle>("melodySolo")->click();
    settle();
    EXPECT_TRUE(melody().pattern().tracks[0].solo);

    auto* volume = child<QSlider>("melodyVolume");
    EXPECT_EQ(volume->width(), 70);
    EXPECT_EQ(volume->accessibleName().toStdString(), "b volume");
    // The slider counts in thousandths of the volume, so 900 stands for 0.9 and the last value of
    // 200 below ends as 0.2.
    EXPECT_EQ(volume->value(), 900);
    const auto before = undoNames().size();
    // Holding the slider down marks the values up to the release as one gesture. Four values pass
    // through, yet the undo list may grow by one entry only; without the press and release the
    // test wouldn't cover that grouping.
    volume->setSliderDown(true);
    for (const int value : {800, 600, 400, 200}) volume->setValue(value);
    volume->setSliderDown(false);
    settle();
    EXPECT_FLOAT_EQ(melody().pattern().tracks[0].volume, 0.2f);
    ASSERT_EQ(undoNames().size(), before + 1);
    EXPECT_EQ(undoNames().back(), "Change Track Volume");

    EXPECT_EQ(panel->rollArea()->height(), 168);
    EXPECT_TRUE(panel->rollArea()->isVisible());
    // The last track gone: the invitation again, and no controls.
    open({});
    EXPECT_EQ(shown().empty, "Drop a sound or MIDI file here.");
    EXPECT_FALSE(panel->rollArea()->isVisible());
}

TEST_F(MelodyPanelTest, TabsCarryTheTrackColoursAndTheirSoundsNames) {
    // Covers a known sound, a track without one and a missing one, with a normal track after them,
    // so that a special case can't shift the colours that follow.
    open({panelTrack("A", a, "a"), panelTrack("N", std::nullopt, "Empty"), panelTrack("M", 999'999, "Gone"),
          panelTrack("B", b, "b")});
    const auto look = shown();
    ASSERT_EQ(look.tabs.size(), 4u);
    // Colours go by position, not by track or sound: the second tab is orange even though its
    // track is empty.
    const std::vector<std::string> colours{"accent", "orange", "green", "pink"};
    const std::vector<std::string> names{"a", "No sound yet", "Missing sample", "b"};
    const auto shownTabs = tabs();
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(look.tabs[i].color, colours[i]);
        EXPECT_FALSE(look.tabs[i].selected) << "no selected track fills no tab";
        EXPECT_EQ(shownTabs[i]->selectButton()->accessibleName().toStdString(), names[i]);
        EXPECT_EQ(shownTabs[i]->selectButton()->toolTip().toStdString(),
                  names[i] + ". Drop a sample here to swap its sound.");
        // The fill scales the alpha the palette colour already has and doesn't replace it: a
        // secondary colour with alpha 0.5 would end at 0.06.
        EXPECT_EQ(shownTabs[i]->fillColor(), [&] {
            QColor secondary = DrumLook::secondary(shownTabs[i]->palette());
            secondary.setAlphaF(secondary.alphaF() * 0.12f);
            return secondary;
        }());
        // The dot is painted in the track's colour.
        const QImage picture = shownTabs[i]->selectButton()->grab().toImage();
        // Column 3 is the middle of a dot 7 pixels wide, at half the height, where no softened
        // edge can spoil the exact match. This counts on a device pixel ratio of 1.
        const QColor dot = picture.pixelColor(3, picture.height() / 2);
        EXPECT_EQ(dot, MelodyLook::trackColor(i, shownTabs[i]->palette()));
    }
    // The remove button uses the track's label, "Gone", while the select button of the same tab
    // says "Missing sample".
    EXPECT_EQ(shownTabs[2]->removeButton()->accessibleName().toStdString(), "Remove Gone from the melody");
    EXPECT_EQ(shownTabs[2]->removeButton()->toolTip().toStdString(), "Remove this melody track");
}

TEST_F(MelodyPanelTest, ClickingATabSelectsItAndClearsTheNotesEvenWhenSelected) {
    open({panelTrack("A", a, "a", true), panelTrack("B", b, "b", true)}, 1, "A");
    // A is selected at first: the first click moves to B, the second hits B while it is selected,
    // and the third goes back to A.
    for (const std::size_t at : {1u, 1u, 0u}) {
        SCOPED_TRACE(at);
        // Filled again in each round with a note of both tracks, so the empty set below is the
        // work of this click and covers the other track's note too.
        melody().setSelectedNotes({"A-n", "B-n"});
        tabs()[at]->selectButton()->click();
        const auto look = shown();
        const std::string id = at == 0 ? "A" : "B";
        EXPECT_EQ(melody().session().selectedTrack, id);
        EXPECT_TRUE(melody().selectedNotes().empty());
        EXPECT_EQ(look.tabs[at].selected, true);
        // With two tabs, 1 - at is the index of the other one.
        EXPECT_EQ(look.tabs[1 - at].selected, false);
        EXPECT_EQ(look.sound, at == 0 ? "a" : "b");
        // A selected tab takes its track's colour at a fixed alpha of 0.25, in place of the faint
        // grey fill the unselected ones have.
        QColor fill = MelodyLook::trackColor(at, tabs()[at]->palette());
        fill.setAlphaF(0.25f);
        EXPECT_EQ(tabs()[at]->fillColor(), fill);
    }
}

TEST_F(MelodyPanelTest, TheRemoveSymbolFadesInUnderThePointer) {
    open({panelTrack("A", a, "a"), panelTrack("B", b, "b")});
    MelodyTrackTab* tab = tabs()[1];
    EXPECT_EQ(tab->removeOpacity(), 0);
    // findChild() returns the first match, so an animation that the tab creates ahead of this one
    // would be checked in its place.
    const auto* fade = tab->findChild<QPropertyAnimation*>();
    ASSERT_NE(fade, nullptr);
    EXPECT_EQ(fade->duration(), 120);
    EXPECT_EQ(fade->easingCurve().type(), QEasingCurve::OutCubic);

    // Sent by hand, as the test moves no real pointer. The event wants the position in the tab, in
    // the scene and on the screen.
    QEnterEvent enter(QPointF(4, 4), QPointF(4, 4), QPointF(tab->mapToGlobal(QPoint(4, 4))));
    QApplication::sendEvent(tab, &enter);
    EXPECT_TRUE(tab->hovering());
    // The fade runs on the event loop, which qWaitFor() keeps going until the value is reached or
    // the wait times out. A check right after the event would see the start of the fade.
    EXPECT_TRUE(QTest::qWaitFor([&] { return tab->removeOpacity() == 1; }));
    EXPECT_EQ(tabs()[0]->removeOpacity(), 0) << "only the tab under the pointer";
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(tab, &leave);
    EXPECT_FALSE(tab->hovering());
    EXPECT_TRUE(QTest::qWaitFor([&] { return tab->removeOpacity() == 0; }));

    // The remove symbol and the context menu take the track out.
    EXPECT_EQ(tab->menuTitles(), (std::vector<std::string>{"Remove Melody Track"}));
    // The track is gone after this click, so tab isn't used again below.
    tab->removeButton()->click();
    settle();
    ASSERT_EQ(melody().pattern().tracks.size(), 1u);
    EXPECT_EQ(melody().pattern().tracks[0].id, "A");
    EXPECT_EQ(shown().tabs.size(), 1u);
}

TEST_F(MelodyPanelTest, DropHighlightsMarkOnlyTheZoneUnderTheDrag) {
    open({panelTrack("A", a, "a"), panelTrack("B", b, "b"), panelTrack("C", c, "c")});
    const auto shownTabs = tabs();
    // The zone names the track by its ID, so the panel has to find the tab that belongs to "B".
    hover(DropZone{DropZone::MelodyTrack{"B"}});
    auto look = shown();
    EXPECT_EQ(look.dropBorder, 0);
    // The flag flips at once, while the highlight is animated and has to be waited for.
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(look.tabs[i].dropTarget, i == 1) << i;
    EXPECT_TRUE(QTest::qWaitFor([&] { return shownTabs[1]->dropHighlight() == 1; }));
    EXPECT_EQ(shownTabs[0]->dropHighlight(), 0);
    EXPECT_EQ(shownTabs[2]->dropHighlight(), 0);
    const QImage tabPicture = shownTabs[1]->grab().toImage();
    const QColor accent = DrumLook::accent(shownTabs[1]->palette());
    // The middle of the top row lies on the highlight's edge. It equals the accent exactly only at
    // full strength, hence the wait before the grab.
    EXPECT_EQ(tabPicture.pixelColor(tabPicture.width() / 2, 0), accent);

    // The drag moves from the tab to the panel as a whole: the border appears, and the tab's
    // highlight must fade out again.
    hover(DropZone{DropZone::Melody{}});
    look = shown();
    EXPECT_EQ(look.dropBorder, 2);
    for (const auto& tab : look.tabs) EXPECT_FALSE(tab.dropTarget);
    EXPECT_TRUE(QTest::qWaitFor([&] { return shownTabs[1]->dropHighlight() == 0; }));
    // The border's line lies 2 to 4 points inside the panel's edge.
    const QImage picture = panel->widget()->grab().toImage();
    // The middle column keeps clear of the border's corners.
    const int x = picture.width() / 2;
    std::vector<int> lit;
    for (int y = 0; y < 8; ++y)
        if (picture.pixelColor(x, y) == accent) lit.push_back(y);
    // A line from 2 to 4 covers pixel rows 2 and 3. Rows 0, 1 and 4 to 7 must not have the accent
    // colour, which checks inset and thickness together.
    EXPECT_EQ(lit, (std::vector<int>{2, 3}));

    hover(std::nullopt);
    EXPECT_EQ(shown().dropBorder, 0);
}

TEST_F(MelodyPanelTest, ALibraryFileDroppedOnATabSwapsThatTracksSound) {
    open({panelTrack("A", a, "a"), panelTrack("B", b, "b")});
    MelodyTrackTab* target = tabs()[1];
    // The events go to the window, where the drop handler listens, so the tab's centre is mapped
    // to window coordinates.
    const QPoint at = target->mapTo(window.get(), target->rect().center());
    // The events keep only a pointer to the data, so it has to outlive both of them.
    QMimeData data;
    // Uses the URL that the program's own drags carry for this sound, so the drop can be traced to
    // the library's c and isn't taken for an unknown file.
    data.setUrls({QUrl(QString::fromStdString(SampleDrag::urls(record(c)).front()))});
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    // The hover must name the tab's track and not the melody as a whole, or the drop wouldn't be
    // aimed at B.
    EXPECT_EQ(area<DropsCoordinator>(model()).dropHover(), (DropZone{DropZone::MelodyTrack{"B"}}));
    EXPECT_TRUE(shown().tabs[1].dropTarget);
    QDropEvent dropped(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &dropped);
    settle();
    // The track keeps its place and gets the new sound; its neighbour is checked to show that the
    // drop reached one track.
    EXPECT_EQ(melody().pattern().tracks[1].sampleID, c);
    EXPECT_EQ(melody().pattern().tracks[0].sampleID, a);
    EXPECT_EQ(undoNames().back(), "Swap Melody Sound");
    EXPECT_FALSE(shown().tabs[1].dropTarget);
}

TEST_F(MelodyPanelTest, CloseHidesThePanel) {
    open({panelTrack("A", a, "a")});
    child<QToolButton>("melodyClose", header("full"))->click();
    // Closing is checked in the model as well as in the widget, since the panel takes its state
    // from there.
    EXPECT_FALSE(melody().isOpen());
    EXPECT_FALSE(shown().shown);
    EXPECT_EQ(panel->widget()->height(), 0);
}

}  // namespace
}  // namespace velk
