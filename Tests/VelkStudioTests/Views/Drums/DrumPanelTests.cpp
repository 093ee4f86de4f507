// The drum panel on the offscreen platform over a model of three sounds:
// closed and empty states, the header's enabling, titles, the insertion
// line, following the sequencer, closing, the rows' sounds and buttons, the
// volume gesture, the drop highlight, the playing step, the cells' clicks,
// wheel and accessibility, the scroller, the length field and the toggles.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>
#include <QWidget>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../BottomPanelFixture.hpp"
#include "VelkCore/Features/Music/Drums/DrumPattern.hpp"
#include "VelkCore/State/Library/SelectionState.hpp"
#include "VelkCore/State/Music/DrumState.hpp"
#include "VelkCore/Support/State/Preferences.hpp"
#include "VelkStudio/Coordination/AppEnvironment.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/Core/PlaybackStore.hpp"
#include "VelkStudio/Coordination/Drops/DropsCoordinator.hpp"
#include "VelkStudio/Coordination/Drums/DrumsCoordinator.hpp"
#include "VelkStudio/Coordination/Focus/FocusCoordinator.hpp"
#include "VelkStudio/Coordination/StandIns/RecordingPlaybackServices.hpp"
#include "VelkStudio/Views/Drums/DrumLengthControl.hpp"
#include "VelkStudio/Views/Drums/DrumPanel.hpp"
#include "VelkStudio/Views/Drums/DrumStepGrid.hpp"
#include "VelkStudio/Views/Drums/DrumTrackRow.hpp"
#include "VelkStudio/Views/Drums/MixToggle.hpp"

namespace velk {
namespace {

using Item = std::pair<std::string, bool>;

// Tests the drum panel from pattern to pixels, then its length field and its mix toggle on their
// own. Panel tests put a pattern in place through open(), act through the coordinator, the
// playback store, a drag or real widget events, and compare the result with shown(), the panel's
// description of itself. Geometry, painting and focus on single widgets go through rows(), which
// finds the row widgets in screen order. Steps are counted from zero with 16 to a bar, so
// makeTrack() gives a two-bar track 32 empty steps.
DrumTrack makeTrack(std::string id, std::int64_t sample, std::string label, std::int64_t bars = 1) {
    DrumTrack track;
    track.id = std::move(id);
    track.sampleID = sample;
    track.label = std::move(label);
    track.setHits(DrumTrack::Hits(static_cast<std::size_t>(bars * 16), false));
    return track;
}

// A panel 1114 points wide: its grids are 700 points, bars 712.
class DrumPanelTest : public test::BottomPanelFixture<DrumPanel> {
protected:
    // The base fixture must be set up first, as showPanel() works on what it makes. The fixed
    // width is what makes the pixel figures in these tests hold.
    void SetUp() override {
        BottomPanelFixture::SetUp();
        showPanel(1114);
        settle();
    }

    DrumState& drums() { return environment->drums; }
    DrumsCoordinator& edits() { return area<DrumsCoordinator>(model()); }
    // Opens the drum machine before applying the pattern. The bars given here should match those
    // given to makeTrack(), since the track's steps are sized separately.
    void open(std::vector<DrumTrack> tracks, std::int64_t bars = 1) {
        edits().openDrums();
        edits().applyDrumPattern(DrumPattern(std::move(tracks), 0, bars));
        settle();
    }
    // findChildren() returns widgets in the order of the object tree, which need not be the order
    // on screen, so the rows are sorted by their y. Hidden rows are left out. The y values are
    // comparable only between rows with the same parent.
    std::vector<DrumTrackRow*> rows() {
        std::vector<DrumTrackRow*> found;
        for (QWidget* each : panel->widget()->findChildren<QWidget*>(QStringLiteral("drumTrackRow")))
            if (auto* row = dynamic_cast<DrumTrackRow*>(each); row && row->isVisible()) found.push_back(row);
        std::sort(found.begin(), found.end(), [](QWidget* l, QWidget* r) { return l->y() < r->y(); });
        return found;
    }
    // Keeps only title and enabled state, so a whole row of buttons can be compared in one go.
    static std::vector<Item> items(const std::vector<DrumPanelShown::Item>& shown) {
        std::vector<Item> out;
        for (const auto& each : shown) out.emplace_back(each.title, each.enabled);
        return out;
    }
};

TEST_F(DrumPanelTest, ClosedShowsNothingAndAnEmptyPatternInvitesSounds) {
    EXPECT_FALSE(shown().shown);
    // A closed panel takes no height, whereas an open one with no tracks still shows its header
    // and a hint.
    EXPECT_EQ(panel->widget()->height(), 0);

    open({});
    const auto empty = shown();
    EXPECT_TRUE(empty.shown);
    EXPECT_EQ(items(empty.header), (std::vector<Item>{{"Play", false},
                                                      {"Add Selected", false},
                                                      {"Open MIDI…", true},
                                                      {"Clear Steps", false},
                                                      {"Close Drum Machine", true}}));
    EXPECT_EQ(empty.empty, "Add sounds to start a pattern.");
    EXPECT_EQ(empty.unit, "bar");
    EXPECT_EQ(empty.scroller, std::nullopt);
    EXPECT_TRUE(empty.rows.empty());
    EXPECT_GE(panel->widget()->findChild<QWidget*>(QStringLiteral("drumEmpty"))->height(), 60);

    // Selecting a sample is what enables "Add Selected", the header's second item, even with no
    // track in the pattern.
    area<FocusCoordinator>(model()).select(a, false, false, false);
    EXPECT_TRUE(shown().header[1].enabled);
}

TEST_F(DrumPanelTest, HeaderFollowsTracksStepsAndLength) {
    area<FocusCoordinator>(model()).select(a, false, false, false);
    // Two tracks share the label "Kick". Numbers are counted among equal labels, not rows, so the
    // third row is "Kick #2" and the lone "Snare" would need none.
    open({makeTrack("K1", a, "Kick", 2), makeTrack("S", b, "Snare", 2), makeTrack("K2", c, "Kick", 2)}, 2);
    auto quiet = shown();
    EXPECT_EQ(items(quiet.header), (std::vector<Item>{{"Play", true},
                                                      {"Add Selected", true},
                                                      {"Open MIDI…", true},
                                                      {"Clear Steps", false},
                                                      {"Close Drum Machine", true}}));
    EXPECT_EQ(quiet.unit, "bars");
    EXPECT_EQ(quiet.empty, std::nullopt);
    ASSERT_EQ(quiet.rows.size(), 3u);
    EXPECT_EQ(quiet.rows[0].title, "Kick #1");
    EXPECT_EQ(quiet.rows[2].title, "Kick #2");

    // One set step is enough to enable "Clear Steps", the fourth item.
    edits().toggleDrumStep("S", 4);
    EXPECT_TRUE(shown().header[3].enabled);

    // With eight tracks "Add Selected" is disabled although a sample is still selected, so here it
    // is the number of tracks that decides.
    std::vector<DrumTrack> eight;
    for (int i = 0; i < 8; ++i) eight.push_back(makeTrack("T" + std::to_string(i), a, "Kick"));
    edits().applyDrumPattern(DrumPattern(eight, 0, 1));
    EXPECT_FALSE(shown().header[1].enabled);
}

TEST_F(DrumPanelTest, TheInsertionLineFollowsTheDrag) {
    open({});
    hover(DropZone{DropZone::DrumInsert{0}});
    EXPECT_EQ(shown().insertionLine, 0);
    open({makeTrack("A", a, "Kick"), makeTrack("B", b, "Snare")});
    // Two tracks have three places for a new one: above the first, between them and below the
    // last. Position 3 lies past the end and shows no line.
    for (const int at : {0, 1, 2}) {
        hover(DropZone{DropZone::DrumInsert{at}});
        EXPECT_EQ(shown().insertionLine, at);
    }
    hover(DropZone{DropZone::DrumInsert{3}});
    EXPECT_EQ(shown().insertionLine, std::nullopt);

    // Drawn in the accent colour at row 1's top edge (its 8-point frame moved 3 points up), and nowhere else.
    hover(DropZone{DropZone::DrumInsert{1}});
    const auto shownRows = rows();
    // Checked before indexing, as the second row's position anchors all the pixel checks.
    ASSERT_EQ(shownRows.size(), 2u);
    const QImage picture = panel->widget()->grab().toImage();
    const QColor accent = panel->widget()->palette().color(QPalette::Highlight);
    // A single column is scanned, 60 points into the row. Widget points and image rows agree as
    // long as the device pixel ratio is 1.
    const int x = shownRows[1]->mapTo(panel->widget(), QPoint(60, 0)).x();
    const int top = shownRows[1]->mapTo(panel->widget(), QPoint(0, 0)).y();
    std::vector<int> lit;
    for (int y = 0; y < picture.height(); ++y)
        if (picture.pixelColor(x, y) == accent) lit.push_back(y);
    // front() and back() need at least one match. Those two bound all the others, because the scan
    // runs from top to bottom.
    ASSERT_FALSE(lit.empty());
    EXPECT_GE(lit.front(), top - 3);
    EXPECT_LE(lit.back(), top + 5);
}

TEST_F(DrumPanelTest, TheScrollFollowsTheSequencerAndTheShownBar) {
    open({makeTrack("A", a, "Kick", 4)}, 4);
    auto& playback = environment->playbackStore;
    // Starts between two bars, so that the jump to 0 when playback starts is visible.
    panel->setScroll(1.5);
    playback.setTransport(SequencerTransport::playing(std::nullopt, std::nullopt));
    settle();
    EXPECT_EQ(panel->scroll(), 0);
    // Step 17 belongs to bar 17 / 16 = 1, and step 15, below, to bar 0.
    playback.drumStepped(17);
    settle();
    EXPECT_EQ(drums().bar(), 1);
    playback.drumStepped(15);
    settle();
    EXPECT_EQ(drums().bar(), 0);

    // Bar 0 in view: showing bar 3 brings it to the left edge (the largest is 3).
    playback.setTransport(SequencerTransport::stopped());
    drums().showBar(3);
    settle();
    EXPECT_DOUBLE_EQ(panel->scroll(), 3);
    // Asking again for a bar already in view must not move the scroll.
    drums().showBar(3);
    settle();
    EXPECT_DOUBLE_EQ(panel->scroll(), 3);

    // Shortening: the shown bar comes into range and the scroll drops to the new largest.
    edits().setDrumBars(2);
    settle();
    // Bar 3 no longer exists in a two-bar pattern, so the last one, bar 1, is shown. With one bar
    // fitting the view, the largest scroll is 2 - 1 = 1.
    EXPECT_EQ(drums().bar(), 1);
    EXPECT_DOUBLE_EQ(panel->scroll(), 1);
    ASSERT_TRUE(shown().scroller);
    EXPECT_DOUBLE_EQ(shown().scroller->maximum, 1);
}

TEST_F(DrumPanelTest, CloseStopsTheEngineAndKeepsThePanelClosed) {
    open({makeTrack("A", a, "Kick")});
    // Takes the last tool button in the header; the name check below makes sure it really is the
    // close button before it is clicked.
    auto* close = panel->widget()->findChild<QWidget*>(QStringLiteral("drumHeader"))->findChildren<QToolButton*>().back();
    ASSERT_EQ(close->accessibleName().toStdString(), "Close Drum Machine");
    close->click();
    settle();
    EXPECT_FALSE(drums().isOpen());
    // Closing is also written to the preferences, not just to the state in memory.
    EXPECT_EQ(area<Preferences>(model()).boolValue(DrumState::openKey), false);
    // A cast to a reference throws if the engine is of another type, so a wrong setup cannot pass
    // unnoticed.
    auto& engine = dynamic_cast<RecordingDrumMachine&>(edits().drumMachine());
    ASSERT_FALSE(engine.calls.empty());
    EXPECT_EQ(engine.calls.back(), "stop");
    EXPECT_FALSE(shown().shown);
    EXPECT_EQ(panel->widget()->height(), 0);
}

TEST_F(DrumPanelTest, RowsShowTheirSoundsButtonsAndMenu) {
    // The four tracks cover a track with no sound, one whose sample is not in the library, one
    // with several alternatives, and one whose sound was replaced.
    DrumTrack unassigned = makeTrack("U", DrumTrack::unassignedSampleID, "Snare");
    DrumTrack missing = makeTrack("M", 999'999, "Tom");
    DrumTrack kit = makeTrack("K", a, "Kick");
    kit.alternatives = {a, b, c};
    kit.locked = true;
    DrumTrack replaced = makeTrack("H", b, "Hat");
    replaced.history = {c};
    // Its only alternative is the sample it already plays, so there is nothing to step to and the
    // arrows stay hidden.
    replaced.alternatives = {b};
    open({unassigned, missing, kit, replaced});
    const auto look = shown();
    ASSERT_EQ(look.rows.size(), 4u);
    // What each row should look like. arrows depends on having other kit sounds, dice on having a
    // sample that exists, previous on a non-empty history, and lock holds the title for the
    // opposite of the current state.
    struct Case {
        std::string sound;
        bool missing, arrows, dice, previous;
        std::string lock;
    };
    const Case cases[] = {
        {"No sound yet", true, false, false, false, "Lock Sound"},
        {"Missing sample", true, false, false, false, "Lock Sound"},
        {"a", false, true, true, false, "Unlock Sound"},
        {"b", false, false, true, true, "Lock Sound"},
    };
    // The buttons are read by position: 0 tries a similar sound, 1 goes back to the previous one,
    // 2 locks, and 3, checked further down, uses the selected sample.
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const auto& row = look.rows[i];
        EXPECT_EQ(row.sound, cases[i].sound);
        EXPECT_EQ(row.missing, cases[i].missing);
        EXPECT_EQ(row.arrows, cases[i].arrows);
        ASSERT_EQ(row.buttons.size(), 4u);
        EXPECT_EQ(row.buttons[0].enabled, cases[i].dice);
        EXPECT_EQ(row.buttons[1].enabled, cases[i].previous);
        EXPECT_EQ(row.buttons[2].title, cases[i].lock);
    }
    const auto shownRows = rows();
    ASSERT_EQ(shownRows.size(), 4u);
    // Without an assigned sound the button is disabled and its tooltip says how to get one. A
    // missing sample keeps the button enabled.
    auto* sound = shownRows[0]->findChild<QPushButton*>(QStringLiteral("drumSound"));
    EXPECT_FALSE(sound->isEnabled());
    EXPECT_EQ(sound->toolTip().toStdString(), "Drop a sample here, or use the selected sample, to hear this track.");
    EXPECT_TRUE(shownRows[1]->findChild<QPushButton*>(QStringLiteral("drumSound"))->isEnabled());
    // Hidden arrows keep their place: the sound buttons line up in every row.
    const auto diceX = [&](DrumTrackRow* row) {
        // Finds the button by its accessible name and gives its x within the row, or -1 if there
        // is none.
        for (QToolButton* button : row->findChildren<QToolButton*>())
            if (button->accessibleName() == QStringLiteral("Try a Similar Sound"))
                return button->mapTo(row, QPoint(0, 0)).x();
        return -1;
    };
    EXPECT_EQ(diceX(shownRows[0]), diceX(shownRows[2]));
    // Two missing buttons would both give -1 and compare equal, so the position itself is checked
    // too.
    EXPECT_GE(diceX(shownRows[0]), 0);
    // With three alternatives the arrows step through the kit's sounds.
    const auto press = [&](const char* name) {
        // Clicks through the widget and settles, so the pattern can be read straight after. The
        // row pointers taken earlier are used again, which relies on the panel keeping its rows
        // when a sound changes.
        for (QToolButton* button : shownRows[2]->findChildren<QToolButton*>())
            if (button->accessibleName() == QLatin1String(name)) button->click();
        settle();
    };
    // The alternatives are a, b and c and the track plays a: next gives b, and previous returns to
    // a.
    press("Next Kit Sound");
    EXPECT_EQ(drums().pattern().tracks[2].sampleID, b);
    press("Previous Kit Sound");
    EXPECT_EQ(drums().pattern().tracks[2].sampleID, a);

    // The kit's own sample selected: nothing to offer; another: offered.
    area<FocusCoordinator>(model()).select(a, false, false, false);
    settle();
    EXPECT_TRUE(shownRows[2]->menuTitles().empty());
    EXPECT_FALSE(shown().rows[2].buttons[3].enabled);
    // This row plays b while a is selected, so the replacement is offered both in the menu and on
    // the button.
    EXPECT_EQ(shownRows[3]->menuTitles(), (std::vector<std::string>{"Use Selected Sample Here"}));
    EXPECT_TRUE(shown().rows[3].buttons[3].enabled);
}

// Real sample names are longer than a track's sound button: the line under
// the title was cut mid-letter ("ColomboAcousticDrun"); it ends in an
// ellipsis inside the button and carries the whole name.
TEST_F(DrumPanelTest, ALongSoundNameEndsInAnEllipsisInsideItsButton) {
    const std::string name = "ColomboAcousticDrumkit_hihat-open-4";
    // The record is renamed before the pattern opens, so the row is built with the long name.
    area<LibraryDataCoordinator>(model()).mutate(a, [&](SampleRecord& record) { record.name = name; });
    open({makeTrack("H", a, "Hi-hat Open Long Title Here"), makeTrack("K", b, "Kick")});
    const auto found = rows();
    ASSERT_EQ(found.size(), 2u);
    auto* button = found[0]->findChild<QPushButton*>(QStringLiteral("drumSound"));
    ASSERT_NE(button, nullptr);
    int ellipses = 0;
    for (QLabel* label : button->findChildren<QLabel*>()) {
        // Labels without text have nothing to fit and are skipped.
        if (label->text().isEmpty()) continue;
        // The label's left edge plus the measured width of its text must stay within the button;
        // the label's own width would not reveal text that is cut off.
        EXPECT_LE(label->x() + label->fontMetrics().horizontalAdvance(label->text()), button->width())
            << label->text().toStdString();
        if (label->text().endsWith(QChar(0x2026))) {
            ++ellipses;
            EXPECT_FALSE(label->toolTip().isEmpty());
        }
    }
    EXPECT_EQ(ellipses, 2) << "the title and the sound's name";
    // Assistive tools get the whole name even though the label shows a shortened one.
    EXPECT_EQ(button->accessibleDescription().toStdString(), name);
    for (QLabel* label : found[1]->findChild<QPushButton*>(QStringLiteral("drumSound"))->findChildren<QLabel*>())
        EXPECT_FALSE(label->text().endsWith(QChar(0x2026))) << "a short name stays whole";
}

TEST_F(DrumPanelTest, AVolumeDragIsOneUndoableEdit) {
    open({makeTrack("A", a, "Kick")});
    auto* slider = rows().front()->findChild<QSlider*>(QStringLiteral("drumVolume"));
    // The slider counts in thousandths of the volume: a new track stands at 900, and 200 is stored
    // as 0.2.
    EXPECT_EQ(slider->value(), 900);
    // The count is taken first, so the check is about what this drag adds to the undo list.
    const auto before = undoNames().size();
    // Pressing and releasing the slider mark the start and end of the drag. The four values
    // between them must become a single undo entry that keeps the last one.
    slider->setSliderDown(true);
    for (const int value : {800, 600, 400, 200}) slider->setValue(value);
    slider->setSliderDown(false);
    settle();
    EXPECT_FLOAT_EQ(drums().pattern().tracks[0].volume, 0.2f);
    const auto names = undoNames();
    ASSERT_EQ(names.size(), before + 1);
    EXPECT_EQ(names.back(), "Change Track Volume");
}

TEST_F(DrumPanelTest, TheDropHighlightFollowsTheHoveredRow) {
    open({makeTrack("A", a, "Kick"), makeTrack("B", b, "Snare")});
    const auto shownRows = rows();
    hover(DropZone{DropZone::DrumTrack{"A"}});
    EXPECT_TRUE(shown().rows[0].dropTarget);
    // The described state changes at once, but the painted highlight takes time to reach 1, so it
    // is polled with a timeout.
    EXPECT_TRUE(QTest::qWaitFor([&] { return shownRows[0]->highlight() == 1; }));
    hover(DropZone{DropZone::DrumTrack{"B"}});
    // Both rows are awaited together, as one fades in while the other fades out.
    EXPECT_TRUE(QTest::qWaitFor([&] { return shownRows[1]->highlight() == 1 && shownRows[0]->highlight() == 0; }));
    const auto look = shown();
    EXPECT_FALSE(look.rows[0].dropTarget);
    EXPECT_TRUE(look.rows[1].dropTarget);
    // The border and the fill are painted in the accent colour.
    const QImage picture = shownRows[1]->grab().toImage();
    QColor edge = picture.pixelColor(picture.width() / 2, 0);
    EXPECT_GT(edge.alpha(), 0);
}

TEST_F(DrumPanelTest, ThePlayingStepIsOutlinedInEveryRow) {
    // One track has a hit on step 0 and the other has none, so the playing mark can be told from a
    // hit.
    DrumTrack kick = makeTrack("A", a, "Kick");
    DrumTrack::Hits hits(16, false);
    hits[0] = true;
    kick.setHits(hits);
    open({kick, makeTrack("B", b, "Snare")});
    environment->playbackStore.setTransport(SequencerTransport::playing(5, std::nullopt));
    auto look = shown();
    // One character per step: x is a hit, a dot is empty and * is the playing step. Step 5 is the
    // sixth character in both rows, whether or not the track has hits.
    EXPECT_EQ(look.rows[0].steps, "x....*..........");
    EXPECT_EQ(look.rows[1].steps, ".....*..........");
    environment->playbackStore.setTransport(SequencerTransport::stopped());
    look = shown();
    EXPECT_EQ(look.rows[0].steps, "x...............");
}

TEST_F(DrumPanelTest, CellsToggleByClickAndByAccessibility) {
    open({makeTrack("A", a, "Kick", 4)}, 4);
    DrumStepGrid* grid = rows().front()->grid();
    // The click position below is calculated from the geometry, which depends on this width.
    ASSERT_EQ(grid->width(), 700);
    const auto geometry = grid->geometry();
    // x(6) is an optional and holds a value because step 6 is in view at scroll 0. The 5 extra
    // points move the click from the cell's edge to its inside.
    QTest::mouseClick(grid, Qt::LeftButton, {}, QPoint(static_cast<int>(*geometry.x(6)) + 5, 11));
    settle();
    EXPECT_TRUE(drums().pattern().tracks[0].hits()[6]);

    // Brings the second bar into view, which changes the step each accessible child stands for.
    panel->setScroll(1);
    settle();
    QAccessibleInterface* cells = QAccessible::queryAccessibleInterface(grid);
    ASSERT_NE(cells, nullptr);
    // Only the 16 cells in view are children, not all 64 of the pattern.
    ASSERT_EQ(cells->childCount(), 16);
    // Child 5 with one bar scrolled away is step 16 + 5 = 21. The spoken name counts from one,
    // hence "bar 2, step 6".
    QAccessibleInterface* cell = cells->child(5);
    EXPECT_EQ(cell->text(QAccessible::Name).toStdString(), "Kick, bar 2, step 6");
    EXPECT_EQ(cell->text(QAccessible::Value).toStdString(), "Off");
    cell->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    settle();
    EXPECT_TRUE(drums().pattern().tracks[0].hits()[21]);
    // The child is fetched again, so its value comes from the state after the press.
    EXPECT_EQ(cells->child(5)->text(QAccessible::Value).toStdString(), "On");
}

TEST_F(DrumPanelTest, SidewaysWheelsAndTheScrollerMoveTheSharedScroll) {
    open({makeTrack("A", a, "Kick", 4), makeTrack("B", b, "Snare", 4)}, 4);
    const auto shownRows = rows();
    DrumStepGrid* grid = shownRows[1]->grid();
    // Sends a wheel event with pixel distances straight to the second row's grid, so no real
    // pointer is involved.
    const auto wheel = [&](QPoint pixels, Qt::KeyboardModifiers modifiers = {}) {
        const QPoint at(100, 11);
        QWheelEvent event(QPointF(at), QPointF(grid->mapToGlobal(at)), pixels, QPoint(), Qt::NoButton, modifiers,
                          Qt::NoScrollPhase, false);
        return QApplication::sendEvent(grid, &event);
    };
    wheel({-30, 0});
    // The scroll is measured in bars and a bar is 712 points wide, so 30 points to the side move
    // it by 30 / 712.
    EXPECT_DOUBLE_EQ(panel->scroll(), 30.0 / 712);
    // A plain vertical wheel leaves the scroll unchanged; with Shift held the same movement counts
    // as sideways and adds another 30 points.
    wheel({0, -30});
    EXPECT_DOUBLE_EQ(panel->scroll(), 30.0 / 712);
    wheel({0, -30}, Qt::ShiftModifier);
    EXPECT_DOUBLE_EQ(panel->scroll(), 60.0 / 712);
    // Every grid draws the same bars.
    EXPECT_DOUBLE_EQ(shownRows[0]->grid()->geometry().scroll, grid->geometry().scroll);

    auto look = shown();
    ASSERT_TRUE(look.scroller);
    EXPECT_DOUBLE_EQ(look.scroller->maximum, 3);
    auto* bar = panel->widget()->findChild<QScrollBar*>(QStringLiteral("drumScroller"));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->accessibleName().toStdString(), "Scroll drum bars");
    panel->setScroll(1);
    // A single step is a quarter of a bar: 1 becomes 1.25, and two steps back give 0.75.
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_DOUBLE_EQ(panel->scroll(), 1.25);
    bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
    bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_DOUBLE_EQ(panel->scroll(), 0.75);
    // A page is the visible width, 700 of a bar's 712 points, so slightly less than one bar.
    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_DOUBLE_EQ(panel->scroll(), 0.75 + 700.0 / 712);
    // Five more pages would pass the end, so the scroll stops at 3, which is four bars less the
    // one in view. Paging back stops at 0 in the same way.
    for (int i = 0; i < 5; ++i) bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_DOUBLE_EQ(panel->scroll(), 3);
    for (int i = 0; i < 5; ++i) bar->triggerAction(QAbstractSlider::SliderPageStepSub);
    EXPECT_DOUBLE_EQ(panel->scroll(), 0);

    // A pattern that fits: no scroller, and wheels leave the scroll at 0.
    edits().setDrumBars(1);
    look = shown();
    EXPECT_EQ(look.scroller, std::nullopt);
    wheel({-30, 0});
    EXPECT_DOUBLE_EQ(panel->scroll(), 0);
}

// The length field alone, bound to a recorded length.
class DrumLengthControlTest : public testing::Test {
protected:
    void SetUp() override {
        test::offscreenApplication();
        made = std::make_unique<DrumLengthControl>();
        // Plays the part of the owner: it records the commit and writes the length back, as the
        // field expects after a commit.
        field().onCommit = [this](std::int64_t bars) {
            commits.push_back(bars);
            field().setBars(bars);
        };
        // Setting the length from outside is not a commit, so the list is still empty when a test
        // starts.
        field().setBars(4);
        field().show();
        edit = field().findChild<QLineEdit*>();
        ASSERT_NE(edit, nullptr);
    }
    // The selected text is deleted before typing, so that an empty string really leaves an empty
    // field. The keys go to the control rather than its line edit.
    void type(const QString& text) {
        edit->selectAll();
        QTest::keyClick(&field(), Qt::Key_Backspace);
        QTest::keyClicks(&field(), text);
    }
    std::string text() const { return edit->text().toStdString(); }

    DrumLengthControl& field() { return *made; }
    // A pointer, because a QWidget must not be built before the application, which SetUp() creates
    // first. field() is valid only after that.
    std::unique_ptr<DrumLengthControl> made;  // made after the application
    QLineEdit* edit = nullptr;
    std::vector<std::int64_t> commits;
};

TEST_F(DrumLengthControlTest, ReturnCommitsClampedNumbersOnly) {
    struct Case {
        QString typed;
        std::vector<std::int64_t> commits;
        std::string shown;
    };
    // Whole numbers are brought into the range 1 to 100000, so -7 commits 1 and 250000 commits
    // 100000. Text that is not a whole number commits nothing and the field returns to 4. Spaces
    // around a number are ignored, and typing the current length is no commit either.
    const Case cases[] = {
        {"0", {1}, "1"},
        {"-7", {1}, "1"},
        {"250000", {100000}, "100000"},
        {"12ab", {}, "4"},
        {"1.5", {}, "4"},
        {"", {}, "4"},
        {" 16 ", {16}, "16"},
        {"4", {}, "4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        commits.clear();
        // Every case starts again from 4, since an earlier commit has changed the length.
        field().setBars(4);
        type(c.typed);
        QTest::keyClick(&field(), Qt::Key_Return);
        EXPECT_EQ(commits, c.commits);
        EXPECT_EQ(text(), c.shown);
    }
}

TEST_F(DrumLengthControlTest, TypingMovesOnlyTheArrowsAndArrowKeysCommit) {
    type("24");
    // The arrows already work from the typed number, although nothing has been committed yet.
    EXPECT_EQ(field().arrowsValue(), 24);
    EXPECT_TRUE(commits.empty());
    // A length changed elsewhere keeps the typed text.
    field().setBars(9);
    EXPECT_EQ(text(), "24");
    QTest::keyClick(&field(), Qt::Key_Return);
    // The typed 24 wins over the 9 set meanwhile, because the user's text was still pending.
    EXPECT_EQ(commits, (std::vector<std::int64_t>{24}));

    struct Case {
        std::int64_t bars;
        QString typed;
        Qt::Key key;
        std::vector<std::int64_t> commits;
    };
    // At either limit an arrow key commits nothing. Unreadable text steps from the current length,
    // so "abc" at 4 gives 5 on Up; a readable number steps from itself, so "10" gives 9 on Down
    // even though the length is 4.
    const Case cases[] = {
        {100000, "100000", Qt::Key_Up, {}},
        {1, "1", Qt::Key_Down, {}},
        {4, "abc", Qt::Key_Up, {5}},
        {4, "10", Qt::Key_Down, {9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        field().setBars(c.bars);
        // Cleared after the length is set, so only the typing and the arrow key are measured.
        commits.clear();
        type(c.typed);
        QTest::keyClick(&field(), c.key);
        EXPECT_EQ(commits, c.commits);
    }
}

TEST(MixToggleTest, FacesAndAccessibility) {
    test::offscreenApplication();
    MixToggle toggle;
    int pressed = 0;
    // show() gives the toggle both its look and the action for a click; the toggle holds no mute
    // state of its own.
    toggle.show(muteFace("Kick", true), [&] { ++pressed; });
    EXPECT_EQ(toggle.letterColor(), QColor(Qt::black));
    EXPECT_EQ(toggle.fillColor(), QColor(0xf0, 0x89, 0x1a));
    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(&toggle);
    ASSERT_NE(access, nullptr);
    EXPECT_EQ(access->text(QAccessible::Name).toStdString(), "Mute Kick");
    EXPECT_EQ(access->text(QAccessible::Value).toStdString(), "On");
    EXPECT_TRUE(access->state().selected);

    // The same accessible interface is read again afterwards, so it has to report the current face
    // rather than the one it was created with.
    toggle.show(muteFace("Kick", false), [&] { ++pressed; });
    EXPECT_NE(toggle.letterColor(), QColor(Qt::black));
    // Switched off, the fill is only a faint tint at about a fifth of full opacity, and the letter
    // is no longer black.
    EXPECT_NEAR(toggle.fillColor().alphaF(), 0.2, 0.01);
    EXPECT_EQ(access->text(QAccessible::Value).toStdString(), "Off");
    EXPECT_FALSE(access->state().selected);
    toggle.click();
    EXPECT_EQ(pressed, 1);
    EXPECT_FALSE(toggle.face().on);  // only the caller's next show changes it

    // An empty action is accepted as long as the toggle is only shown; solo differs from mute in
    // its fill and its letter.
    toggle.show(soloFace("Kick", true), {});
    EXPECT_EQ(toggle.fillColor(), QColor(0xff, 0xcc, 0x00));
    EXPECT_EQ(toggle.text().toStdString(), "S");
}

}  // namespace
}  // namespace velk
