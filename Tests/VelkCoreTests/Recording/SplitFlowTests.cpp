/*
 * Drives two state machines by hand, without any window, file or sound. SplitFlow leads from an
 * open sheet through the folder choice to a running export, and refuses calls that do not fit its
 * current state. SplitPreview answers each event with an action for its caller: play a piece,
 * wait, stop or do nothing. Both number their work, so that late news about an older export or
 * sound can be told apart and ignored.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "VelkCore/Features/Recording/Split/SplitFlow.hpp"
#include "VelkCore/Features/Recording/Split/SplitPreview.hpp"

namespace velk {
namespace {

using Action = SplitPreview::Action;
using Play = SplitPreview::Play;

const std::vector<SplitSource> sources{{"/r/a.wav", "a", 1}};
const std::vector<SplitRecording> plan{{"/r/a.wav", {{0, 1}}}};

TEST(SplitFlow, SheetThenFolderThenExport) {
    SplitFlow flow;
    EXPECT_FALSE(flow.open({}, "Rain"));
    ASSERT_TRUE(flow.open(sources, "Rain"));
    flow.setName("Wind");
    // A refused plan leaves the sheet open, which is why the next queue() succeeds.
    EXPECT_FALSE(flow.queue({{"/r/a.wav", {}}}));  // nothing to write
    ASSERT_TRUE(flow.queue(plan));
    EXPECT_FALSE(flow.open(sources, "again"));  // closing
    // True means a plan was queued and a folder is wanted next; closing without one ends the flow
    // instead.
    ASSERT_TRUE(flow.sheetClosed());
    EXPECT_TRUE(flow.isChoosingFolder());
    EXPECT_FALSE(flow.open(sources, "again"));

    // Cancelling the folder reopens the sheet as it was.
    ASSERT_TRUE(flow.folderCanceled());
    EXPECT_TRUE(flow.isSheetOpen());
    EXPECT_EQ(flow.name(), "Wind");
    EXPECT_EQ(flow.sources(), sources);
    // The plan has to be queued again after going back to the sheet.
    ASSERT_TRUE(flow.queue(plan));
    ASSERT_TRUE(flow.sheetClosed());

    const auto start = flow.folderChosen();
    ASSERT_TRUE(start);
    EXPECT_EQ(start->sources, sources);
    EXPECT_EQ(start->name, "Wind");
    EXPECT_EQ(start->plan, plan);
    // The cancelled folder choice used up no generation; only a started export counts.
    EXPECT_EQ(start->generation, 1);
    EXPECT_TRUE(flow.isRunning());
    // The start value carries everything the export needs, so the flow no longer holds the name.
    EXPECT_EQ(flow.name(), "");
    EXPECT_FALSE(flow.open(sources, "again"));
    EXPECT_FALSE(flow.finish(0));  // an older export does not end this one
    EXPECT_TRUE(flow.isRunning());
    EXPECT_TRUE(flow.finish(1));
    EXPECT_TRUE(flow.isIdle());
    EXPECT_FALSE(flow.folderChosen());
}

TEST(SplitFlow, SideExits) {
    SplitFlow flow;
    ASSERT_TRUE(flow.open(sources, "Rain"));
    EXPECT_FALSE(flow.sheetClosed());  // closed without dismissing first
    EXPECT_TRUE(flow.isIdle());
    ASSERT_TRUE(flow.open(sources, "Rain"));
    // Dismissing begins the closing without a plan, so a queue() arriving before sheetClosed() is
    // too late.
    flow.dismissSheet();
    EXPECT_FALSE(flow.queue(plan));
    EXPECT_FALSE(flow.sheetClosed());
    EXPECT_TRUE(flow.isIdle());
    EXPECT_FALSE(flow.folderCanceled());
}

TEST(SplitPreview, PlayerIDs) {
    constexpr auto smallest = std::numeric_limits<std::int64_t>::min();
    EXPECT_EQ(SplitPreview::playerID(7), -7);
    EXPECT_EQ(SplitPreview::token(-7), 7);
    EXPECT_EQ(SplitPreview::token(-1), 1);
    // Tokens are mapped to negative player ids by changing the sign. The smallest 64-bit value has
    // no positive counterpart, so it must be refused before negating, and the value after it is
    // refused as well. Zero and positive ids are not previews.
    EXPECT_EQ(SplitPreview::token(smallest + 2), -(smallest + 2));
    for (std::int64_t id : {std::int64_t(7), std::int64_t(0), smallest, smallest + 1})
        EXPECT_FALSE(SplitPreview::token(id)) << id;
}

TEST(SplitPreview, LoopsThroughThePiecesWithPauses) {
    SplitPreview preview;
    EXPECT_EQ(preview.start({}), Action(SplitPreview::None{}));
    EXPECT_FALSE(preview.isRunning());
    // Play holds the piece index and a token. Every new sound or pause takes the next token, so
    // the first sound is 1, the pause after it 2 and the second piece 3.
    ASSERT_EQ(preview.start({{0, 1}, {2, 3}}), Action(Play{0, 1}));
    // An end before the sound started is not the end of this piece.
    EXPECT_EQ(preview.soundEnded(), Action(SplitPreview::None{}));
    // Token 99 belongs to no current sound, so the piece still counts as not started and the
    // following end is ignored.
    preview.soundStarted(99);
    EXPECT_EQ(preview.soundEnded(), Action(SplitPreview::None{}));
    preview.soundStarted(1);
    ASSERT_EQ(preview.soundEnded(), Action(SplitPreview::Wait{2}));
    EXPECT_EQ(preview.pauseElapsed(1), Action(SplitPreview::None{}));
    ASSERT_EQ(preview.pauseElapsed(2), Action(Play{1, 3}));
    preview.soundStarted(3);
    ASSERT_EQ(preview.soundEnded(), Action(SplitPreview::Wait{4}));
    ASSERT_EQ(preview.pauseElapsed(4), Action(Play{0, 5}));  // after the last, the first again
    EXPECT_EQ(preview.playingPiece(), 0);

    // There are only pieces 0 and 1; a bad index changes nothing and takes no token.
    EXPECT_EQ(preview.play(2), Action(SplitPreview::None{}));
    EXPECT_EQ(preview.token(), 5);
    ASSERT_EQ(preview.stop(), Action(SplitPreview::Stop{}));
    // The idle state reads as 0, but the count behind it is kept: stopping took 6, so the next
    // play gets 7 and a late event cannot match it.
    EXPECT_EQ(preview.token(), 0);
    EXPECT_EQ(preview.stop(), Action(SplitPreview::None{}));
    EXPECT_EQ(preview.pauseElapsed(4), Action(SplitPreview::None{}));
    // Stopping twice took one token only.
    EXPECT_EQ(preview.play(1), Action(Play{1, 7}));
}

TEST(SplitPreview, OnePieceRepeatsAndInterruptionStops) {
    SplitPreview preview;
    ASSERT_EQ(preview.start({{0, 1}}), Action(Play{0, 1}));
    preview.soundStarted(1);
    ASSERT_EQ(preview.soundEnded(), Action(SplitPreview::Wait{2}));
    ASSERT_EQ(preview.pauseElapsed(2), Action(Play{0, 3}));
    // An interruption ends the loop but asks for no Stop action, unlike stop().
    EXPECT_EQ(preview.interrupted(), Action(SplitPreview::None{}));
    EXPECT_FALSE(preview.isRunning());
    EXPECT_EQ(preview.interrupted(), Action(SplitPreview::None{}));
}

TEST(SplitPreview, NewCutsKeepThePlace) {
    SplitPreview preview;
    const std::vector<TimeSpan> cuts{{0, 1}, {2, 3}, {4, 5}};
    ASSERT_EQ(preview.play(0), Action(SplitPreview::None{}));  // no spans yet
    preview.start(cuts);
    // Jumping to another piece replaces the current sound at once, without a pause.
    ASSERT_EQ(preview.play(1), Action(Play{1, 2}));
    preview.soundStarted(2);

    // The playing piece is unchanged, only moved in the list: it plays on.
    EXPECT_EQ(preview.cutsChanged({{0, 1.5}, {2, 3}}), Action(SplitPreview::None{}));
    EXPECT_EQ(preview.phase(), SplitPreview::Phase(SplitPreview::Playing{1, 2, true}));
    EXPECT_EQ(preview.cutsChanged({{2, 3}}), Action(SplitPreview::None{}));
    EXPECT_EQ(preview.phase(), SplitPreview::Phase(SplitPreview::Playing{0, 2, true}));
    // Changed: the piece holding its old middle (2.5), or the first.
    EXPECT_EQ(preview.cutsChanged({{0, 1}, {2.4, 2.8}}), Action(Play{1, 3}));
    // The piece is now 2.4 ... 2.8 with its middle at 2.6, which neither new span holds, so
    // playing falls back to piece 0.
    EXPECT_EQ(preview.cutsChanged({{0, 1}, {2.7, 3}}), Action(Play{0, 4}));

    // A pause is retargeted under its own token.
    preview.start(cuts);
    preview.soundStarted(5);
    ASSERT_EQ(preview.soundEnded(), Action(SplitPreview::Wait{6}));  // next is piece 1 (2 ... 3)
    EXPECT_EQ(preview.cutsChanged({{0, 1}, {1.5, 1.8}, {2, 3.5}}), Action(SplitPreview::None{}));
    // The waiting piece 2 ... 3 has its middle at 2.5, which the new third span holds. Keeping
    // token 6 lets the timer already running still count.
    EXPECT_EQ(preview.phase(), SplitPreview::Phase(SplitPreview::Pausing{2, 6}));
    EXPECT_EQ(preview.pauseElapsed(6), Action(Play{2, 7}));

    EXPECT_EQ(preview.cutsChanged({}), Action(SplitPreview::Stop{}));
    EXPECT_EQ(preview.cutsChanged(cuts), Action(SplitPreview::None{}));  // stopped stays stopped
}

TEST(SplitPreview, AnotherRecording) {
    SplitPreview preview;
    // While idle, new spans are only stored.
    EXPECT_EQ(preview.recordingChanged({{0, 1}}), Action(SplitPreview::None{}));
    EXPECT_EQ(preview.spans().size(), 1u);
    preview.start({{0, 1}, {2, 3}});
    preview.play(1);
    // Another recording begins at its first piece; the old place is not looked up in it.
    EXPECT_EQ(preview.recordingChanged({{5, 6}}), Action(Play{0, 3}));
    EXPECT_EQ(preview.recordingChanged({}), Action(SplitPreview::Stop{}));
    EXPECT_FALSE(preview.isRunning());
}

}  // namespace
}  // namespace velk
