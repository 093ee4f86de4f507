// The indexing run over a real library and real files with a fake embedder:
// the streaming saver's batches, the category tags of connected drives, and
// the run's pages, stops and reports.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "TestSupport/RiffBuilder.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkCore/Features/Audio/ML/Embedders/EmbedderFactory.hpp"
#include "VelkCore/Features/Audio/ML/Runtime/Embedding.hpp"
#include "VelkCore/Features/Audio/ML/Embedders/HandcraftedEmbedder.hpp"
#include "VelkCore/Features/Audio/ML/Runtime/ModelErrors.hpp"
#include "VelkCore/Features/Library/Indexing/IndexingPipeline.hpp"
#include "VelkCore/Features/Library/Indexing/IndexingStreamingSaver.hpp"
#include "VelkCore/Model/Records/IndexRecords.hpp"
#include "VelkCore/Features/Audio/ML/Embedders/ClapEmbedder.hpp"
#include "VelkCore/Features/Audio/ML/Runtime/ModelErrors.hpp"
#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Storage/Schema/Schema.hpp"
#include "VelkCore/Storage/Store/Areas/Roots/LibraryRoots.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/Concurrency/SerialQueue.hpp"
#include "VelkCore/Support/Concurrency/StopCheck.hpp"
#include "VelkCore/Support/Error.hpp"
#include "VelkCore/Support/Files/VolumeIdentity.hpp"
#include "VelkCore/Support/Logging/Log.hpp"

namespace velk::test {
namespace {

// Counts its calls; fails on the calls it is told to.
class FakeEmbedder final : public EmbeddingProvider {
public:
    std::string version() const override { return "fake-v1"; }
    std::int64_t dimension() const override { return 4; }
    std::vector<float> embed(const MelSpectrogram&) const override {
        // Calls are numbered from 1 and counted atomically, since several workers share one
        // embedder. Which file gets which number depends on how the threads interleave.
        const int call = ++calls_;
        // The limit holds from that call on, so each later call fails too. With failFrom = 1 the
        // very first call fails; the default, 1 << 30, lies far beyond the number of calls these
        // tests make.
        if (call >= failFrom) throw ModelPredictionError("FakeModel", "out of memory");
        if (call == nonFiniteAt) return {NAN, 0, 0, 0};
        return {1, 0, 0, 0};
    }
    // Counted so that a test can tell one preparation for the whole run from one per page or per
    // file.
    void prepareForBatch() const override { ++prepared; }
    void finishBatch() const override { ++finished; }

    int failFrom = 1 << 30;
    // Since the first call has number 1, the default 0 matches no call.
    int nonFiniteAt = 0;  // the call that answers a NaN
    mutable std::atomic<int> prepared{0};
    mutable std::atomic<int> finished{0};

private:
    mutable std::atomic<int> calls_{0};
};

// A model whose pass has steps, as the listening model's layers: every file's
// pass holds until the test nudges it, then asks the worker's stop check, as
// a layer would, and stops there if told to; else it answers.
class SteppedEmbedder final : public EmbeddingProvider {
public:
    std::string version() const override { return "stepped-v1"; }
    std::int64_t dimension() const override { return 4; }
    std::vector<float> embed(const MelSpectrogram&) const override {
        // Fetched on the worker's own thread, before it blocks. The pointer may be null and the
        // function behind it may be empty, so both are tested before the call below.
        const std::function<bool()>* stop = StopCheck::current();
        std::unique_lock guard(lock_);
        // Counts passes that have entered and is not lowered when one ends. Until the nudge no
        // pass can leave, so up to then it is also the number under way.
        ++inside_;
        changed_.notify_all();
        // Waiting releases the lock, which lets a second worker enter and be counted while the
        // first one is held here. The flag stays set after the nudge, so a pass that starts later
        // goes straight through.
        changed_.wait(guard, [&] { return nudged_; });
        if (stop && *stop && (*stop)()) throw CancellationError();
        return {1, 0, 0, 0};
    }

    // Whether `count` passes are under way within a minute.
    bool waitForPasses(int count) {
        std::unique_lock guard(lock_);
        // Answers false after the minute instead of hanging, so a run that starts too few workers
        // ends as a failed expectation. The predicate is checked first, so passes that entered
        // before this call count as well.
        return changed_.wait_for(guard, std::chrono::minutes(1), [&] { return inside_ >= count; });
    }
    void nudge() {
        // The flag changes under the same lock the waiting passes test it with; otherwise a pass
        // could miss the wake-up between its test and its sleep.
        std::lock_guard guard(lock_);
        nudged_ = true;
        changed_.notify_all();
    }

private:
    mutable std::mutex lock_;
    mutable std::condition_variable changed_;
    mutable int inside_ = 0;
    bool nudged_ = false;
};

// "f<i>.wav", built up in steps (g++ 12 warns wrongly about the one-line sum).
std::string numbered(int i) {
    std::string name = "f";
    name += std::to_string(i);
    name += ".wav";
    return name;
}

// Builds a 16-bit mono WAV at 8000 frames a second: tone(0.1) holds 800 frames, or 1600 bytes of
// audio. The length sets the file's size, which lets a test make files of different sizes. Tags
// are added after the audio, and an empty list adds no tag chunk at all.
std::string tone(double seconds, const std::vector<std::pair<std::string, std::string>>& info = {}) {
    std::vector<std::int16_t> frames;
    const int count = static_cast<int>(seconds * 8000);
    for (int i = 0; i < count; ++i) frames.push_back(static_cast<std::int16_t>(8000 * std::sin(i * 0.3)));
    RiffBuilder builder;
    builder.fmt(WavFormat::pcm(16, 1, 8000)).data(RiffBuilder::pcm16(frames));
    if (!info.empty()) builder.info(info);
    return builder.bytes();
}

class IndexingRunTest : public ::testing::Test {
protected:
    // Both folders must exist before addFile writes into them. The store gets its schema steps
    // with a locator that knows no volumes, so the machine's real drives play no part.
    IndexingRunTest()
        : noVolumes(VolumeLocator::fromVolumes({})),
          store(std::make_unique<LibraryStore>(dir / "library.sqlite", Schema::steps(noVolumes))) {
        std::filesystem::create_directories(dir / "files");
        std::filesystem::create_directories(dir / "drive");
    }

    // This is the store's own write connection, not a second one, so a temporary trigger made
    // through it also acts on what the run saves.
    SQLiteDB& db() { return store->writeConnection(); }

    // Writes the file into the added folder, or the connected drive's, and
    // adds a pending row for it; returns its id.
    std::int64_t addFile(const std::string& name, const std::string& bytes, bool transient = false) {
        const auto folder = dir / (transient ? "drive" : "files");
        writeFile(folder / name, bytes);
        // Called again for each file in the same folder; the row needs the root's id, and the root
        // stays the same folder whichever file comes first.
        const auto root = store->rootFolders().addRoot(folder.native(), transient, noVolumes).id;
        // The status is left to the column's default, which is what makes the row pending. The
        // extension is 'wav' whatever the name says, and the size is the real byte count.
        db().run("INSERT INTO samples(root_id, rel_path, name, ext, size, mtime) VALUES(?, ?, ?, 'wav', ?, 0)",
                 {root, name, name, static_cast<std::int64_t>(bytes.size())});
        return db().lastInsertRowID();
    }
    // A query without a value gives -1, which no COUNT can return, so it cannot pass for a count
    // of zero.
    std::int64_t count(const std::string& sql) { return db().scalarInt(sql).value_or(-1); }
    std::optional<std::string> category(std::int64_t id) {
        // An empty answer means the column is NULL. A missing row is a different matter:
        // rows.at(0) then throws, and the test fails instead of reading it as "no category".
        auto rows = db().query("SELECT category_manual FROM samples WHERE id = ?", {id}, [](Row& row) {
            return row.isNull(0) ? std::optional<std::string>() : std::optional(row.text(0));
        });
        return rows.at(0);
    }

    // The callback appends under the lock, so reports may come from whichever thread the pipeline
    // uses. Tests read the list without it, after run has returned.
    struct Observed {
        std::mutex lock;
        std::vector<IndexProgress> reports;
    };
    // An empty function stands for "never": it is replaced by one that answers false, because
    // calling an empty std::function throws. A test can thus pass {} for isCanceled to reach
    // shouldStop.
    IndexRunResult run(IndexingPipeline& pipeline, Observed& observed, std::function<bool()> isCanceled = {},
                       std::function<bool()> shouldStop = {}) {
        return pipeline.run(
            [&](const IndexProgress& progress) {
                std::lock_guard guard(observed.lock);
                observed.reports.push_back(progress);
            },
            isCanceled ? isCanceled : [] { return false; }, shouldStop ? shouldStop : [] { return false; });
    }

    // The order of these members matters. The store is built from dir and noVolumes, so they come
    // first; on destruction it goes first, while its folder and locator still exist.
    TempDir dir;
    VolumeLocator noVolumes;
    std::unique_ptr<LibraryStore> store;
};

// ---- Streaming saver --------------------------------------------------------

struct SaverCase {
    // What the saver is told to expect, which may differ from what is then produced; the batch
    // sizes follow from it.
    std::int64_t expected;
    std::int64_t produced;
    // Batches written while results still arrive; the next list adds what finish writes.
    std::vector<std::size_t> beforeFinish;
    std::vector<std::size_t> all;
};

TEST_F(IndexingRunTest, SaverBatchesShrinkTowardsTheEnd) {
    // In the first case 352 + 352 + 200 = 904 results are written along the way and finish writes
    // the last 96. With 100 expected and 100 produced all wait for finish, but at 104 the batch
    // goes out by itself. With 0 expected each group of four is written at once.
    const std::vector<SaverCase> cases = {
        {1000, 1000, {352, 352, 200}, {352, 352, 200, 96}},
        {100, 100, {}, {100}},
        {100, 104, {104}, {104}},
        {0, 8, {4, 4}, {4, 4}},
    };
    for (const auto& c : cases) {
        SerialQueue queue("test.save");
        std::vector<std::size_t> sizes;
        IndexingStreamingSaver saver(*store, c.expected, queue,
                                     [&](const std::vector<IndexResult>& batch) { sizes.push_back(batch.size()); });
        // Results go in by fours, so produced has to be a multiple of four; otherwise more would
        // be enqueued than the totals below expect.
        for (std::int64_t i = 0; i < c.produced; i += 4) {
            saver.enqueue({IndexFailure{i, "x"}, IndexFailure{i + 1, "x"}, IndexFailure{i + 2, "x"},
                           IndexFailure{i + 3, "x"}});
        }
        // Waits until the queue has run the writes handed to it, so that sizes is complete and no
        // longer being changed when it is read.
        queue.barrier();
        EXPECT_EQ(sizes, c.beforeFinish) << c.expected;
        const auto totals = saver.finish({});
        EXPECT_EQ(sizes, c.all) << c.expected;
        // Each result is a failure, so the count of successes stays 0 and the failures add up to
        // everything produced, across all batches.
        EXPECT_EQ(totals, (IndexingStreamingSaver::Totals{0, c.produced, std::nullopt}));
    }
}

TEST_F(IndexingRunTest, AfterAFailedBatchNothingIsSavedOrTagged) {
    // The file carries a genre that would become a category, so a category still empty at the end
    // shows that tagging was skipped, not that there was nothing to tag.
    const auto tagged = addFile("kick.wav", tone(0.1, {{"IGNR", "Kick"}}), true);
    SerialQueue queue("test.save");
    int writes = 0;
    // With 0 expected the first result is written at once, so the error comes before the second
    // one is enqueued.
    IndexingStreamingSaver saver(*store, 0, queue, [&](const std::vector<IndexResult>&) {
        ++writes;
        throw DBError::sql("disk I/O error");
    });
    saver.enqueue({IndexFailure{1, "x"}});
    // Without this wait the second result could be enqueued before the first write has failed, and
    // the test would no longer show that later results are dropped.
    queue.barrier();
    saver.enqueue({IndexFailure{2, "x"}});
    const auto totals = saver.finish({IndexJob{tagged, dir / "drive/kick.wav", 0, false, true, false}});
    EXPECT_EQ(writes, 1);
    // The batch that threw is not counted, nor is the one dropped after it; the first error is
    // kept and handed back by finish.
    EXPECT_EQ(totals, (IndexingStreamingSaver::Totals{0, 0, "SQL error: disk I/O error"}));
    EXPECT_EQ(category(tagged), std::nullopt);
}

// ---- Category tags ----------------------------------------------------------

TEST_F(IndexingRunTest, CategoryTagsFromTheFirstGenre) {
    struct Case {
        std::string name;
        std::string bytes;
        std::optional<std::string> category;
    };
    const std::string audio = RiffBuilder::pcm16({0, 1});
    // " kick " is trimmed and matched regardless of case. In second.wav the first list has no
    // genre, so the search goes on to the next list. In unknown.wav the first genre found,
    // "Polka", settles it: it matches no category, and the later "Kick" is not used.
    const std::vector<Case> cases = {
        {"spaces.wav", tone(0.1, {{"IGNR", " kick "}}), "Kick"},
        {"field.wav", tone(0.1, {{"IGNR", "Field recording"}}), std::nullopt},
        {"second.wav",
         RiffBuilder().fmt(WavFormat::pcm(16, 1, 8000)).info({{"INAM", "x"}}).info({{"IGNR", "snare"}}).data(audio).bytes(),
         "Snare"},
        {"unknown.wav",
         RiffBuilder().fmt(WavFormat::pcm(16, 1, 8000)).info({{"IGNR", "Polka"}}).info({{"IGNR", "Kick"}}).data(audio).bytes(),
         std::nullopt},
        {"notwav.wav", "RIFF....AIFFjunk", std::nullopt},
    };
    std::vector<IndexJob> jobs;
    // The rows are added to the drive's folder, and each job's path must name the same place. Jobs
    // keep the order of the cases, which the loop below relies on to pair them by index.
    for (const auto& c : cases) jobs.push_back({addFile(c.name, c.bytes, true), dir / "drive" / c.name, 0, false, true, false});
    IndexingPipeline::applyCategoryTags(jobs, *store);
    for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(category(jobs[i].id), cases[i].category) << cases[i].name;
}

// ---- The run ----------------------------------------------------------------

TEST_F(IndexingRunTest, NothingPending) {
    FakeEmbedder embedder;
    IndexingPipeline pipeline(*store, embedder, 4);
    Observed observed;
    // A run with nothing to do counts as completed, not as stopped.
    EXPECT_EQ(run(pipeline, observed), (IndexRunResult{0, 0, true, std::nullopt}));
    // One report opens the run and one closes it, even when both are all zeros.
    EXPECT_EQ(observed.reports, (std::vector<IndexProgress>{{0, 0, 0, ""}, {0, 0, 0, ""}}));
    EXPECT_EQ(embedder.prepared, 0);
    // The log is shared by the whole process, so the lines are searched for among the last ten
    // instead of being expected at fixed places.
    const auto lines = Log::recentLines(10);
    auto logged = [&](const std::string& text) {
        return std::any_of(lines.begin(), lines.end(), [&](const LogEntry& e) { return e.message == text; });
    };
    EXPECT_TRUE(logged("Indexing 0 files with fake-v1"));
    EXPECT_TRUE(logged("Indexed 0 files, 0 could not be read"));
}

TEST_F(IndexingRunTest, IndexesEveryPendingFileInPages) {
    // Seven tones from 0.05 to 0.35 seconds, with the broken and the tagged file, make nine rows
    // of differing sizes.
    for (int i = 0; i < 7; ++i) addFile(numbered(i), tone(0.05 * (i + 1)));
    addFile("broken.wav", "RIFF\x04\0\0\0WAVE");
    const auto tagged = addFile("tagged.wav", tone(0.1, {{"IGNR", "Kick"}}), true);
    FakeEmbedder embedder;
    IndexingPipeline pipeline(*store, embedder, 3, 3);  // exactly three pages of three
    Observed observed;
    // An unreadable file is counted as failed but does not make the run incomplete: 7 tones and
    // the tagged file succeed, 1 fails.
    EXPECT_EQ(run(pipeline, observed), (IndexRunResult{8, 1, true, std::nullopt}));
    // The last report counts the failed file as done, so 9 of 9 is reached with 1 failure among
    // them.
    EXPECT_EQ(observed.reports.back(), (IndexProgress{9, 9, 1, ""}));
    EXPECT_EQ(count("SELECT COUNT(*) FROM samples WHERE status = 'ok' AND model_version = 'fake-v1'"), 8);
    EXPECT_EQ(category(tagged), "Kick");
    // Three pages share one preparation and one finish; the pair belongs to the run, not to the
    // page.
    EXPECT_EQ(embedder.prepared, 1);
    EXPECT_EQ(embedder.finished, 1);
}

TEST_F(IndexingRunTest, OnePendingFileLeavesBatchWorkAlone) {
    addFile("one.wav", tone(0.1));
    FakeEmbedder embedder;
    IndexingPipeline pipeline(*store, embedder, 8);
    Observed observed;
    EXPECT_EQ(run(pipeline, observed), (IndexRunResult{1, 0, true, std::nullopt}));
    // With a single file there is no batch to prepare for, although eight workers are allowed.
    EXPECT_EQ(embedder.prepared, 0);
}

TEST_F(IndexingRunTest, WorkOrder) {
    // Each job has an id, a path and a size. The equal sizes are there to show how ties are
    // ordered.
    const std::vector<IndexJob> page = {{1, "a", 10}, {2, "b", 30}, {3, "c", 10}, {4, "d", 30}};
    auto ids = [](const std::vector<IndexJob>& jobs) {
        std::vector<std::int64_t> out;
        for (const auto& job : jobs) out.push_back(job.id);
        return out;
    };
    // While the second argument is at least the number of jobs, the page keeps its order. At 3
    // there are more jobs than that, so the largest go first: 30 and 30, then 10 and 10, with
    // equal sizes in their old order, giving 2, 4, 1, 3.
    EXPECT_EQ(ids(IndexingPipeline::workOrder(page, 8)), (std::vector<std::int64_t>{1, 2, 3, 4}));
    EXPECT_EQ(ids(IndexingPipeline::workOrder(page, 4)), (std::vector<std::int64_t>{1, 2, 3, 4}));
    EXPECT_EQ(ids(IndexingPipeline::workOrder(page, 3)), (std::vector<std::int64_t>{2, 4, 1, 3}));
}

TEST_F(IndexingRunTest, CancelledBeforeTheStart) {
    addFile("a.wav", tone(0.1));
    FakeEmbedder embedder;
    IndexingPipeline pipeline(*store, embedder, 2);
    Observed observed;
    // The file is neither indexed nor failed, and completed is false because it still waits.
    EXPECT_EQ(run(pipeline, observed, [] { return true; }), (IndexRunResult{0, 0, false, std::nullopt}));
    EXPECT_EQ(count("SELECT COUNT(*) FROM samples WHERE status = 'pending'"), 1);
    // The summary is the last line a run logs, so one line is enough; its ending sets a stopped
    // run apart from a whole one.
    const auto lines = Log::recentLines(1);
    EXPECT_EQ(lines.at(0).message, "Indexed 0 files, 0 could not be read, stopped early");
}

// A quit while every worker is inside a model's pass: the pass asks the run
// whether to stop between its steps, and stops there; the files under way
// stay pending, none is marked unreadable, and nothing else starts.
TEST_F(IndexingRunTest, CancelledInsideTheModelsPassEndsThereAndLeavesTheFilesPending) {
    // One file more than there are workers, so the third shows that nothing new starts after the
    // cancel.
    for (int i = 0; i < 3; ++i) addFile(numbered(i), tone(0.1));
    SteppedEmbedder embedder;
    IndexingPipeline pipeline(*store, embedder, 2);
    Observed observed;
    std::atomic<bool> cancelled{false};
    IndexRunResult result;
    // The run blocks until its workers end, and they are held inside the embedder, so it needs a
    // thread of its own while this one waits and nudges.
    std::thread running([&] { result = run(pipeline, observed, [&] { return cancelled.load(); }); });
    const bool bothInside = embedder.waitForPasses(2);
    // Set before the nudge: in the other order a released pass could ask too early, hear "go on"
    // and index its file.
    cancelled = true;
    embedder.nudge();
    running.join();
    // Asserted after the join on purpose. A failed ASSERT returns from the test, and destroying a
    // thread that is still joinable would end the whole program.
    ASSERT_TRUE(bothInside);
    EXPECT_EQ(result, (IndexRunResult{0, 0, false, std::nullopt}));
    EXPECT_EQ(count("SELECT COUNT(*) FROM samples WHERE status = 'pending'"), 3);
}

TEST_F(IndexingRunTest, ShouldStopEndsAfterThePageAndLaterRowsWaitOrJoin) {
    std::vector<std::int64_t> ids;
    for (int i = 0; i < 4; ++i) ids.push_back(addFile(numbered(i), tone(0.1)));
    FakeEmbedder embedder;
    {
        IndexingPipeline pipeline(*store, embedder, 2, 2);
        Observed observed;
        int asked = 0;
        // The first question, asked after a page of two, is answered with yes. That page is saved
        // in full, and the run counts as incomplete because two rows remain.
        EXPECT_EQ(run(pipeline, observed, {}, [&] { return ++asked == 1; }), (IndexRunResult{2, 0, false, std::nullopt}));
    }
    // During the next run, after its first page: a row below the cursor and a
    // new one above it become pending.
    IndexingPipeline pipeline(*store, embedder, 2, 1);
    Observed observed;
    std::int64_t added = 0;
    // Two rows are pending when this run starts, and pages hold one file. The callback changes the
    // table once, after the first page; the test on added keeps later calls from doing it again.
    const auto result = run(pipeline, observed, {}, [&] {
        if (added == 0) {
            db().run("UPDATE samples SET status = 'pending' WHERE id = ?", {ids[0]});
            added = addFile("late.wav", tone(0.1));
        }
        return false;
    });
    // The two waiting rows and the late one make 3. The row below the cursor is not revisited, so
    // it stays pending and the run is not complete.
    EXPECT_EQ(result, (IndexRunResult{3, 0, false, std::nullopt}));
    // The total was taken before the late file joined, so done can pass it: whoever shows progress
    // must allow for more than 100 percent.
    EXPECT_GT(observed.reports.back().done, observed.reports.back().total);
    EXPECT_EQ(count("SELECT COUNT(*) FROM samples WHERE status = 'pending'"), 1);
}

TEST_F(IndexingRunTest, AModelFailureStopsEveryWorker) {
    for (int i = 0; i < 6; ++i) addFile(numbered(i), tone(0.1));
    FakeEmbedder embedder;
    // Each prediction throws, whichever worker makes it and whichever file it holds.
    embedder.failFrom = 1;
    IndexingPipeline pipeline(*store, embedder, 3, 4);
    Observed observed;
    const auto result = run(pipeline, observed);
    EXPECT_FALSE(result.completed);
    EXPECT_EQ(result.succeeded, 0);
    // The sentence joins the error's model name and its reason.
    EXPECT_EQ(pipeline.modelFailure(), "FakeModel stopped working: out of memory");
    // A failing model says nothing about the files, so none is marked failed; all six, including
    // those a worker had begun, can be indexed later.
    EXPECT_EQ(count("SELECT COUNT(*) FROM samples WHERE status = 'pending'"), 6);
}

// The listening model brought in at the run's first prediction, whose load
// fails there: the run ends with the load's error, not as a model that
// stopped working; every worker waits for the one load, and the files stay
// pending for the built-in features that stand in, which index them all.
TEST_F(IndexingRunTest, AModelWhoseDeferredLoadFailsGivesWayToTheBuiltInFeatures) {
    for (int i = 0; i < 4; ++i) addFile(numbered(i), tone(0.1));
    std::atomic<int> loads{0};
    // Kept outside the loader so that the error the pipeline reports can be compared with the very
    // one that was thrown.
    const ModelLoadError cause = ModelLoadError::failed("model.safetensors could not be opened: No such file or directory");
    // The embedder is given a way to load, not a loaded model; the loader first runs when a worker
    // asks for a prediction.
    const ClapEmbedder embedder("clap-test", [&]() -> std::shared_ptr<ClapSlotPool> {
        ++loads;
        throw cause;
    });
    IndexingPipeline pipeline(*store, embedder, 2, 2);
    Observed observed;
    const auto result = run(pipeline, observed);
    EXPECT_FALSE(result.completed);
    EXPECT_EQ(result.succeeded, 0);
    EXPECT_EQ(pipeline.modelFailure(), std::nullopt) << "a model that never loaded did not stop working";
    EXPECT_EQ(pipeline.loadFailure(), cause);
    EXPECT_EQ(loads, 1) << "every worker waits for the one load, and none tries again";
    EXPECT_EQ(count("SELECT COUNT(*) FROM samples WHERE status = 'pending'"), 4);

    const EmbedderFactory::Choice standIn = EmbedderFactory::fallback(*pipeline.loadFailure());
    ASSERT_TRUE(standIn.isFallback);
    EXPECT_NE(standIn.problem.value_or("").find("model.safetensors could not be opened"), std::string::npos);
    IndexingPipeline builtIn(*store, *standIn.provider, 2, 2);
    EXPECT_EQ(run(builtIn, observed), (IndexRunResult{4, 0, true, std::nullopt}));
    EXPECT_EQ(count("SELECT COUNT(*) FROM samples WHERE status = 'ok' AND model_version = 'handcrafted-v2'"), 4);
}

// Float files holding NaN, infinities and numbers near 3e38 among good
// files, through the built-in embedder: the damaged samples count as
// silence, so every file is indexed, none waits, and the run leaves no
// failure to report at the next start.
TEST_F(IndexingRunTest, NonFiniteSamplesAmongGoodFilesLeaveNothingPending) {
    // Fourteen good files and the four damaged ones below make the 18 successes expected at the
    // end.
    for (int i = 0; i < 14; ++i) addFile(numbered(i), tone(0.2 + 0.01 * i));
    std::vector<float> damaged;
    // 4000 values are half a second in mono; read as stereo they are 2000 frames, a quarter of a
    // second.
    for (int i = 0; i < 4000; ++i) damaged.push_back(0.5f * float(std::sin(i * 0.2)));
    damaged[100] = NAN;
    damaged[2000] = INFINITY;
    addFile("nan-and-inf.wav", RiffBuilder().fmt(WavFormat::float32(1, 8000)).data(RiffBuilder::float32(damaged)).bytes());
    // The vector keeps its earlier damage, so the stereo file holds a NaN and both infinities. All
    // three sit at even indexes and thus in the first channel.
    damaged[3000] = -INFINITY;
    addFile("stereo.wav", RiffBuilder().fmt(WavFormat::float32(2, 8000)).data(RiffBuilder::float32(damaged)).bytes());
    // Finite but beyond any sound: peaks near 3e38, whose squares overflow.
    std::vector<float> huge;
    for (int i = 0; i < 4000; ++i) huge.push_back(3.0e38f * float(std::sin(i * 0.2)));
    addFile("huge.wav", RiffBuilder().fmt(WavFormat::float32(1, 8000)).data(RiffBuilder::float32(huge)).bytes());
    // Every seventh value becomes -3.3e38, still finite as a float. The indexes 100, 2000 and 3000
    // are not multiples of 7, so the NaN and the infinities stay in this file too.
    for (std::size_t i = 0; i < damaged.size(); i += 7) damaged[i] = -3.3e38f;
    addFile("huge-among-good.wav",
            RiffBuilder().fmt(WavFormat::float32(1, 8000)).data(RiffBuilder::float32(damaged)).bytes());
    HandcraftedEmbedder embedder;
    IndexingPipeline pipeline(*store, embedder, 4, 4);
    Observed observed;
    EXPECT_EQ(run(pipeline, observed), (IndexRunResult{18, 0, true, std::nullopt}));
    EXPECT_EQ(pipeline.modelFailure(), std::nullopt);
    // Asks for anything but 'ok', so a failed row would be caught as well as a pending one.
    EXPECT_EQ(count("SELECT COUNT(*) FROM samples WHERE status <> 'ok'"), 0);
}

// A model that answers one file with numbers that are not finite fails that
// file with its own sentence; the others are indexed and the run is whole.
TEST_F(IndexingRunTest, ANonFiniteAnswerFailsThatFileAlone) {
    for (int i = 0; i < 6; ++i) addFile(numbered(i), tone(0.1));
    FakeEmbedder embedder;
    // The third call may fall to any file its worker happens to hold, so the checks below count
    // rows and do not name one.
    embedder.nonFiniteAt = 3;
    IndexingPipeline pipeline(*store, embedder, 3, 2);
    Observed observed;
    EXPECT_EQ(run(pipeline, observed), (IndexRunResult{5, 1, true, std::nullopt}));
    EXPECT_EQ(pipeline.modelFailure(), std::nullopt);
    EXPECT_EQ(count("SELECT COUNT(*) FROM samples WHERE status = 'pending'"), 0);
    // The sentence opens with the embedder's version, and it is stored in the row, so the reason
    // outlives the run.
    EXPECT_EQ(count("SELECT COUNT(*) FROM samples WHERE status = 'failed' AND error = "
                    "'fake-v1 could not embed this file: it answered numbers that are not finite'"),
              1);
}

TEST_F(IndexingRunTest, ASaveErrorEndsTheRunAndLeavesTheRestPending) {
    for (int i = 0; i < 5; ++i) addFile(numbered(i), tone(0.1));
    // Created after the rows are inserted, and it fires on updates of status alone. Saving a
    // result changes the status, so the first save is aborted with this message.
    db().exec("CREATE TEMP TRIGGER refuse BEFORE UPDATE OF status ON samples BEGIN SELECT RAISE(ABORT, 'injected'); END");
    FakeEmbedder embedder;
    IndexingPipeline pipeline(*store, embedder, 2, 2);
    Observed observed;
    EXPECT_EQ(run(pipeline, observed), (IndexRunResult{0, 0, false, "SQL error: injected"}));
    // The abort undoes the write, so even files that were already embedded stay pending and lose
    // nothing but the work.
    EXPECT_EQ(count("SELECT COUNT(*) FROM samples WHERE status = 'pending'"), 5);
    // A save error is reported in the result alone and is not blamed on the model.
    EXPECT_EQ(pipeline.modelFailure(), std::nullopt);
}

}  // namespace
}  // namespace velk::test
