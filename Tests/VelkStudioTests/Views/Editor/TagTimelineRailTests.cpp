// The tag rail on the offscreen platform over a 120-second field recording
// 600 points wide (5 points a second): loading, slots and badges, the
// popover and what closes it, clicks, menus, Delete, species and their
// symbols, and sideways scrolling.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QTest>
#include <QWheelEvent>
#include <QWidget>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "FieldRecordingViewFixture.hpp"
#include "VelkCore/Storage/Store/Areas/Tags/LibrarySoundTags.hpp"
#include "VelkStudio/Coordination/Species/SpeciesOccurrenceReader.hpp"
#include "VelkStudio/Coordination/Inspector/InspectorCoordinator.hpp"
#include "VelkStudio/Views/Editor/TagSlotPopover.hpp"
#include "VelkStudio/Views/Editor/TagTimelineRail.hpp"

namespace velk {
namespace {

// Species as the store will give them, and the minimum confidences asked.
class RailSpeciesReader final : public SpeciesOccurrenceReader {
public:
    // Returns the whole list whatever the sound or the threshold, so a test sees what was asked
    // for in `confidences` and not through missing entries.
    std::vector<SpeciesOccurrence> speciesOccurrences(std::int64_t, double minimumConfidence) override {
        confidences.push_back(minimumConfidence);
        return species;
    }
    // Knows one species, which leaves any other name without a kind and lets a test reach the
    // fallback symbol.
    std::optional<SpeciesKind> kind(std::string_view scientific) override {
        if (scientific == "Turdus merula") return SpeciesKind::bird;
        return std::nullopt;
    }
    std::vector<SpeciesOccurrence> species;
    std::vector<double> confidences;
};

// Puts the rail alone in a 600 × 40 window, so a time multiplied by 5 is its point while the whole
// recording shows. The helpers send events straight to the strip and then run library.queue,
// because the rail loads its tags through that queue.
class TagTimelineRailTest : public test::FieldRecordingViewFixture {
protected:
    void SetUp() override {
        FieldRecordingViewFixture::SetUp();
        makeFieldRecording(a, 120);
        selectSample(a);
        rail = &TagTimelineRail::make(*environment, library.queue, window.get());
        rail->widget()->setGeometry(0, 0, 600, 40);
        window->resize(600, 40);
        // Finishes the first load, so tests start from a settled rail and can count later loads
        // from there.
        library.queue.runPending();
    }

    QWidget* strip() { return rail->widget(); }
    std::vector<EditorTagValues::RailSlotPlace> places() { return rail->places(); }
    void clickAt(QPoint at) {
        QTest::mouseClick(strip(), Qt::LeftButton, {}, at);
        library.queue.runPending();
    }
    // The context menu at `at`, its action titles, and the first one run.
    std::vector<std::string> menuAt(QPoint at, bool run) {
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, strip()->mapToGlobal(at));
        QApplication::sendEvent(strip(), &event);
        std::vector<std::string> titles;
        // Looks for the menu among the strip's children. None there means the point offered no
        // menu, and the empty list says so.
        QMenu* menu = strip()->findChild<QMenu*>();
        if (!menu) return titles;
        for (QAction* action : menu->actions()) titles.push_back(action->text().toStdString());
        // Runs after the titles are copied, since the action may change the tags the menu was
        // built for.
        if (run && !menu->actions().isEmpty()) menu->actions().front()->trigger();
        menu->close();
        // Deleted at once, or the next call's findChild could return this old menu.
        delete menu;
        library.queue.runPending();
        return titles;
    }
    // Needs no focus, as the event goes directly to the strip. A key event starts out accepted, so
    // false means the widgets it reached let it pass.
    bool pressKey(Qt::Key key) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(strip(), &event);
        library.queue.runPending();
        return event.isAccepted();
    }

    TagTimelineRail* rail = nullptr;
};

TEST_F(TagTimelineRailTest, NoTagsOrNoFieldRecordingMeansNoRail) {
    EXPECT_TRUE(rail->tags().empty());
    // An empty rail takes no height and is hidden as well, so it leaves no gap above or below its
    // neighbours.
    EXPECT_EQ(strip()->height(), 0);
    EXPECT_TRUE(strip()->isHidden());

    storeTag(30, 32);
    EXPECT_EQ(rail->tags().size(), 1u);
    EXPECT_EQ(strip()->height(), 40);
    EXPECT_FALSE(strip()->isHidden());

    // Tags stored on a short sound are never shown.
    test::runSQL(library.file(), "UPDATE samples SET duration = 10 WHERE id = " + std::to_string(b));
    store().soundTags().addSoundTag(b, "Birds", 1, 2);
    selectSample(b);
    EXPECT_TRUE(rail->tags().empty());
    EXPECT_EQ(strip()->height(), 0);
}

TEST_F(TagTimelineRailTest, TheNewestLoadReplacesOlderOnesAndTheRevisionReloads) {
    // The load made in SetUp is already counted, so the test compares with this number and not
    // with zero.
    const int loads = rail->loads();
    environment->fieldState.tagsChanged();
    environment->fieldState.tagsChanged();
    environment->fieldState.speciesChanged();
    library.queue.runPending();
    // Three changes arrived before the queue ran, and only the newest load counts.
    EXPECT_EQ(rail->loads(), loads + 1);
    store().soundTags().addSoundTag(a, "Wind", 40, 41);  // behind the rail's back
    library.queue.runPending();
    // The store has the tag, but the rail rereads only when told of a change, so it still shows
    // its earlier, empty result.
    EXPECT_TRUE(rail->tags().empty());
    environment->fieldState.tagsChanged();
    library.queue.runPending();
    EXPECT_EQ(rail->tags().size(), 1u);
}

TEST_F(TagTimelineRailTest, CrowdedTagsShareASlotAndZoomingSplitsIt) {
    storeTag(30, 31);
    storeTag(32, 33, "Wind");  // 10 points on
    auto laid = places();
    ASSERT_EQ(laid.size(), 1u);
    ASSERT_EQ(laid[0].icons.size(), 2u);
    // Two icons stack in one slot: the second sits 18 points below the first, inside the 40-point
    // strip.
    EXPECT_EQ(laid[0].icons[0].y, 4);
    EXPECT_EQ(laid[0].icons[1].y, 22);
    EXPECT_EQ(laid[0].badge, std::nullopt);

    storeTag(33, 34, "Rain");
    laid = places();
    ASSERT_EQ(laid.size(), 1u);
    // With a third tag, 15 points from the first, the badge takes the second icon's place and
    // stands for both tags that are not drawn: "+2", not "+1".
    EXPECT_EQ(laid[0].icons.size(), 1u);
    ASSERT_TRUE(laid[0].badge);
    EXPECT_EQ(laid[0].badge->label, "+2");
    EXPECT_EQ(laid[0].badge->help, "2 more tags");

    // 600 points now cover 15 seconds, which puts the tags at points 200, 280 and 320.
    showFrom(25, 40);  // 40 points a second: 80 and 40 points apart
    EXPECT_EQ(places().size(), 3u);
}

TEST_F(TagTimelineRailTest, IconsAndBadgesAreButtonsNamedByTheirHelp) {
    storeTag(10, 11);
    storeTag(30, 31);
    storeTag(31, 32, "Wind");
    storeTag(32, 33, "Rain");
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(strip());
    ASSERT_TRUE(face);
    // An icon for the tag at 10 s, an icon for the slot at 30 s and that slot's badge. The tags
    // behind the badge have no button of their own.
    ASSERT_EQ(face->childCount(), 3);
    EXPECT_EQ(face->child(0)->text(QAccessible::Name), QString::fromUtf8("Birds, your tag, 0:10\u20130:11"));
    EXPECT_EQ(face->child(2)->text(QAccessible::Name), QStringLiteral("2 more tags"));
    EXPECT_EQ(face->child(2)->role(), QAccessible::Button);
}

TEST_F(TagTimelineRailTest, IconsStayInsideTheRailAtBothEnds) {
    storeTag(0, 1);
    storeTag(119.8, 120, "Wind");
    const auto laid = places();
    ASSERT_EQ(laid.size(), 2u);
    // The tag at 119.8 s falls on point 599. The icon is pushed back to 582, which leaves 18
    // points for it before the right edge at 600.
    EXPECT_EQ(laid[0].x, 0);
    EXPECT_EQ(laid[1].x, 582);
}

TEST_F(TagTimelineRailTest, TheBadgeOpensItsSlotsOtherTagsAndARowSelectsOne) {
    storeTag(30, 31);
    storeTag(32, 33, "Wind");
    storeTag(33, 34, "Rain");
    // Copied out, because places() returns a temporary list that is gone after this statement.
    const auto badge = *places()[0].badge;
    // 31 is in the lower half of the strip, where the badge sits. A y of 13 would hit the icon
    // above it.
    clickAt(QPoint(static_cast<int>(badge.x) + 12, 31));
    ASSERT_TRUE(rail->popover());
    EXPECT_EQ(rail->openSlot(), 0u);
    // A widget can have focus only in the active window, and the offscreen platform may not make
    // this one active, so either answer passes.
    EXPECT_TRUE(strip()->hasFocus() || !strip()->isActiveWindow());
    const auto rows = TagSlotPopover::rows(rail->popover());
    // The Birds tag is not listed, since it already has the slot's icon.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].name, "Wind");
    EXPECT_EQ(rows[1].name, "Rain");
    EXPECT_LE(rail->popover()->height(), TagSlotPopover::maximumHeight);
    EXPECT_EQ(rail->popover()->width(), TagSlotPopover::width);

    // Rows are found by object name in the order they were added, so index 1 is Rain.
    QWidget* row = rail->popover()->findChildren<QWidget*>(QStringLiteral("tagSlotRow")).at(1);
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(10, 10));
    library.queue.runPending();
    ASSERT_TRUE(editor().selectedTag());
    EXPECT_EQ(editor().selectedTag()->name, "Rain");
    // The popover goes away through Qt's own events, which running library.queue does not deliver.
    QApplication::processEvents();
    EXPECT_FALSE(rail->popover());
}

TEST_F(TagTimelineRailTest, AnOpenPopoverFollowsItsFirstTagAndClosesWhenNoSlotStartsWithIt) {
    storeTag(5, 6, "Water");
    storeTag(30, 31);
    storeTag(32, 33, "Wind");
    storeTag(33, 34, "Rain");
    const auto badge = *places()[1].badge;
    clickAt(QPoint(static_cast<int>(badge.x) + 12, 31));
    // Water at 5 s has slot 0, and the three crowded tags share slot 1.
    ASSERT_EQ(rail->openSlot(), 1u);

    // A tag before it moves the slot's index; the list still shows its tags.
    storeTag(1, 2, "Wind");
    ASSERT_TRUE(rail->popover());
    // The new tag at 1 s lies 20 points before Water, far enough for a slot of its own, so the
    // open slot moves from 1 to 2.
    EXPECT_EQ(rail->openSlot(), 2u);
    EXPECT_EQ(TagSlotPopover::rows(rail->popover()).at(0).name, "Wind");

    // Panned past its first tag, no slot starts with it any more.
    showFrom(31, 61);
    // The view now starts at 31 s, after the Birds tag at 30 s that the popover was opened for.
    QApplication::processEvents();
    EXPECT_FALSE(rail->popover());
    EXPECT_EQ(rail->openSlot(), std::nullopt);
    // The rail may go while a popover is open.
    showFrom(0, 120);
    // Back at the full length the crowded slot is the third again, after the tags at 1 s and 5 s.
    clickAt(QPoint(static_cast<int>(places()[2].badge->x) + 12, 31));
    ASSERT_TRUE(rail->popover());
    // Has to stay last, as `rail` must not be used once its window is gone.
    window.reset();
}

TEST_F(TagTimelineRailTest, AClickSelectsAndTheMenusRemoveOrDismiss) {
    const std::int64_t mine = storeTag(30, 31);
    detect(0, "Birds", 65, 72);
    const auto laid = places();
    ASSERT_EQ(laid.size(), 2u);
    EXPECT_EQ(laid[1].icons[0].help, "Birds, detected, 1:05\u20131:12");
    EXPECT_EQ(laid[0].icons[0].help, "Birds, your tag, 0:30\u20130:31");

    // Nine points in from the icon's left edge and nine below its top at 4, the middle of an
    // 18-point icon.
    clickAt(QPoint(laid[0].icons[0].x + 9, 13));
    ASSERT_TRUE(editor().selectedTag());
    // A tag of the user's own is selected in both places: as the rail's tag and, by the same id,
    // as the stored one.
    EXPECT_EQ(editor().selectedTag()->tagID, mine);
    EXPECT_EQ(editor().selectedSoundTagID(), mine);
    EXPECT_TRUE(places()[0].icons[0].selected);

    const QPoint detected(static_cast<int>(laid[1].icons[0].x) + 9, 13);
    EXPECT_EQ(menuAt(detected, true), std::vector<std::string>{"Dismiss This Timestamp"});
    EXPECT_EQ(undoNames().back(), "Dismiss Timestamp");
    EXPECT_EQ(rail->tags().size(), 1u);

    // The places read before the dismissal still hold here, because removing the later tag does
    // not move the one at 30 s.
    EXPECT_EQ(menuAt(QPoint(laid[0].icons[0].x + 9, 13), true), std::vector<std::string>{"Remove Tag"});
    EXPECT_EQ(undoNames().back(), "Remove Tag");
    EXPECT_TRUE(store().soundTags().soundTags(a).empty());
}

TEST_F(TagTimelineRailTest, DeleteWhileFocusedDismissesTheSelectedTagAndIsAlwaysTaken) {
    detect(0, "Wind", 65, 72);
    const auto steps = undoNames().size();
    // The key is taken even without a selection, so it does not travel on to a parent that might
    // act on it.
    EXPECT_TRUE(pressKey(Qt::Key_Delete));  // nothing selected
    EXPECT_EQ(undoNames().size(), steps);
    EXPECT_EQ(rail->tags().size(), 1u);

    editor().setSelectedTag(rail->tags()[0]);
    EXPECT_TRUE(pressKey(Qt::Key_Backspace));
    EXPECT_EQ(undoNames().back(), "Dismiss Timestamp");
    EXPECT_TRUE(rail->tags().empty());
    // Dismissing the selected tag also clears the selection, which would otherwise name a tag the
    // rail no longer has.
    EXPECT_EQ(editor().selectedTag(), std::nullopt);
    EXPECT_FALSE(pressKey(Qt::Key_A));
}

TEST_F(TagTimelineRailTest, SpeciesAreReadAtHighConfidenceAndShownWithTheirKindsSymbol) {
    auto reader = std::make_unique<RailSpeciesReader>();
    // Kept because the pointer is moved away below. The reference stays good as long as the
    // coordinator holds the reader.
    RailSpeciesReader& species = *reader;
    species.species = {{"Turdus merula", "Eurasian Blackbird", {0, 0, "Turdus merula", "Eurasian Blackbird", 0.93f}, {{12, 15}}, 3},
                       {"Unlisted unlisted", "", {0, 0, "Unlisted unlisted", "", 0.85f}, {{60, 61}}, 1}};
    area<InspectorCoordinator>(model()).setSpeciesOccurrences(std::move(reader));
    detect(0, "Birds", 65, 72);  // yields to the species
    storeTag(90, 91);            // the user's Birds tag stays
    // Checked first, since the loop below would pass without testing anything if no read had
    // happened.
    ASSERT_FALSE(species.confidences.empty());
    for (double confidence : species.confidences) EXPECT_EQ(confidence, 0.8);
    const auto& tags = rail->tags();
    // Two species and the tag at 90 s, in order of time. The detected Birds at 65 s is left out
    // although no species covers that moment.
    ASSERT_EQ(tags.size(), 3u);
    EXPECT_EQ(rail->symbolOf(tags[0]), "bird");
    // The common name is empty, so the scientific one is shown.
    EXPECT_EQ(tags[1].displayName(), "Unlisted unlisted");
    // The reader gives no kind for this species, so the general symbol is used.
    EXPECT_EQ(rail->symbolOf(tags[1]), "waveform");
    EXPECT_EQ(tags[2].kind, EditorTagKind::manualSound);
}

TEST_F(TagTimelineRailTest, ASidewaysScrollPansAsOverTheWaveform) {
    storeTag(30, 31);
    showFrom(20, 50);
    showWindow();
    // Only the pixel delta is set and the angle delta is empty, so the distance has to come from
    // the pixels.
    QWheelEvent wheel(QPointF(300, 20), strip()->mapToGlobal(QPointF(300, 20)), QPoint(60, 0), QPoint(),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(strip(), &wheel);
    // 60 points of 600 move the 30-second view 3 seconds towards the start.
    EXPECT_NEAR(editor().viewport().visible.lowerBound, 17, 1e-9);
    // Both bounds move by the same 3 seconds, so the view keeps its length of 30.
    EXPECT_NEAR(editor().viewport().visible.upperBound, 47, 1e-9);
}

}  // namespace
}  // namespace velk
