/*
 * Checks small state values that need no user interface: a bounded undo and redo history, a
 * download fraction, and the flow that leads from a sheet through a folder choice to a run. The
 * flow moves from idle to editing, closing, choosing and running, and refuses calls that do not
 * fit its phase. Each started run gets a generation number, and only that number can finish it.
 */
#include <gtest/gtest.h>

#include <string>

#include "VelkCore/Support/State/DownloadProgress.hpp"
#include "VelkCore/Support/State/SheetFolderFlow.hpp"
#include "VelkCore/Support/State/UndoList.hpp"

using namespace velk;

TEST(UndoList, KeepsTheLastHundredSteps) {
    UndoList<int> list;
    // The 101st step pushes out the oldest, so 2 to 101 remain.
    for (int i = 1; i <= 101; ++i) list.record(i);
    EXPECT_EQ(list.depth(), 100u);
    EXPECT_EQ(list.undoable().front(), 2);
    EXPECT_EQ(list.nextUndo(), 101);
    // Undo everything and redo it: the total stays within the limit.
    while (list.takeUndo()) {
    }
    // Undone steps move to the redo side and are not lost. The last one undone was 2, so it is the
    // first to be redone.
    EXPECT_EQ(list.redoDepth(), 100u);
    EXPECT_EQ(list.nextRedo(), 2);
}

TEST(UndoList, NewStepEmptiesRedo) {
    UndoList<std::string> list;
    list.record("A");
    list.record("B");
    EXPECT_EQ(list.takeUndo(), "B");
    // Recording after an undo drops "B" for good, as it no longer follows from the current state.
    list.record("C");
    EXPECT_EQ(list.redoDepth(), 0u);
    EXPECT_EQ(list.takeRedo(), std::nullopt);
    EXPECT_EQ(list.undoable(), (std::vector<std::string>{"A", "C"}));
}

TEST(UndoList, UndoRedoUndo) {
    UndoList<std::string> list;
    EXPECT_EQ(list.takeUndo(), std::nullopt);
    EXPECT_EQ(list.takeRedo(), std::nullopt);
    // The next... calls only look, while the take... calls move a step to the other side. On an
    // empty list both give an empty optional.
    EXPECT_EQ(list.nextUndo(), std::nullopt);
    EXPECT_EQ(list.nextRedo(), std::nullopt);
    list.record("A");
    EXPECT_EQ(list.takeUndo(), "A");
    EXPECT_EQ(list.takeRedo(), "A");
    EXPECT_EQ(list.takeUndo(), "A");
    EXPECT_EQ(list.depth(), 0u);
    EXPECT_EQ(list.redoStep(), "A");
}

TEST(DownloadProgress, Fraction) {
    enum class Phase { downloading, verifying };
    // A total of zero or below gives 0 and so never divides, and more bytes than the total are
    // capped at 1: 2000 of 1024 reads as 1.
    const struct {
        std::int64_t bytes, total;
        double fraction;
    } cases[] = {{512, 1024, 0.5}, {5, 0, 0}, {5, -1, 0}, {2000, 1024, 1}, {0, 10, 0}};
    for (const auto& c : cases)
        EXPECT_EQ((DownloadProgress<Phase>{Phase::downloading, c.bytes, c.total}.fraction()), c.fraction);
    EXPECT_NE((DownloadProgress<Phase>{Phase::downloading, 1, 2}), (DownloadProgress<Phase>{Phase::verifying, 1, 2}));
}

namespace {
using Flow = SheetFolderFlow<int, std::string>;
const Flow::CanOpen yes = [](const std::vector<int>&, const std::string&) { return true; };
const Flow::CanQueue queueYes = [](const std::string&) { return true; };

// Brings a flow to the folder choice. The order matters: the plan must be queued while the sheet
// is open, and only the closing of the sheet moves the flow on.
Flow choosing(std::string plan = "plan") {
    Flow flow;
    flow.open({1, 2}, "Join", yes);
    flow.queue(std::move(plan), queueYes);
    flow.sheetClosed();
    return flow;
}
}  // namespace

TEST(SheetFolderFlow, MainRoad) {
    Flow flow;
    EXPECT_TRUE(flow.isIdle());
    EXPECT_FALSE(flow.queue("p", queueYes));  // refused while closed
    EXPECT_TRUE(flow.isIdle());
    EXPECT_TRUE(flow.open({1, 2}, "Join", yes));
    EXPECT_TRUE(flow.isSheetOpen());
    flow.setName("Joined");
    // A refusal by the caller's check leaves the sheet open, so the same plan can be queued on the
    // next line.
    EXPECT_FALSE(flow.queue("p", [](const std::string&) { return false; }));
    EXPECT_TRUE(flow.queue("p", queueYes));
    EXPECT_EQ(flow.phase(), Flow::Phase(Flow::Closing{{{1, 2}, "Joined"}, "p"}));
    EXPECT_EQ(flow.name(), "Joined");
    EXPECT_TRUE(flow.sheetClosed());
    EXPECT_TRUE(flow.isChoosingFolder());
    flow.setName("ignored");
    EXPECT_EQ(flow.name(), "Joined");
    // Choosing the folder hands out everything the run needs, with the name as it stood when the
    // plan was queued. The flow keeps no sources after that.
    EXPECT_EQ(flow.folderChosen(), (Flow::Start{{1, 2}, "Joined", "p", 1}));
    EXPECT_TRUE(flow.isRunning());
    EXPECT_EQ(flow.sources(), std::vector<int>{});
    EXPECT_FALSE(flow.open({3}, "x", yes));
    EXPECT_TRUE(flow.finish(1));
    EXPECT_TRUE(flow.open({3}, "x", yes));
}

TEST(SheetFolderFlow, SidePaths) {
    Flow flow;
    EXPECT_FALSE(flow.open({1}, "a", [](const std::vector<int>&, const std::string&) { return false; }));
    flow.open({1}, "a", yes);
    EXPECT_TRUE(flow.open({2}, "b", yes));  // replaces the open sheet's session
    EXPECT_EQ(flow.sources(), std::vector<int>{2});
    flow.dismissSheet();
    // No plan was queued, so there is no folder to choose and the flow does not go on.
    EXPECT_FALSE(flow.sheetClosed());
    EXPECT_TRUE(flow.isIdle());

    flow.open({1}, "a", yes);
    EXPECT_FALSE(flow.sheetClosed());  // the sheet went by other means
    EXPECT_TRUE(flow.isIdle());
    EXPECT_FALSE(flow.folderCanceled());
    EXPECT_EQ(flow.folderChosen(), std::nullopt);
    // Generations count runs that started; opening and dismissing sheets uses none up.
    EXPECT_EQ(flow.lastGeneration(), 0);

    flow = choosing();
    EXPECT_FALSE(flow.open({9}, "n", yes));
    EXPECT_TRUE(flow.folderCanceled());
    // Cancelling the folder choice returns to the sheet with its sources and name, but the queued
    // plan is gone.
    EXPECT_EQ(flow.phase(), Flow::Phase(Flow::Editing{{{1, 2}, "Join"}}));
}

TEST(SheetFolderFlow, GenerationsGuardFinish) {
    Flow flow = choosing();
    EXPECT_EQ(flow.folderChosen()->generation, 1);
    EXPECT_TRUE(flow.finish(1));
    flow.open({1}, "again", yes);
    flow.queue("p2", queueYes);
    EXPECT_FALSE(flow.finish(1));  // nothing running
    flow.sheetClosed();
    EXPECT_EQ(flow.folderChosen()->generation, 2);
    // A late finish from run 1 must not end run 2, which is still going.
    EXPECT_FALSE(flow.finish(1));
    EXPECT_TRUE(flow.isRunning());
    // A sheet event during a run is refused and does not disturb it; finish(2) still succeeds
    // afterwards.
    EXPECT_FALSE(flow.sheetClosed());
    EXPECT_TRUE(flow.finish(2));
    EXPECT_TRUE(flow.isIdle());
}
