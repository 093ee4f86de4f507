// The waveform's tag layer on the offscreen platform, driven with QTest over
// a 20-second field recording 400 points wide (20 points a second): drawing
// a tag, moving its edges, what a click on a region does under each tool and
// presentation, the accent band and the regions' help.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QTest>
#include <QWidget>

#include <vector>

#include "FieldRecordingViewFixture.hpp"
#include "VelkCore/Storage/Store/Areas/Tags/LibrarySoundTags.hpp"
#include "VelkStudio/Composition/Editor/EditorTagValues.hpp"
#include "VelkStudio/Views/Editor/WaveformCueView.hpp"

namespace velk {
namespace {

// Drives the waveform view's tag layer with mouse events and checks each gesture against the
// store, the undo names, the selection and the values the view would draw. SetUp lays a 20-second
// recording over 400 points, so a point divided by 20 is its time in seconds. The gesture helpers
// run library.queue after the release, because the results are read back only once the queued work
// is done. Tests that look at a gesture halfway send press, move and release themselves and run
// the queue afterwards.
class TagOverlayTest : public test::FieldRecordingViewFixture {
protected:
    void SetUp() override {
        FieldRecordingViewFixture::SetUp();
        makeFieldRecording(a, 20);
        selectSample(a);
        // Dropped here so that a test can count the requests its own gestures cause.
        player().requests.clear();
        view = &WaveformCueView::make(*environment, library.queue, window.get());
        // Does nothing, so a gesture that ends up as a drag out of the view has no effect of its
        // own.
        view->dragOut = [](const SampleRecord&) {};
        view->widget()->setGeometry(0, 0, 400, 150);
        window->resize(400, 150);
    }

    QWidget* cueArea() { return view->widget(); }
    // Presses at `from`, visits each point of `through` and releases at `to`, all at mid-height.
    // The release sends no move of its own, so callers repeat the end point as the last entry of
    // `through`.
    void dragAcross(int from, const std::vector<int>& through, int to) {
        QTest::mousePress(cueArea(), Qt::LeftButton, {}, QPoint(from, 75));
        for (int x : through) QTest::mouseMove(cueArea(), QPoint(x, 75));
        QTest::mouseRelease(cueArea(), Qt::LeftButton, {}, QPoint(to, 75));
        library.queue.runPending();
    }
    void clickAt(int x) {
        QTest::mouseClick(cueArea(), Qt::LeftButton, {}, QPoint(x, 75));
        library.queue.runPending();
    }
    std::vector<SoundTag> stored() { return store().soundTags().soundTags(a); }
    // Reads the store afresh on each call. A missing id records a failure without ending the test,
    // and the blank tag returned then makes the caller's comparisons fail too.
    SoundTag storedTag(std::int64_t id) {
        for (const SoundTag& tag : stored())
            if (tag.id == id) return tag;
        ADD_FAILURE() << "no tag " << id;
        return {0, 0, "", 0, 0};
    }

    WaveformCueView* view = nullptr;
};

TEST_F(TagOverlayTest, ADragDrawsANewTagInEitherDirectionAndAShortPressNone) {
    useTool(WaveformTool::tag);
    dragAcross(240, {238, 220, 200}, 200);  // 12 s back to 10 s
    const auto tags = stored();
    ASSERT_EQ(tags.size(), 1u);
    // The drag ran leftwards, yet start is the smaller time: 200 / 20 = 10 and 240 / 20 = 12.
    EXPECT_DOUBLE_EQ(tags[0].start, 10);
    EXPECT_DOUBLE_EQ(tags[0].end, 12);
    EXPECT_EQ(undoNames().back(), "Add Tag");
    EXPECT_EQ(editor().selectedSoundTagID(), tags[0].id);
    // Drawing the tag asks the player once, from the tag's start and not from where the press was.
    ASSERT_EQ(player().requests.size(), 1u);
    EXPECT_DOUBLE_EQ(player().requests[0].start, 10);
    EXPECT_EQ(editor().drawer().tagDrag, std::nullopt);

    // Counted before the short press, since a press that draws nothing must not leave an undo step
    // either.
    const auto steps = undoNames().size();
    dragAcross(300, {301}, 301);  // under 2 points: no drawing
    EXPECT_EQ(stored().size(), 1u);
    EXPECT_EQ(undoNames().size(), steps);
}

TEST_F(TagOverlayTest, WhileDrawingTheDraftFollowsThePointer) {
    useTool(WaveformTool::tag);
    QTest::mousePress(cueArea(), Qt::LeftButton, {}, QPoint(100, 75));
    QTest::mouseMove(cueArea(), QPoint(101, 75));
    EXPECT_EQ(editor().drawer().tagDrag, std::nullopt);  // not yet 2 points
    QTest::mouseMove(cueArea(), QPoint(160, 75));
    // A span is a start and a length, so 100 to 160 reads as {100, 60}.
    EXPECT_EQ(EditorTagValues::draft(view->tagFacts()), (PointSpan{100, 60}));
    QTest::mouseMove(cueArea(), QPoint(40, 75));
    // The pointer has crossed the press point at 100, which stays fixed as the other end: 40 plus
    // 60 is 100.
    EXPECT_EQ(EditorTagValues::draft(view->tagFacts()), (PointSpan{40, 60}));
    QTest::mouseRelease(cueArea(), Qt::LeftButton, {}, QPoint(40, 75));
    library.queue.runPending();
    EXPECT_EQ(EditorTagValues::draft(view->tagFacts()), std::nullopt);
    EXPECT_DOUBLE_EQ(stored().at(0).start, 2);
}

TEST_F(TagOverlayTest, EdgeHandlesMoveOneEdgeKeepingTheShortestLengthAndTheRecording) {
    // At 20 points a second this tag covers points 100 to 120, so the press at 120 lands on its
    // end.
    const std::int64_t short_ = storeTag(5, 6);
    editor().setSelectedSoundTagID(short_);
    useTool(WaveformTool::tag);
    dragAcross(120, {119, 100, 60}, 60);  // the end handle, past the start
    EXPECT_DOUBLE_EQ(storedTag(short_).start, 5);
    // The pointer stops at 60, which is 3 s and before the start at 5 s. The end is held 0.1 s
    // after the start, and the comparison is a near one because 5.1 has no exact binary form.
    EXPECT_NEAR(storedTag(short_).end, 5.1, 1e-9);
    EXPECT_EQ(undoNames().back(), "Move Tag");
    EXPECT_EQ(editor().selectedSoundTagID(), short_);

    const std::int64_t early = storeTag(0.05, 2);
    editor().setSelectedSoundTagID(early);
    // The view has to take in the new tag and the selection before the press, or there is no
    // handle to catch it.
    library.queue.runPending();
    // 0.05 s lies at point 1. The pointer ends at -30, which would be -1.5 s, so the start is held
    // at 0.
    dragAcross(1, {0, -20, -30}, -30);  // the start handle beyond the left edge
    EXPECT_DOUBLE_EQ(storedTag(early).start, 0);
    EXPECT_DOUBLE_EQ(storedTag(early).end, 2);
}

TEST_F(TagOverlayTest, DuringAResizeTheRegionAndItsHelpShowTheDraggedRange) {
    const std::int64_t id = storeTag(10, 12);
    editor().setSelectedSoundTagID(id);
    useTool(WaveformTool::tag);
    EXPECT_EQ(view->helpAt(220), "Birds from 0:10 to 0:12");
    // Point 240 is the tag's end at 12 s, where the handle's help wins over the region's.
    EXPECT_EQ(view->helpAt(240), "Drag to move where the tag ends");
    QTest::mousePress(cueArea(), Qt::LeftButton, {}, QPoint(240, 75));
    QTest::mouseMove(cueArea(), QPoint(241, 75));
    QTest::mouseMove(cueArea(), QPoint(300, 75));
    // Nothing is stored before the release, so this text comes from the drag: 300 / 20 = 15 s.
    EXPECT_EQ(view->helpAt(220), "Birds from 0:10 to 0:15");
    const auto regions = EditorTagValues::tagRegions(view->tagFacts());
    ASSERT_EQ(regions.size(), 1u);
    EXPECT_EQ(regions[0].frame, (PointSpan{200, 100}));
    QTest::mouseRelease(cueArea(), Qt::LeftButton, {}, QPoint(300, 75));
    library.queue.runPending();
    EXPECT_DOUBLE_EQ(storedTag(id).end, 15);
}

TEST_F(TagOverlayTest, RegionsAreButtonsNamedByTheirHelp) {
    storeTag(10, 12);
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(cueArea());
    ASSERT_TRUE(face);
    // One child for the one region.
    ASSERT_EQ(face->childCount(), 1);
    EXPECT_EQ(face->child(0)->text(QAccessible::Name), QStringLiteral("Birds from 0:10 to 0:12"));
    EXPECT_EQ(face->child(0)->role(), QAccessible::Button);
}

TEST_F(TagOverlayTest, ARegionClickSelectsOnlyWhileTaggingAndClicksPassWhileTheDrawerIsNotOpen) {
    const std::int64_t id = storeTag(10, 12);
    editor().setSelectedSoundTagID(std::nullopt);

    useTool(WaveformTool::trim);
    // Point 220 is 11 s, inside the region from 200 to 240.
    clickAt(220);
    EXPECT_EQ(editor().selectedSoundTagID(), std::nullopt);
    EXPECT_EQ(editor().startMarkerFrame(), std::nullopt);  // the region took it

    useTool(WaveformTool::tag);
    clickAt(220);
    EXPECT_EQ(editor().selectedSoundTagID(), id);

    for (const auto presentation : {SampleEditorDrawer::Presentation::compact, SampleEditorDrawer::Presentation::closed}) {
        // Cleared on each pass, or the second could succeed on the marker the first one left.
        editor().setStartMarkerFrame(std::nullopt);
        editor().updateDrawer([&](SampleEditorDrawer& drawer) {
            drawer.select(std::nullopt);
            drawer.presentation = presentation;
        });
        library.queue.runPending();
        clickAt(220);
        // The click reaches the waveform under the region: point 220 is 11 s, at 44,100 frames a
        // second.
        EXPECT_EQ(editor().startMarkerFrame(), 11 * 44'100);
        EXPECT_EQ(editor().selectedSoundTagID(), std::nullopt);  // the waveform's click clears it
        editor().setSelectedSoundTagID(id);
        // Starts inside the region and leaves it at 13 s, and the store still holds the one tag.
        dragAcross(220, {230, 260}, 260);  // nothing is drawn
        EXPECT_EQ(stored().size(), 1u);
    }
}

TEST_F(TagOverlayTest, ADetectedSoundChosenOnTheRailShowsAClippedBand) {
    showFrom(5, 15);  // 40 points a second
    editor().setSelectedTag(EditorTag{EditorTagKind::detectedSound, "Wind", std::nullopt, {2, 8}, std::nullopt});
    // The view starts at 5 s, so 2 to 8 s would run from -120 to 120. The part left of the view is
    // cut off.
    EXPECT_EQ(EditorTagValues::selectionBand(view->tagFacts()), (PointSpan{0, 120}));
    editor().setSelectedTag(EditorTag{EditorTagKind::species, "Turdus merula", "Eurasian Blackbird", {9, 9.01},
                                      std::nullopt});
    // (9 - 5) × 40 = 160. The true width is 0.4 points, which is widened to 2 so the band stays
    // visible.
    EXPECT_EQ(EditorTagValues::selectionBand(view->tagFacts()), (PointSpan{160, 2}));

    // The band is painted in the accent colour over the picture.
    const QImage before = cueArea()->grab().toImage();
    editor().setSelectedTag(EditorTag{EditorTagKind::detectedSound, "Wind", std::nullopt, {2, 8}, std::nullopt});
    library.queue.runPending();
    const QImage after = cueArea()->grab().toImage();
    // Point 60 lies in the new band from 0 to 120 but not in the earlier one from 160 to 162.
    // Point 300 is in neither and shows that the rest of the picture stays as it was.
    EXPECT_NE(before.pixelColor(60, 140), after.pixelColor(60, 140));
    EXPECT_EQ(before.pixelColor(300, 140), after.pixelColor(300, 140));
}

}  // namespace
}  // namespace velk
