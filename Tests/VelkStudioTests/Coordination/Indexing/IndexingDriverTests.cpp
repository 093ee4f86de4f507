/*
 * Checks the order in which the indexing driver runs, merges, repeats and gives up its phases,
 * using scripted work in place of real files and models. A test sets counts, gates and failures on
 * the work, starts the driver and pumps the queue until it is idle. It then reads what the work
 * was asked to do, what the host was told, and the phase and pass token in the state. A closed
 * gate holds the work at a known point, which lets a test send a request in the middle of a phase.
 * Gates must be closed before the start and opened again before waiting for idle.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../IndexingDoubles.hpp"

using namespace velk;
using namespace velk::test;

namespace {

using Scan = IndexingSchedule::Scan;

// Whether `wanted` appears in `all` in this order, other entries between.
bool inOrder(const std::vector<std::string>& all, const std::vector<std::string>& wanted) {
    // Each search resumes one past the last match, so a text wanted twice must appear twice. An
    // empty wanted list is always in order.
    auto at = all.begin();
    for (const std::string& text : wanted) {
        at = std::find(at, all.end(), text);
        if (at == all.end()) return false;
        ++at;
    }
    return true;
}

// Gives the host its list of folders, such as /music/Root1 for id 1. Nothing is scanned until a
// pass asks for it.
void addRoots(DriverFixture& f, std::initializer_list<std::int64_t> ids) {
    for (std::int64_t id : ids) f.host.added.push_back(rootRecord(id, "/music/Root" + std::to_string(id)));
}

// Starts a pass that holds in phase A until the index gate opens.
void startHeldInIndexing(DriverFixture& f) {
    // The pending files give phase A something to do, and the gate is closed before the start so
    // the worker cannot slip through. Once one waiter is counted, the pass is certainly inside
    // indexing. A failed ASSERT leaves only this helper, and the calling test goes on.
    f.work->pending = 5;
    f.work->indexGate.close();
    f.driver->startIndexing(Scan::none());
    ASSERT_TRUE(f.pumpUntil([&] { return f.work->indexGate.waiting() == 1; }));
}

struct IndexingDriverTest : ::testing::Test {
    DriverFixture f;

    // The members hide the free functions, so the leading :: is needed to keep them from calling
    // themselves. The free versions serve tests that build several fixtures of their own.
    void addRoots(std::initializer_list<std::int64_t> ids) { ::addRoots(f, ids); }
    void startHeldInIndexing() { ::startHeldInIndexing(f); }
    std::vector<std::int64_t> synced() { return f.work->syncedRoots(); }
};

TEST(IndexingDriverRequests, RequestsDuringThePassMergeIntoOneScan) {
    // The requests arrive while phase A is held, and scanned lists the roots the merged scan must
    // visit. Roots 1 and 2 add up to both, a request for all widens root 1 to the three known
    // roots, and a request for none adds nothing.
    struct Case {
        std::vector<Scan> requests;
        std::vector<std::int64_t> scanned;
    };
    const std::vector<Case> cases = {
        {{Scan::roots({1}), Scan::roots({2})}, {1, 2}},
        {{Scan::roots({1}), Scan::all()}, {1, 2, 3}},
        {{Scan::roots({1}), Scan::none()}, {1}},
    };
    for (const Case& c : cases) {
        DriverFixture f;
        addRoots(f, {1, 2, 3});
        startHeldInIndexing(f);
        for (const Scan& request : c.requests) f.driver->startIndexing(request);
        f.work->indexGate.open();
        ASSERT_TRUE(f.pumpUntilIdle());
        EXPECT_EQ(f.work->syncedRoots(), c.scanned);
        EXPECT_EQ(f.state.passToken(), 1) << "served by the running pass";
    }
}

TEST_F(IndexingDriverTest, RequestDuringIndexingStopsThePipelineAndIndexesAgain) {
    startHeldInIndexing();
    // Root 7 is not among the host's folders, so the scan finds nothing new, yet the interrupted
    // indexing must still be taken up again.
    f.driver->startIndexing(Scan::roots({7}));
    EXPECT_TRUE(f.services.scanRequested->isCancelled());
    // The gate is still closed here, so the second run can only begin because the request made the
    // first one give up its wait.
    ASSERT_TRUE(f.pumpUntil([&] { return f.work->indexRuns == 2; })) << "phase A runs again though nothing changed";
    f.work->indexGate.open();
    ASSERT_TRUE(f.pumpUntilIdle());
    EXPECT_EQ(f.work->metaValues["model_version"], "handcrafted-v2");
    // The token cancelled by the request must have been replaced or reset; otherwise it would stop
    // later work as well.
    EXPECT_FALSE(f.services.scanRequested->isCancelled());
}

TEST_F(IndexingDriverTest, RequestDuringALaterPhaseWaitsForIt) {
    addRoots({1});
    // Nothing is pending for indexing, so the pass goes on to measuring and is held there. The two
    // locations give the file info phase work after it.
    f.work->descriptors = 3;
    f.work->locations = 2;
    f.work->measureGate.close();
    f.driver->startIndexing(Scan::none());
    ASSERT_TRUE(f.pumpUntil([&] { return f.work->measureGate.waiting() == 1; }));
    f.driver->startIndexing(Scan::roots({1}));
    // The condition is met at once, so the loop cannot hang while checking for something that must
    // not happen.
    for (int i = 0; i < 20; ++i) f.pumpUntil([] { return true; });
    EXPECT_TRUE(synced().empty()) << "the scan waits until measuring ends";
    f.work->measureGate.open();
    ASSERT_TRUE(f.pumpUntilIdle());
    EXPECT_EQ(synced(), std::vector<std::int64_t>{1});
    // The scan runs between two phases of the same pass: measuring is not repeated after it, and
    // file info still runs once.
    EXPECT_EQ(f.work->fileInfoRuns, 1) << "an unchanged scan goes on with the next phase";
    EXPECT_EQ(f.work->measureRuns, 1);
}

TEST_F(IndexingDriverTest, RequestDuringAMapRebuildWaitsForIt) {
    f.work->metaValues["model_version"] = "handcrafted-v2";
    f.work->analyzeGate.close();
    f.driver->relayout();
    EXPECT_EQ(f.state.phase(), IndexingSchedule::Phase::layout);
    f.driver->startIndexing(Scan::all());
    EXPECT_EQ(f.state.phase(), IndexingSchedule::Phase::layout) << "queued, no pass";
    // The rebuild takes a pass token too, so the count is 1 now and becomes 2 when the waiting
    // scan gets its own pass.
    EXPECT_EQ(f.state.passToken(), 1);
    f.work->analyzeGate.open();
    ASSERT_TRUE(f.pumpUntilIdle());
    EXPECT_EQ(f.state.passToken(), 2) << "the waiting scan started its pass after the rebuild";
    // The first analysis is the rebuild, forced to lay out again; the second belongs to the scan's
    // pass and is not forced.
    ASSERT_EQ(f.work->analyses.size(), 2u);
    EXPECT_TRUE(f.work->analyses[0].force);
    EXPECT_FALSE(f.work->analyses[1].force);
}

// "Rebuild Map" closes the settings; on a small library the new layout came
// and the status line went blank with nothing said. The line says it while
// it works and when it is done; a failed rebuild says only its error.
TEST_F(IndexingDriverTest, RebuildingTheMapSaysSoAndSaysWhenItIsDone) {
    f.work->metaValues["model_version"] = "handcrafted-v2";
    // Holding the analysis shows that the first text comes from the request itself and not from
    // progress of the work.
    f.work->analyzeGate.close();
    f.driver->relayout();
    ASSERT_FALSE(f.host.statuses.empty());
    EXPECT_EQ(f.host.statuses.front(), "Rebuilding the map\u2026") << "said at the click, before any work reports";
    f.work->analyzeGate.open();
    ASSERT_TRUE(f.pumpUntilIdle());
    EXPECT_EQ(f.host.statuses.back(), "Map rebuilt");

    // Only the statuses are cleared. The errors are kept, so the single error at the end also
    // shows that the successful rebuild reported none.
    f.host.statuses.clear();
    f.work->analyzeFails = true;
    f.driver->relayout();
    ASSERT_TRUE(f.pumpUntilIdle());
    ASSERT_FALSE(f.host.statuses.empty());
    EXPECT_EQ(f.host.statuses.back(), "") << "no success after a failure";
    EXPECT_EQ(f.host.errors.size(), 1u);
}

TEST_F(IndexingDriverTest, RebuildDuringIndexingDoesNothing) {
    f.work->metaValues["model_version"] = "handcrafted-v2";
    startHeldInIndexing();
    f.driver->relayout();
    EXPECT_EQ(f.state.phase(), IndexingSchedule::Phase::indexing);
    f.work->indexGate.open();
    ASSERT_TRUE(f.pumpUntilIdle());
    // The one analysis is the pass's own and is not forced: unlike a scan request, a rebuild asked
    // for during a pass is dropped, not queued.
    ASSERT_EQ(f.work->analyses.size(), 1u);
    EXPECT_FALSE(f.work->analyses[0].force);
}

TEST_F(IndexingDriverTest, RequestFoundByTheEndingPassStartsANewOne) {
    addRoots({4});
    bool requested = false;
    // The blank status marks the end of a pass, so the request arrives from inside the driver's
    // own ending. The flag is set before the call because the second pass ends with a blank status
    // too and would otherwise start a third, and so on.
    f.host.onStatus = [&](const std::string& text) {
        if (text.empty() && !requested) {
            requested = true;
            f.driver->startIndexing(Scan::roots({4}));
        }
    };
    f.driver->startIndexing(Scan::none());
    ASSERT_TRUE(f.pumpUntilIdle());
    EXPECT_EQ(f.state.passToken(), 2);
    // The first pass scans nothing, so root 4 can only come from the second.
    EXPECT_EQ(synced(), std::vector<std::int64_t>{4});
}

TEST_F(IndexingDriverTest, EarlierResultsSendNothingBackAndSkipIndexing) {
    // Ten sounds already carry clap-a results, and no model choice is set here. The pass stays
    // with clap-a, and the three new files go on waiting instead of being indexed by something
    // that does not compare with the rest.
    f.work->metaValues["model_version"] = "clap-a";
    f.work->embedded = 10;
    f.work->pending = 3;
    f.work->descriptors = 1;
    f.driver->startIndexing(Scan::none());
    ASSERT_TRUE(f.pumpUntilIdle());
    EXPECT_EQ(f.host.modes, std::vector<std::string>{"clap-a"});
    EXPECT_TRUE(f.work->staleMarks.empty());
    EXPECT_EQ(f.work->indexRuns, 0);
    EXPECT_EQ(f.work->pending, 3);
    EXPECT_EQ(f.work->measureRuns, 1) << "the later phases still run";
    ASSERT_EQ(f.work->analyses.size(), 1u);
    EXPECT_EQ(f.work->analyses[0].version, "clap-a");
}

TEST_F(IndexingDriverTest, AnotherModelPackageMarksEveryRowForItsVersion) {
    f.work->metaValues["model_version"] = "clap-a";
    f.work->embedded = 10;
    // Here a different listening model is chosen, so the old results cannot stay beside the new
    // ones. The rows are marked once, for clap-b, and a single indexing run brings the library to
    // that version.
    f.work->choice = modelChoice("clap-b");
    f.work->pending = 10;
    f.driver->startIndexing(Scan::none());
    ASSERT_TRUE(f.pumpUntilIdle());
    EXPECT_EQ(f.work->staleMarks, std::vector<std::string>{"clap-b"});
    EXPECT_EQ(f.work->indexRuns, 1);
    EXPECT_EQ(f.work->metaValues["model_version"], "clap-b");
}

TEST_F(IndexingDriverTest, APassWithNothingToDoShowsItsSteps) {
    f.driver->startIndexing(Scan::all());
    ASSERT_TRUE(f.pumpUntilIdle());
    // Other texts may stand between these; only their order is fixed, with the blank line closing
    // the pass.
    EXPECT_TRUE(inOrder(f.host.statuses, {"Preparing to listen…", "Scanning folders", "Analyzing library", ""}))
        << ::testing::PrintToString(f.host.statuses);
    EXPECT_EQ(f.host.statuses.back(), "");
    EXPECT_EQ(f.state.phase(), IndexingSchedule::Phase::idle);

    // A separate fixture keeps its first status apart from those of the pass above.
    DriverFixture compiling;
    compiling.work->willCompile = true;
    compiling.driver->startIndexing(Scan::all());
    ASSERT_TRUE(compiling.pumpUntilIdle());
    EXPECT_EQ(compiling.host.statuses.front(), "Preparing listening model, one time only");
}

TEST_F(IndexingDriverTest, CancelDuringTheFirstScanMarksNothingAndRunsNoPhase) {
    addRoots({1});
    f.work->pending = 4;
    f.work->descriptors = 4;
    f.work->scanGate.close();
    f.driver->startIndexing(Scan::all());
    ASSERT_TRUE(f.pumpUntil([&] { return f.work->scanGate.waiting() == 1; }));
    // This request is queued behind the held scan. Cancelling must drop it as well, or a new pass
    // would begin as soon as the cancelled one ended.
    f.driver->startIndexing(Scan::roots({1}));
    f.driver->cancelIndexing();
    EXPECT_FALSE(f.state.schedule().waitingScan.has_value());
    EXPECT_EQ(f.host.stopWaits, 1);
    ASSERT_TRUE(f.pumpUntilIdle());
    EXPECT_TRUE(f.work->staleMarks.empty());
    // Neither count can be negative, so a sum of zero means that neither phase ran.
    EXPECT_EQ(f.work->indexRuns + f.work->measureRuns, 0);
    EXPECT_TRUE(f.work->analyses.empty());
    EXPECT_EQ(f.host.statuses.back(), "");
    EXPECT_EQ(f.state.passToken(), 1);

    // The token is compared right after the start, before any pumping, so it must be replaced by
    // startIndexing() itself.
    const CancelTokenPtr old = f.services.cancelToken;
    f.driver->startIndexing(Scan::none());
    EXPECT_NE(f.services.cancelToken, old) << "the next pass has a fresh token";
    ASSERT_TRUE(f.pumpUntilIdle());
}

TEST_F(IndexingDriverTest, FailuresShowTheirSentences) {
    // Each case arranges one failure in a fresh fixture, and the host must receive exactly that
    // one sentence. The numbers in the sentences come from the arranged counts: 12 pending files
    // give "12 files", 5 descriptors give "5 files".
    struct Case {
        const char* name;
        std::function<void(ScriptedWork&)> arrange;
        std::string sentence;
    };
    const std::vector<Case> cases = {
        {"index save", [](ScriptedWork& w) { w.pending = 12; w.indexSaveError = "disk full"; },
         "Indexing stopped before it finished. 12 files are still waiting. Try Rescan."},
        {"model version", [](ScriptedWork& w) { w.pending = 2; w.failSetMeta = true; },
         "Indexing finished, but the library could not remember which model was used. The files are still indexed. "
         "Try Rescan."},
        {"measure save", [](ScriptedWork& w) { w.descriptors = 5; w.measureSaveError = "disk full"; },
         "Measuring sounds stopped before it finished. 5 files are still waiting. Try Rescan."},
        {"file info save", [](ScriptedWork& w) { w.locations = 6; w.fileInfoSaveError = "disk full"; },
         "Reading places and tags stopped before it finished. 6 files are still waiting. Try Rescan."},
        {"classify", [](ScriptedWork& w) { w.classifyDue = true; w.classifyText = "Some sounds could not be sorted"; },
         "Some sounds could not be sorted"},
        {"marking", [](ScriptedWork& w) { w.failMarking = true; },
         "Some samples could not be marked for analysis again, so they may keep older results. Files are only read, "
         "never moved or changed."},
        {"analysis", [](ScriptedWork& w) { w.analyzeFails = true; },
         "Analysis failed. The library still shows what it had. Try again, and if it keeps failing, copy the "
         "diagnostics from Help."},
    };
    for (const Case& c : cases) {
        DriverFixture run;
        c.arrange(*run.work);
        run.driver->startIndexing(Scan::none());
        ASSERT_TRUE(run.pumpUntilIdle()) << c.name;
        EXPECT_EQ(run.host.errors, std::vector<std::string>{c.sentence}) << c.name;
        // A failure does not leave the last progress text standing: the status line is blank again
        // once the pass is over.
        EXPECT_EQ(run.host.statuses.back(), "") << c.name << ": the pass still ends";
    }
}

TEST_F(IndexingDriverTest, AModelThatStopsWorkingIsReportedWithoutResuming) {
    f.work->pending = 9;
    f.work->modelFailure = "CLAP stopped working: bad output";
    f.driver->startIndexing(Scan::none());
    ASSERT_TRUE(f.pumpUntilIdle());
    ASSERT_EQ(f.host.stopped.size(), 1u);
    // The host gets the reason together with the number of files still waiting, all nine here,
    // since none was indexed.
    EXPECT_EQ(f.host.stopped[0], std::make_pair(std::string("CLAP stopped working: bad output"), std::int64_t{9}));
    EXPECT_EQ(f.work->indexRuns, 1);
    // The version must stay unwritten, as the files were not indexed with it. Looking it up with
    // [] would add the key, so count() is used.
    EXPECT_EQ(f.work->metaValues.count("model_version"), 0u);
}

// A listening model that passes the opening's check and fails to load at
// its first prediction: the pass goes on in the built-in features, the
// rows marked for their version, and the load's sentence stands where the
// model's state shows; nothing says the model stopped working.
TEST_F(IndexingDriverTest, AModelWhoseLoadFailsAtItsFirstPredictionGivesWayToTheBuiltInFeatures) {
    // The same load failure is tried on a new library and on one that already holds ten results
    // made by clap-1, because the two must end differently.
    for (const bool earlier : {false, true}) {
        DriverFixture run;
        run.work->choice = modelChoice("clap-1");
        run.work->pending = 4;
        if (earlier) {
            run.work->metaValues["model_version"] = "clap-1";
            run.work->embedded = 10;
        }
        run.work->loadFailure = ModelLoadError::failed("model.safetensors: tensor 'audio_projection.linear2.bias' is missing");
        run.driver->startIndexing(Scan::none());
        ASSERT_TRUE(run.pumpUntilIdle());
        // The load's own text is placed after "could not be loaded:", and the rest of the sentence
        // is fixed.
        const std::string sentence =
            "The listening model could not be loaded: model.safetensors: tensor 'audio_projection.linear2.bias' is "
            "missing. Tessmere uses its built-in sound features instead, so similarity is coarser. Your files and "
            "library are unchanged. Settings > Advanced > Try Models Again tries it again.";
        EXPECT_EQ(run.host.problems, std::vector<std::string>{sentence});
        EXPECT_TRUE(run.host.stopped.empty()) << "the model never worked, so it did not stop";
        if (!earlier) {
            // The pass begins with clap-1, switches once the load fails and indexes again with the
            // built-in features. All four files are then done, and the stored version names what
            // really made the results.
            EXPECT_EQ(run.host.modes, (std::vector<std::string>{"clap-1", "handcrafted-v2"}));
            EXPECT_EQ(run.work->indexedWith, (std::vector<std::string>{"clap-1", "handcrafted-v2"}));
            EXPECT_EQ(run.work->staleMarks.back(), "handcrafted-v2");
            EXPECT_EQ(run.work->pending, 0);
            EXPECT_EQ(run.work->metaValues["model_version"], "handcrafted-v2");
        } else {
            // The library keeps the vectors the model made before; new files wait for it.
            EXPECT_EQ(run.host.modes, (std::vector<std::string>{"clap-1", "clap-1"}));
            // Only the failed attempt with clap-1 is on record, so the four files are not indexed
            // with features that would not match the ten stored results.
            EXPECT_EQ(run.work->indexedWith, std::vector<std::string>{"clap-1"});
            EXPECT_EQ(run.work->pending, 4);
        }
    }
}

TEST_F(IndexingDriverTest, EmbeddingProgressReloadsTheListAtMostEveryFiveSeconds) {
    f.work->pending = 3;
    // Both reports arrive while the gate is closed and before the queue's clock is moved, so no
    // time passes between them.
    f.work->progressReports = {{3, 1, 0, "a"}, {3, 2, 0, "b"}};
    f.work->indexGate.close();
    f.driver->startIndexing(Scan::none());
    ASSERT_TRUE(f.pumpUntil([&] { return f.state.progress() && f.state.progress()->done == 2; }));
    EXPECT_EQ(f.host.reloads, 1) << "the first report publishes, the second is too soon";
    // The clock belongs to the test's queue, so the five seconds pass at once, without real
    // waiting.
    f.queue.advance(std::chrono::seconds(5));
    f.work->indexGate.open();
    ASSERT_TRUE(f.pumpUntilIdle());
    // The end of the pass clears the progress, and places and file info are each refreshed once,
    // not once per report.
    EXPECT_FALSE(f.state.progress().has_value());
    EXPECT_EQ(f.host.locationReloads, 1);
    EXPECT_EQ(f.host.fileInfoBumps, 1);
}

TEST_F(IndexingDriverTest, NoLibraryNoPass) {
    // Without work there is no library behind the driver, so each of the three requests must
    // return without starting anything.
    f.driver->setWork(nullptr);
    f.driver->startIndexing(Scan::all());
    f.driver->relayout();
    f.driver->setClusterCount(5);
    EXPECT_EQ(f.state.phase(), IndexingSchedule::Phase::idle);
    EXPECT_FALSE(f.driver->isBusy());
    // The host's cluster count is still its starting value: the request for 5 was not passed on.
    EXPECT_EQ(f.host.clusters, 12);
}

}  // namespace
