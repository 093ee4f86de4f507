/*
 * Runs the sample pack run through a table of starting states and single actions, checking both
 * what the call returns and the phase it leaves. Each row brings a new run to its state, acts once
 * and compares. While an export is going on, a report, finish or failure counts when it carries
 * the current token. Once the run is canceling, a finish or failure is taken without regard to its
 * token. A second test follows one run and checks the values derived from its phase.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "VelkCore/Features/Library/Collections/SamplePackRun.hpp"

namespace velk::packrun {
namespace {

struct RunCase {
    std::string name;
    std::function<void(SamplePackRun&)> setUp;  // leaves the run in the state under test
    // Returns the call's own verdict because the phase can't always tell the outcome: "cancel when
    // idle" and "dismiss when idle" both end idle, but the first is refused and the second
    // accepted.
    std::function<bool(SamplePackRun&)> act;
    bool accepted;
    SamplePackRun::Phase phase;
};

const SamplePackProgress atTwo{2, 3, "Snare"};
const SamplePackReport packReport = [] {
    SamplePackReport report;
    report.url = "/packs/Drums";
    report.sampleCount = 3;
    return report;
}();

void exportingAtTwo(SamplePackRun& run) {
    // The token has to come from this begin; a report with another one would be refused and leave
    // the progress at 0 of 3.
    const auto token = run.begin(3);
    run.report(atTwo, token);
}

}  // namespace

TEST(SamplePackRun, EveryTransitionAcceptsOrRefusesByPhaseAndToken) {
    const std::vector<RunCase> cases = {
        {"begin starts at zero", [](SamplePackRun&) {}, [](SamplePackRun& r) { return r.begin(3) == 1; }, true,
         SamplePackRun::Exporting{{0, 3, ""}}},
        {"report with the current token", [](SamplePackRun& r) { r.begin(3); },
         [](SamplePackRun& r) { return r.report(atTwo, r.token); }, true, SamplePackRun::Exporting{atTwo}},
        {"report with an old token", [](SamplePackRun& r) { r.begin(3); },
         [](SamplePackRun& r) { return r.report(atTwo, r.token - 1); }, false, SamplePackRun::Exporting{{0, 3, ""}}},
        {"report after cancel", exportingAtTwo,
         [](SamplePackRun& r) {
             // Read before the cancel, so the row tries both the token the export started with and
             // whatever the run holds afterwards. The act is true if either report gets through.
             const auto token = r.token;
             r.cancel();
             return r.report({3, 3, "Hat"}, token) || r.report({3, 3, "Hat"}, r.token);
         },
         false, SamplePackRun::Canceling{atTwo}},
        {"cancel keeps the progress", exportingAtTwo, [](SamplePackRun& r) { return r.cancel(); }, true,
         SamplePackRun::Canceling{atTwo}},
        {"cancel when idle", [](SamplePackRun&) {}, [](SamplePackRun& r) { return r.cancel(); }, false,
         SamplePackRun::Idle{}},
        {"finish with the current token", exportingAtTwo,
         [](SamplePackRun& r) { return r.finish(packReport, r.token); }, true, SamplePackRun::Finished{packReport}},
        {"finish with an old token after a new begin",
         [](SamplePackRun& r) {
             r.begin(3);
             // A begin during an export starts over: the expected phase is 0 of 5, and a late
             // finish of the first export must not replace it.
             r.begin(5);
         },
         [](SamplePackRun& r) { return r.finish(packReport, r.token - 1); }, false,
         SamplePackRun::Exporting{{0, 5, ""}}},
        {"finish while canceling, whatever the token",
         [](SamplePackRun& r) {
             exportingAtTwo(r);
             r.cancel();
         },
         [](SamplePackRun& r) { return r.finish(packReport, 0); }, true, SamplePackRun::Finished{packReport}},
        {"finish when finished", [](SamplePackRun& r) { r.finish(packReport, r.begin(3)); },
         [](SamplePackRun& r) { return r.finish(packReport, r.token); }, false, SamplePackRun::Finished{packReport}},
        {"fail with the current token", exportingAtTwo, [](SamplePackRun& r) { return r.fail("Disk full.", r.token); },
         true, SamplePackRun::Failed{"Disk full."}},
        {"fail with an old token", exportingAtTwo,
         [](SamplePackRun& r) { return r.fail("Disk full.", r.token - 1); }, false, SamplePackRun::Exporting{atTwo}},
        {"fail while canceling is the cancellation",
         [](SamplePackRun& r) {
             exportingAtTwo(r);
             // With a cancel pending, the error is taken as the end of the cancelled work: its
             // message is dropped and the run goes idle instead of failed.
             r.cancel();
         },
         [](SamplePackRun& r) { return r.fail("The operation was cancelled.", 0); }, true, SamplePackRun::Idle{}},
        {"fail when idle", [](SamplePackRun&) {}, [](SamplePackRun& r) { return r.fail("x", 0); }, false,
         SamplePackRun::Idle{}},
        {"canceled while canceling",
         [](SamplePackRun& r) {
             exportingAtTwo(r);
             r.cancel();
         },
         [](SamplePackRun& r) { return r.canceled(); }, true, SamplePackRun::Idle{}},
        {"canceled while exporting", exportingAtTwo, [](SamplePackRun& r) { return r.canceled(); }, false,
         SamplePackRun::Exporting{atTwo}},
        {"dismiss while running", exportingAtTwo, [](SamplePackRun& r) { return r.dismiss(); }, false,
         SamplePackRun::Exporting{atTwo}},
        {"dismiss a result", [](SamplePackRun& r) { r.fail("x", r.begin(1)); },
         [](SamplePackRun& r) { return r.dismiss(); }, true, SamplePackRun::Idle{}},
        {"dismiss when idle", [](SamplePackRun&) {}, [](SamplePackRun& r) { return r.dismiss(); }, true,
         SamplePackRun::Idle{}},
    };
    for (const auto& c : cases) {
        // A new run for each row, since token and phase carry over; the first row counts on
        // getting token 1.
        SamplePackRun run;
        c.setUp(run);
        EXPECT_EQ(c.act(run), c.accepted) << c.name;
        EXPECT_EQ(run.phase, c.phase) << c.name;
    }
}

TEST(SamplePackRun, DerivedValuesFollowThePhase) {
    SamplePackRun run;
    exportingAtTwo(run);
    EXPECT_TRUE(run.isRunning());
    EXPECT_EQ(run.progress(), atTwo);
    EXPECT_DOUBLE_EQ(run.progress()->fraction(), 2.0 / 3.0);
    run.cancel();
    EXPECT_TRUE(run.isCanceling());
    // Canceling still counts as running, because the work has yet to report its end.
    EXPECT_TRUE(run.isRunning());
    run.finish(packReport, 0);
    EXPECT_FALSE(run.isRunning());
    EXPECT_EQ(run.finishedReport(), packReport);
    // Progress belongs to the running phases, so it is empty once the report is there.
    EXPECT_EQ(run.progress(), std::nullopt);
    // A total of zero gives 0, not the infinity that 1 / 0.0 would.
    EXPECT_DOUBLE_EQ((SamplePackProgress{1, 0, ""}).fraction(), 0);
}

}  // namespace velk::packrun
