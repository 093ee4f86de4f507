/*
 * Checks the rules that decide which library work may start, wait or be refused while other work
 * runs. The schedule is a plain value of a phase and an optional waiting scan, so each test sets
 * up a state, sends it an event and compares the whole value. Scans asked for during other work
 * are merged into one that waits; layout and listening are refused instead of queued. The last
 * test covers a separate yes-or-no rule for taking up embedding again after a scan.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "VelkCore/Features/Library/Indexing/IndexingSchedule.hpp"

namespace velk {
namespace {

using Phase = IndexingSchedule::Phase;
using Answer = IndexingSchedule::Answer;
using Scan = IndexingSchedule::Scan;

// Sets the state directly instead of reaching it through requests, so a wrong transition cannot
// hide in the setup.
IndexingSchedule schedule(Phase phase, std::optional<Scan> waiting = std::nullopt) {
    IndexingSchedule value;
    value.phase = phase;
    value.waitingScan = std::move(waiting);
    return value;
}

TEST(IndexingSchedule, TransitionTable) {
    struct Case {
        std::string label;
        IndexingSchedule before;
        // Takes the schedule by reference, because the request both changes it and answers. The
        // answer is optional so that one table fits all requests: no value means the request was
        // refused.
        std::function<std::optional<Answer>(IndexingSchedule&)> event;
        std::optional<Answer> answer;
        IndexingSchedule after;
    };
    // Captures the scan by value, since the inner function runs long after this call has returned.
    const auto requestIndexing = [](Scan scan) {
        return [scan](IndexingSchedule& s) { return std::optional(s.requestIndexing(scan)); };
    };
    const auto layout = [](IndexingSchedule& s) { return s.requestLayout(); };
    const auto listening = [](IndexingSchedule& s) { return s.requestListening(); };
    // From idle, an indexing request keeps its scan waiting while the phase changes, so the run
    // that starts still has to take it. Starting a layout leaves a scan that already waits in
    // place, and a refused request changes nothing.
    const std::vector<Case> cases = {
        {"idle indexes now", schedule(Phase::idle), requestIndexing(Scan::roots({1})), Answer::startNow,
         schedule(Phase::indexing, Scan::roots({1}))},
        {"busy queues", schedule(Phase::indexing, Scan::roots({1})), requestIndexing(Scan::roots({2})), Answer::queued,
         schedule(Phase::indexing, Scan::roots({1, 2}))},
        {"layout queues a scan", schedule(Phase::layout), requestIndexing(Scan::all()), Answer::queued,
         schedule(Phase::layout, Scan::all())},
        {"listening queues a scan", schedule(Phase::listening), requestIndexing(Scan::none()), Answer::queued,
         schedule(Phase::listening, Scan::none())},
        {"idle lays out", schedule(Phase::idle, Scan::all()), layout, Answer::startNow, schedule(Phase::layout, Scan::all())},
        {"idle listens", schedule(Phase::idle), listening, Answer::startNow, schedule(Phase::listening)},
        {"layout while listening", schedule(Phase::listening), layout, std::nullopt, schedule(Phase::listening)},
        {"listening while indexing", schedule(Phase::indexing, Scan::all()), listening, std::nullopt,
         schedule(Phase::indexing, Scan::all())},
    };
    for (const Case& c : cases) {
        IndexingSchedule value = c.before;
        EXPECT_EQ(c.event(value), c.answer) << c.label;
        EXPECT_EQ(value, c.after) << c.label;
        EXPECT_EQ(value.isBusy(), value.phase != Phase::idle) << c.label;
    }
}

TEST(IndexingSchedule, WaitingScansMergeAndClear) {
    IndexingSchedule value = schedule(Phase::indexing);
    value.requestIndexing(Scan::roots({1}));
    value.requestIndexing(Scan::roots({2}));
    EXPECT_EQ(value.waitingScan, Scan::roots({1, 2}));
    // A scan of nothing adds nothing to the roots, while a scan of all absorbs them: {1, 2} and
    // all give all, and adding {3} later does not narrow it.
    value.requestIndexing(Scan::none());
    EXPECT_EQ(value.waitingScan, Scan::roots({1, 2}));
    value.requestIndexing(Scan::all());
    EXPECT_EQ(value.waitingScan, Scan::all());
    value.requestIndexing(Scan::roots({3}));
    EXPECT_EQ(value.waitingScan, Scan::all());

    // Taking the scan empties the waiting place but leaves the phase, so requests made during the
    // scan are collected afresh.
    EXPECT_EQ(value.takeScan(), Scan::all());
    EXPECT_EQ(value.waitingScan, std::nullopt);
    EXPECT_EQ(value.phase, Phase::indexing);

    value.requestIndexing(Scan::roots({4}));
    value.cancelQueued();
    EXPECT_EQ(value, schedule(Phase::indexing));

    value.requestIndexing(Scan::roots({5}));
    // Finishing returns to the default state and drops the scan that still waited; a second call
    // finds nothing left and answers false.
    EXPECT_TRUE(value.finish());
    EXPECT_EQ(value, IndexingSchedule());
    EXPECT_FALSE(value.finish());
}

TEST(IndexingSchedule, DroppingARootTouchesOnlyRootSets) {
    struct Case {
        std::optional<Scan> waiting;
        std::optional<Scan> after;
    };
    // Losing the last root leaves no scan waiting, not a scan of nothing. Scans of all and of none
    // name no root, so dropping one does not touch them.
    const Case cases[] = {
        {Scan::roots({1}), std::nullopt},
        {Scan::roots({1, 2}), Scan::roots({2})},
        {Scan::roots({2}), Scan::roots({2})},
        {Scan::all(), Scan::all()},
        {Scan::none(), Scan::none()},
        {std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        IndexingSchedule value = schedule(Phase::indexing, c.waiting);
        value.dropScan(1);
        EXPECT_EQ(value.waitingScan, c.after);
        EXPECT_EQ(value.phase, Phase::indexing);
    }
}

TEST(IndexingSchedule, ResumesEmbeddingAfterChangesOrAnIncompletePausedRun) {
    struct Case {
        bool completed, paused, saveError, modelFailure, scannedChanges, resume;
    };
    // The rows fit one rule: resume if the scan found changes, or if the run was paused, is
    // incomplete and had neither a save error nor a model failure. The last row shows that changes
    // win even over both failures.
    const Case cases[] = {
        {true, false, false, false, false, false},  // completed, nothing new
        {false, true, false, false, false, true},   // paused for a scan, incomplete
        {false, true, true, false, false, false},   // ... but the save failed
        {false, true, false, true, false, false},   // ... or the model did
        {true, true, false, false, false, false},   // paused but completed
        {false, false, false, false, false, false}, // stopped without a pause
        {true, false, true, true, true, true},      // the scan found changes
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IndexingSchedule::shouldResumeEmbedding(c.completed, c.paused, c.saveError, c.modelFailure,
                                                          c.scannedChanges),
                  c.resume);
    }
}

}  // namespace
}  // namespace velk
