// The passes after indexing: the shared batch loop with scripted steps, then
// the descriptor and file-information passes over a real library and real
// files.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>

#include "TestSupport/RiffBuilder.hpp"
#include "TestSupport/SoundFiles.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkCore/Features/Library/Backfill/BackfillRun.hpp"
#include "VelkCore/Features/Library/Backfill/DescriptorBackfill.hpp"
#include "VelkCore/Features/Library/Backfill/FileInfoBackfill.hpp"
#include "VelkCore/Model/Records/FileMetadata.hpp"
#include "VelkCore/Model/Records/IndexRecords.hpp"
#include "VelkCore/Model/Records/Places.hpp"
#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Storage/Schema/Schema.hpp"
#include "VelkCore/Storage/Store/Areas/Samples/LibraryDerivations.hpp"
#include "VelkCore/Storage/Store/Areas/Samples/LibraryFileMeta.hpp"
#include "VelkCore/Storage/Store/Areas/Roots/LibraryRoots.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/Files/VolumeIdentity.hpp"

namespace velk::test {
namespace {

// Records progress reports for later comparison. The handler captures this, so the object has to
// outlive the run, and the lock covers reports that come from worker threads.
struct Progress {
    std::mutex lock;
    std::vector<std::pair<std::int64_t, std::int64_t>> calls;
    BackfillRun::ProgressHandler handler() {
        return [this](std::int64_t done, std::int64_t total) {
            std::lock_guard guard(lock);
            calls.emplace_back(done, total);
        };
    }
};

// ---- The batch loop ---------------------------------------------------------

// A backlog of ids 1...n, served in keyset pages. `stuck` ids stay in the
// backlog after their save, as a sample whose derivation row holds another
// indexing time does.
struct ScriptedPass {
    // Pages are numbered from 0, so failingPage 1 makes the second save throw. The default -1
    // matches no page.
    explicit ScriptedPass(std::int64_t n, std::vector<std::int64_t> stuck = {}, std::int64_t failingPage = -1,
                          std::int64_t shortPage = -1)
        : n(n), stuck(std::move(stuck)), failingPage(failingPage), shortPage(shortPage) {}

    std::int64_t n;
    std::vector<std::int64_t> stuck;
    std::int64_t failingPage;             // this page's save throws
    std::int64_t shortPage;               // this page reads one job fewer
    std::vector<std::int64_t> saved;      // ids saved
    std::vector<std::size_t> pages;       // sizes handed out
    std::vector<std::int64_t> readCount;  // per id

    // An id leaves the backlog once it is saved, unless it is stuck. A stuck id is offered again
    // to a loop that restarts from the lowest id, but not to one that moves on past the last id it
    // was handed.
    bool remains(std::int64_t id) const {
        return std::find(saved.begin(), saved.end(), id) == saved.end() ||
               std::find(stuck.begin(), stuck.end(), id) != stuck.end();
    }
    // The returned steps capture this, so the pass must outlive the run. readCount has n + 1
    // entries because ids start at 1 and index it directly.
    BackfillRun::Steps steps() {
        readCount.assign(std::size_t(n + 1), 0);
        BackfillRun::Steps out;
        // The total stays n however many ids have been saved, so reports during a run can be
        // compared with a fixed number.
        out.backlog = [this] { return n; };
        out.jobs = [this](std::int64_t limit, std::int64_t after) {
            std::vector<IndexJob> jobs;
            // Begins just above `after`, and ids that have left the backlog do not use up the
            // limit. With n = 450 and a limit of 200, `after` 0 gives 1 to 200, 200 gives 201 to
            // 400, and 400 gives 401 to 450.
            for (std::int64_t id = after + 1; id <= n && std::int64_t(jobs.size()) < limit; ++id) {
                if (remains(id)) jobs.push_back({.id = id, .url = "/x"});
            }
            return jobs;
        };
        out.readAndSave = [this](const std::vector<IndexJob>& jobs) -> std::int64_t {
            const std::int64_t page = std::int64_t(pages.size());
            // Recorded before the throw, so a failing page appears in `pages` although none of its
            // ids is saved.
            pages.push_back(jobs.size());
            if (page == failingPage) throw std::runtime_error("database or disk is full");
            // A short page returns one less than it was handed. The run has to notice the
            // difference and stop, instead of moving on past the job that was left out.
            std::size_t count = page == shortPage ? jobs.size() - 1 : jobs.size();
            for (std::size_t i = 0; i < count; ++i) {
                ++readCount[std::size_t(jobs[i].id)];
                saved.push_back(jobs[i].id);
            }
            return std::int64_t(count);
        };
        return out;
    }
};

TEST(BackfillRun, BatchesEndsAndReports) {
    struct Case {
        const char* name;
        std::int64_t n;
        std::int64_t batch;
        std::int64_t failingPage;
        std::int64_t shortPage;
        std::vector<std::size_t> pages;
        IndexRunResult result;
    };
    // "450 by 200" ends with a page of 50. "exact pages" shows that no empty page reaches
    // readAndSave after the last full one. A save error in page 2 leaves the 200 of page 1
    // counted. The page cut short gives 200 + 199 = 399, with no third page and no error text, yet
    // completed is false.
    const std::vector<Case> cases = {
        {"empty backlog", 0, 200, -1, -1, {}, {0, 0, true, std::nullopt}},
        {"450 by 200", 450, 200, -1, -1, {200, 200, 50}, {450, 0, true, std::nullopt}},
        {"1,200 by 500", 1200, 500, -1, -1, {500, 500, 200}, {1200, 0, true, std::nullopt}},
        {"exact pages", 400, 200, -1, -1, {200, 200}, {400, 0, true, std::nullopt}},
        {"save error in page 2", 450, 200, 1, -1, {200, 200}, {200, 0, false, "database or disk is full"}},
        {"page cut short", 450, 200, -1, 1, {200, 200}, {399, 0, false, std::nullopt}},
    };
    for (const Case& c : cases) {
        ScriptedPass pass(c.n, {}, c.failingPage, c.shortPage);
        Progress progress;
        const auto result = BackfillRun::run(pass.steps(), c.batch, progress.handler(), [] { return false; });
        EXPECT_EQ(result, c.result) << c.name;
        EXPECT_EQ(pass.pages, c.pages) << c.name;
        // The opening and closing reports are the two that are pinned; how many come between them
        // is left open. The check is fatal because front() and back() are undefined on an empty
        // vector.
        ASSERT_GE(progress.calls.size(), 2u) << c.name;
        EXPECT_EQ(progress.calls.front(), std::make_pair(std::int64_t(0), c.n)) << c.name;
        // The closing report carries what was really saved, so the run with the save error ends at
        // 200 of 450 and not at the full total.
        EXPECT_EQ(progress.calls.back(), std::make_pair(c.result.succeeded, c.n)) << c.name;
    }
}

TEST(BackfillRun, EmptyBacklogReportsZeroTwice) {
    ScriptedPass pass(0);
    Progress progress;
    // The last argument passes no cancellation check at all, which the run has to accept.
    EXPECT_TRUE(BackfillRun::run(pass.steps(), 200, progress.handler(), {}).completed);
    EXPECT_EQ(progress.calls, (std::vector<std::pair<std::int64_t, std::int64_t>>{{0, 0}, {0, 0}}));
}

TEST(BackfillRun, CancelledBeforeTheStartTakesNoJobs) {
    ScriptedPass pass(10);
    Progress progress;
    const auto result = BackfillRun::run(pass.steps(), 4, progress.handler(), [] { return true; });
    EXPECT_EQ(result, (IndexRunResult{0, 0, false, std::nullopt}));
    EXPECT_TRUE(pass.pages.empty());
    // Both reports are sent even though no page was taken, so a listener that saw the start also
    // sees the end.
    EXPECT_EQ(progress.calls, (std::vector<std::pair<std::int64_t, std::int64_t>>{{0, 10}, {0, 10}}));
}

TEST(BackfillRun, CancelledBetweenPagesKeepsWhatWasSaved) {
    ScriptedPass pass(10);
    std::atomic<int> polls{0};
    // Polled at the start, then after the first page.
    const auto result = BackfillRun::run(pass.steps(), 4, {}, [&] { return ++polls >= 2; });
    // The first page of four stays saved and counted. A cancelled run has completed false like a
    // failed one, but carries no save error.
    EXPECT_EQ(result, (IndexRunResult{4, 0, false, std::nullopt}));
    EXPECT_EQ(pass.pages, std::vector<std::size_t>{4});
}

TEST(BackfillRun, SamplesThatStayStaleAreReadOncePerRun) {
    // After the first page, id 2 is still in the backlog. A loop asking again from 0 would get 2,
    // 4 and 5, while one that goes on from 3 gets 4, 5 and 6. Id 7 is stuck too, so the run must
    // also end when its very last sample remains.
    ScriptedPass pass(7, {2, 5, 7});
    // A loop that hands the same samples out again is stopped, and fails.
    const auto result = BackfillRun::run(pass.steps(), 3, {}, [&] { return pass.pages.size() > 20; });
    EXPECT_EQ(result, (IndexRunResult{7, 0, true, std::nullopt}));
    EXPECT_EQ(pass.pages, (std::vector<std::size_t>{3, 3, 1}));
    for (std::int64_t id = 1; id <= 7; ++id) EXPECT_EQ(pass.readCount[std::size_t(id)], 1) << id;
}

// ---- The passes over a library ---------------------------------------------

// "s<i>" and the extension, built up in steps (g++ 12 warns wrongly about
// the one-line sum).
std::string numbered(int i, const char* extension) {
    std::string name = "s";
    name += std::to_string(i);
    name += extension;
    return name;
}

// Builds a 16-bit WAV with a 440 Hz sine, the same in each channel. The peak of 8000 out of 32767
// lies about 12 dB below full scale, so the tone is clearly not silence. Rounding keeps the frame
// count whole: 0.01 s at 8000 Hz gives 80 frames.
std::string toneWav(int rate, double seconds, int channels = 1) {
    std::vector<std::int16_t> frames;
    const auto count = static_cast<std::int64_t>(std::llround(seconds * rate));
    frames.reserve(std::size_t(count * channels));
    for (std::int64_t i = 0; i < count; ++i) {
        for (int c = 0; c < channels; ++c) {
            frames.push_back(static_cast<std::int16_t>(8000 * std::sin(double(i) * 2 * M_PI * 440 / rate)));
        }
    }
    return RiffBuilder::wav(WavFormat::pcm(16, channels, std::uint32_t(rate)), RiffBuilder::pcm16(frames));
}

class BackfillTest : public ::testing::Test {
protected:
    // The locator is built from an empty volume list, so roots and schema steps do not depend on
    // the disks of the machine running the test.
    BackfillTest()
        : noVolumes(VolumeLocator::fromVolumes({})),
          store(std::make_unique<LibraryStore>(dir / "library.sqlite", Schema::steps(noVolumes))) {
        std::filesystem::create_directories(dir / "files");
        root = store->rootFolders().addRoot((dir / "files").native(), false, noVolumes).id;
    }

    SQLiteDB& db() { return store->writeConnection(); }

    // An indexed row for a file in the added folder, written when `bytes`
    // are given; returns its id.
    std::int64_t addSample(const std::string& name, const std::optional<std::string>& bytes = std::nullopt) {
        // Without bytes only the row exists, and a pass that opens the file finds nothing there.
        if (bytes) writeFile(dir / "files" / name, *bytes);
        // The name must contain a dot. It is split at the last one, so "a.wav" gives the name "a"
        // and the extension "wav".
        const auto dot = name.rfind('.');
        db().run("INSERT INTO samples(root_id, rel_path, name, ext, size, mtime, status, indexed_at) "
                 "VALUES(?, ?, ?, ?, 0, 0, 'ok', 100)",
                 {root, name, name.substr(0, dot), name.substr(dot + 1)});
        return db().lastInsertRowID();
    }
    void addSamples(int count) {
        // One transaction for the whole loop spares a commit for each row, which counts with
        // several hundred of them.
        db().transaction([&] {
            for (int i = 0; i < count; ++i) addSample(numbered(i, ".wav"));
        });
    }

    // Declared before the store, because the database path is built from it. Destruction runs the
    // other way, so the store goes before its folder does.
    TempDir dir;
    VolumeLocator noVolumes;
    std::unique_ptr<LibraryStore> store;
    std::int64_t root = 0;
};

TEST_F(BackfillTest, LocationBacklogSkipsDrivesFailedRowsAndCurrentReadings) {
    const auto a = addSample("a.wav");
    const auto b = addSample("b.wav");
    const auto c = addSample("c.wav");
    const auto failed = addSample("d.wav");
    db().run("UPDATE samples SET status = 'failed' WHERE id = ?", {failed});
    std::filesystem::create_directories(dir / "drive");
    // The flag is true here, where the fixture's own root passes false. It marks the folder as a
    // drive, whose samples the backlog has to leave out.
    const auto drive = store->rootFolders().addRoot((dir / "drive").native(), true, noVolumes).id;
    db().run("INSERT INTO samples(root_id, rel_path, name, ext, size, mtime, status) VALUES(?, 'e.wav', 'e', 'wav', "
             "0, 0, 'ok')",
             {drive});
    // A reading recorded as 2 is current and takes b out of the backlog.
    store->derivations().record(LibraryDerivations::Derivation::Location{2}, b);
    store->derivations().record(LibraryDerivations::Derivation::Location{1}, c);  // an older reader

    // Of the five rows, a has no reading and c has an older one, so these two count. The row b is
    // current, d has failed and e lies on the drive.
    EXPECT_EQ(store->fileMeta().locationBacklog(), 2);
    const auto jobs = store->fileMeta().locationJobs(10, 0);
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_EQ(jobs[0], (IndexJob{.id = a, .url = dir / "files" / "a.wav"}));
    EXPECT_EQ(jobs[1].id, c);
    // The second argument is exclusive: starting after a leaves just c.
    EXPECT_EQ(store->fileMeta().locationJobs(10, a).size(), 1u);
    EXPECT_TRUE(store->fileMeta().locationJobs(0, 0).empty());
}

// The signal is capped at 10 s × 32,000 = 320,000 frames, while fileDuration keeps the length of
// the whole file.
TEST_F(BackfillTest, DescriptorSignalsDecodeTheFirstTenSecondsAt32kHz) {
    struct Case {
        const char* name;
        std::string bytes;
        std::int64_t count;
        double fileDuration;
    };
    // Three seconds become 3 × 32,000 = 96,000 frames after resampling. The stereo case expects
    // 320,000 and not twice that, so count is per frame, not per channel.
    const std::vector<Case> cases = {
        {"3 s at 44.1 kHz, resampled", toneWav(44100, 3), 96000, 3},
        {"2 min at 32 kHz, as it is", toneWav(32000, 120), 320000, 120},
        {"stereo 48 kHz, 12 s", toneWav(48000, 12, 2), 320000, 12},
    };
    // Both buffers are reused from case to case, so a length left over from the previous file
    // would show up in the next count.
    WavReadBuffer wavBuffer;
    FloatBuffer decodeBuffer;
    for (const Case& c : cases) {
        writeFile(dir / "signal.wav", c.bytes);
        const auto signal = DescriptorBackfill::signal({.id = 1, .url = dir / "signal.wav"}, wavBuffer, decodeBuffer);
        ASSERT_TRUE(signal) << c.name;
        EXPECT_EQ(signal->count, c.count) << c.name;
        EXPECT_DOUBLE_EQ(signal->fileDuration, c.fileDuration) << c.name;
    }
}

TEST_F(BackfillTest, DescriptorPassMeasuresSavesSilenceAndSkipsUnreadableFiles) {
    const auto tone = addSample("tone.wav", toneWav(44100, 3));
    // The header is valid but there are no frames. The file can be read, so it gets the silent
    // descriptors, unlike the next two, which cannot be decoded.
    const auto empty = addSample("empty.wav", RiffBuilder::wav(WavFormat::pcm(16, 1, 44100), ""));
    const auto broken = addSample("broken.mp3", std::string("not audio at all"));
    const auto missing = addSample("missing.flac");
    // A marker value: if it is still there after the pass, the columns of an unreadable file were
    // left alone and not overwritten with silence.
    db().run("UPDATE samples SET loudness = -33 WHERE id IN (?, ?)", {broken, missing});

    DescriptorBackfill pass(*store, 2);
    Progress progress;
    const auto result = pass.run(progress.handler(), [] { return false; });
    // The unreadable files count as succeeded as well. They have to leave the backlog, or each
    // later run would try them again.
    EXPECT_EQ(result, (IndexRunResult{4, 0, true, std::nullopt}));
    EXPECT_EQ(store->derivations().descriptorBacklog(), 0);

    // The optional tells a NULL column from a number, and at(0) throws if the row is missing.
    auto loudness = [&](std::int64_t id) {
        return db().query("SELECT loudness FROM samples WHERE id = ?", {id}, [](Row& row) { return row.optDouble(0); })
            .at(0);
    };
    ASSERT_TRUE(loudness(tone));
    // A loose bound that shows the tone was measured, without tying the test to the exact loudness
    // formula.
    EXPECT_GT(*loudness(tone), -40);
    EXPECT_EQ(loudness(empty), -120);  // the silent descriptors
    EXPECT_EQ(loudness(broken), -33);  // columns kept, the sample left the backlog
    EXPECT_EQ(loudness(missing), -33);
}

TEST_F(BackfillTest, DescriptorPassSaveErrorAndCancellation) {
    // The rows have no files, which keeps the test quick: an unreadable sample is still saved. In
    // a fresh table the ids run from 1 to 450, so id 300, refused by the trigger below, falls in
    // the second page of 200.
    addSamples(450);
    // The second page fails inside its transaction.
    db().run("CREATE TRIGGER refuse BEFORE INSERT ON derivations WHEN NEW.sample_id = 300 "
             "BEGIN SELECT RAISE(ABORT, 'disk is full'); END");
    // Three workers and pages of 200.
    DescriptorBackfill failing(*store, 3, 200);
    const auto failed = failing.run({}, [] { return false; });
    EXPECT_EQ(failed.succeeded, 200);
    EXPECT_FALSE(failed.completed);
    ASSERT_TRUE(failed.saveError);
    EXPECT_NE(failed.saveError->find("disk is full"), std::string::npos);
    // 450 less the 200 of the first page. The whole second page is rolled back, including rows
    // that were written before the refused one.
    EXPECT_EQ(store->derivations().descriptorBacklog(), 250);

    // Without this the next run could meet the same refusal, and the cancellation would not be
    // tested on its own.
    db().run("DROP TRIGGER refuse");
    // One worker: polled at the start, before its first job, after it.
    std::atomic<int> polls{0};
    DescriptorBackfill canceled(*store, 1, 200);
    const auto stopped = canceled.run({}, [&] { return ++polls >= 3; });
    // The third poll comes after one finished job. That job is saved although its page was cut
    // short, which takes the backlog from 250 to 249.
    EXPECT_EQ(stopped, (IndexRunResult{1, 0, false, std::nullopt}));
    EXPECT_EQ(store->derivations().descriptorBacklog(), 249);
}

TEST_F(BackfillTest, PassesEndWhenADerivationRowKeepsAnotherIndexingTime) {
    addSample("a.wav");
    const auto odd = addSample("b.wav");
    addSample("c.wav");
    // A row written under an older indexing time: recording keeps it, so the
    // sample stays in both backlogs after its save.
    db().run("INSERT INTO derivations(sample_id, indexed_at) VALUES(?, 50)", {odd});
    for (const bool descriptors : {true, false}) {
        Progress progress;
        std::atomic<int> polls{0};
        const auto guard = [&] { return ++polls > 200; };  // a pass that never ends gets stopped
        // Pages of one sample make a repeat show at once: a loop restarting from the front would
        // be handed b again and again. The arguments differ, as DescriptorBackfill takes workers
        // and then the page size, while FileInfoBackfill takes the page size first.
        const auto result = descriptors ? DescriptorBackfill(*store, 2, 1).run(progress.handler(), guard)
                                        : FileInfoBackfill(*store, 1).run(progress.handler(), guard);
        EXPECT_EQ(result, (IndexRunResult{3, 0, true, std::nullopt})) << descriptors;
        // The sample b counts as done for this run, so progress reaches the full total even though
        // b stays in the backlog.
        EXPECT_EQ(progress.calls.back(), std::make_pair(std::int64_t(3), std::int64_t(3))) << descriptors;
    }
    EXPECT_EQ(store->derivations().descriptorBacklog(), 1);
    EXPECT_EQ(store->fileMeta().locationBacklog(), 1);
}

TEST_F(BackfillTest, FileInfoPassReadsWavChunksAndSendsOtherFilesToTheGeneralReaders) {
    // INAM is the title entry of a RIFF INFO list, so the title "Rain" can be found in the WAV's
    // own chunks.
    const auto tagged = addSample(
        "tagged.wav",
        RiffBuilder().fmt(WavFormat::pcm(16, 1, 8000)).data(RiffBuilder::pcm16({1, 2})).info({{"INAM", "Rain"}}).bytes());
    const auto bare = addSample("bare.wav", toneWav(8000, 0.01));
    std::vector<float> frames(800, 0.25f);
    ASSERT_TRUE(writeSoundFile(dir / "files" / "song.mp3", SoundFormat::mp3, 8000, 1, frames));
    // The file was already written under this name, so only the row is added.
    const auto song = addSample("song.mp3");

    // Atomic, because the readers may be called from worker threads.
    std::atomic<int> generalReads{0};
    FileInfoBackfill::Readers readers{[&](const std::filesystem::path&) -> std::optional<GeoPoint> {
                                          ++generalReads;
                                          return GeoPoint::make(48.5, 2.25);
                                      },
                                      [](const std::filesystem::path& url) {
                                          FileMetadata meta;
                                          meta.title = url.filename().native();
                                          return meta;
                                      }};
    FileInfoBackfill pass(*store, 500, readers);

    // Jobs come in id order, so a page of two holds just the two WAV files. readBatch reads
    // without saving, which is why the full run below still finds all three samples.
    const auto wavOnly = pass.readBatch(store->fileMeta().locationJobs(2, 0), 4, [] { return false; });
    EXPECT_EQ(wavOnly.size(), 2u);
    EXPECT_EQ(generalReads, 0);

    const auto result = pass.run({}, [] { return false; });
    EXPECT_EQ(result, (IndexRunResult{3, 0, true, std::nullopt}));
    // One call for three files: the WAV files went through their own reader in the full run as
    // well.
    EXPECT_EQ(generalReads, 1);
    EXPECT_EQ(store->fileMeta().locationBacklog(), 0);
    EXPECT_EQ(store->fileMeta().fileMetadata(tagged).value().title, "Rain");
    EXPECT_EQ(store->fileMeta().fileMetadata(song).value().title, "song.mp3");
    EXPECT_EQ(db().scalarInt("SELECT COUNT(*) FROM samples WHERE latitude = 48.5 AND id = ?", {song}), 1);
    // The file has no location, but the reading is recorded as 2 all the same. Without that mark
    // it would come back in the next run.
    EXPECT_EQ(db().scalarInt("SELECT location FROM derivations WHERE sample_id = ?", {bare}), 2);
}

TEST_F(BackfillTest, FileInfoCancellationSkipsTheGeneralReaders) {
    // Even numbers become MP3 and odd ones WAV, so the first job is s0.mp3 and the second s1.wav.
    // No files are written.
    for (int i = 0; i < 6; ++i) addSample(numbered(i, i % 2 == 0 ? ".mp3" : ".wav"));
    std::atomic<int> generalReads{0};
    FileInfoBackfill::Readers readers{[&](const std::filesystem::path&) -> std::optional<GeoPoint> {
                                          ++generalReads;
                                          return std::nullopt;
                                      },
                                      [](const std::filesystem::path&) { return FileMetadata{}; }};
    FileInfoBackfill pass(*store, 500, readers);
    std::atomic<int> polls{0};
    // The single worker polls before its first job and after each: it leaves
    // the MP3 for the general readers, reads one WAV, then stops.
    const auto items = pass.readBatch(store->fileMeta().locationJobs(500, 0), 1, [&] { return ++polls >= 3; });
    // The item belongs to s1.wav: a job whose file is missing still yields an item, so it can be
    // saved and leave the backlog.
    EXPECT_EQ(items.size(), 1u);
    // The MP3 that was put aside is dropped after the stop, neither read nor returned, so nothing
    // is recorded for it.
    EXPECT_EQ(generalReads, 0);
}

}  // namespace
}  // namespace velk::test
