/*
 * Tests the delayed writing of cues from the library into sound files. A test adds samples and
 * cues to the store, marks the sounds as changed, then moves a virtual clock, so the 0.8 second
 * delay passes without real waiting. Each finished attempt reports an Outcome to the fixture's
 * callback, and the tests compare that list with the files and the outbox rows.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "CueLibraryFixture.hpp"
#include "VelkCore/Features/Music/Cues/CueFileReader.hpp"
#include "VelkCore/Features/Music/Cues/CueFileSync.hpp"
#include "VelkCore/Model/Records/IndexRecords.hpp"
#include "VelkCore/Storage/Store/Areas/Editing/LibraryCues.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/Files/FileWriteSerializer.hpp"

namespace velk {
namespace {

using namespace std::chrono_literals;
using Outcome = CueFileSync::Outcome;

class CueFileSyncTest : public test::CueLibraryFixture {
protected:
    // The callback locks because outcomes can arrive on another thread, as in the last test, where
    // flush runs on one of its own.
    CueFileSyncTest()
        : sync(*store, 0.8, [this](const Outcome& outcome) {
              std::lock_guard guard(lock);
              outcomes.push_back(outcome);
          }, clock) {}

    std::vector<Outcome> seen() {
        std::lock_guard guard(lock);
        return outcomes;
    }
    // Moving the clock only makes work due; waiting for it afterwards lets the next line check the
    // result without a race.
    void advance(std::chrono::nanoseconds by) {
        clock.advance(by);
        sync.waitForDue();
    }

    VirtualClock clock;
    std::mutex lock;
    std::vector<Outcome> outcomes;
    // Has to stay the last member: it uses the clock, and its callback uses the lock and the list,
    // so it must be built after them and destroyed before them.
    CueFileSync sync;
};

TEST_F(CueFileSyncTest, ABurstOfMarksIsOneWriteAfterTheLast) {
    const auto id = addSample("a.wav");
    store->cues().insertCue(id, 10, "a");
    // Marks fall at 0, 300 and 600 ms, and each restarts the delay, so the single write is due at
    // 1400 ms. The steps of 799 and 1 ms below pin down that moment.
    for (int i = 0; i < 3; ++i) {
        if (i > 0) advance(300ms);
        sync.markChanged(id);
    }
    advance(799ms);
    EXPECT_TRUE(seen().empty());
    advance(1ms);
    EXPECT_EQ(seen(), std::vector<Outcome>{Outcome::written(id)});
    EXPECT_EQ(CueFileReader::read(fileOf("a.wav")), (std::vector<FileCue>{{10, "a"}}));
    // The outbox row is gone once its write has succeeded, so a later run will not repeat it.
    EXPECT_EQ(generation(id), std::nullopt);
    EXPECT_EQ(sync.waitingCount(), 0u);
    advance(5s);
    EXPECT_EQ(seen().size(), 1u);
}

TEST_F(CueFileSyncTest, EachSoundHasItsOwnDelay) {
    const auto a = addSample("a.wav");
    const auto b = addSample("b.wav");
    store->cues().insertCue(a, 1, "");
    store->cues().insertCue(b, 2, "");
    // Sound a is due at 800 ms, and b, marked at 500 ms, at 1300 ms; marking b must not push a
    // back.
    sync.markChanged(a);
    advance(500ms);
    sync.markChanged(b);
    advance(300ms);
    EXPECT_EQ(seen(), std::vector<Outcome>{Outcome::written(a)});
    advance(500ms);
    EXPECT_EQ(seen(), (std::vector<Outcome>{Outcome::written(a), Outcome::written(b)}));
}

TEST_F(CueFileSyncTest, WhatEachKindOfSoundLeadsTo) {
    const auto aiff = addSample("a.aif", std::string("FORM"));
    // Puts the row in by hand, to show that a format whose cues stay in the app still has its row
    // cleared.
    db().run("INSERT INTO cue_outbox(sample_id, generation) VALUES(?, 4)", {aiff});
    const auto unmarked = addSample("b.wav");
    const auto truncated = addSample("c.wav", wav().substr(0, 30));
    store->cues().insertCue(truncated, 5, "");
    const auto notRiff = addSample("d.wav", "FORM" + wav().substr(4));
    store->cues().insertCue(notRiff, 5, "");
    const auto gone = addSample("e.wav", std::nullopt);
    db().run("UPDATE samples SET status = 'missing' WHERE id = ?", {gone});

    for (auto id : {aiff, unmarked, truncated, notRiff, gone}) sync.markChanged(id);
    advance(1s);
    // Five sounds were marked but three report: the one without cues and the missing one end
    // silently.
    EXPECT_EQ(seen(), (std::vector<Outcome>{Outcome::appOnly(aiff),
                                            Outcome::failed(truncated, "The WAV file is malformed or truncated"),
                                            Outcome::failed(notRiff, "Cannot write cues: not a RIFF/WAVE file")}));
    EXPECT_EQ(generation(aiff), std::nullopt);
    // A failed write keeps its row, so the change is not forgotten.
    EXPECT_EQ(generation(truncated), 1);
    EXPECT_EQ(test::readFile(fileOf("c.wav")), wav().substr(0, 30));
}

TEST_F(CueFileSyncTest, FlushWritesEverythingWaitingAndNothingFiresLater) {
    const auto a = addSample("a.wav");
    const auto b = addSample("b.wav");
    store->cues().insertCue(a, 1, "x");
    store->cues().insertCue(b, 2, "y");
    sync.markChanged(a);
    sync.markChanged(b);
    sync.flush();
    auto after = seen();
    // Sorting by id makes the comparison independent of the order in which flush writes.
    std::sort(after.begin(), after.end(), [](const Outcome& l, const Outcome& r) { return l.sampleID < r.sampleID; });
    EXPECT_EQ(after, (std::vector<Outcome>{Outcome::written(a), Outcome::written(b)}));
    EXPECT_EQ(sync.waitingCount(), 0u);
    advance(2s);
    EXPECT_EQ(seen().size(), 2u);
}

TEST_F(CueFileSyncTest, HeldMarksWaitForTheReleaseOrAreDropped) {
    const auto a = addSample("a.wav");
    const auto b = addSample("b.wav");
    store->cues().insertCue(a, 1, "x");
    store->cues().insertCue(b, 2, "y");
    sync.markChanged(a);
    sync.hold();
    sync.markChanged(b);
    // Neither sound counts as waiting during a hold, not even a, which was marked before it began.
    EXPECT_EQ(sync.waitingCount(), 0u);
    advance(2s);
    EXPECT_TRUE(seen().empty());
    sync.release();
    // After the release a full delay runs for both sounds, the one marked before the hold and the
    // one marked during it.
    advance(800ms);
    EXPECT_EQ(seen().size(), 2u);

    store->cues().insertCue(a, 3, "z");
    sync.hold();
    sync.markChanged(a);
    sync.dropPending();
    sync.release();
    advance(2s);
    EXPECT_EQ(seen().size(), 2u) << "dropped";
}

TEST_F(CueFileSyncTest, PendingWritesOfALastRunArePickedUp) {
    const auto a = addSample("a.wav");
    store->cues().insertCue(a, 1, "x");
    // Nothing was marked here: inserting the cue left an outbox row, and syncPending starts the
    // usual delay from that.
    sync.syncPending();
    EXPECT_EQ(sync.waitingCount(), 1u);
    advance(800ms);
    EXPECT_EQ(seen(), std::vector<Outcome>{Outcome::written(a)});
}

TEST_F(CueFileSyncTest, AWriteWaitsForAnotherWriterOfTheSameFile) {
    const auto a = addSample("a.wav");
    store->cues().insertCue(a, 1, "x");
    sync.markChanged(a);
    FileWriteSerializer::Turn held;
    // Takes the file's turn before the flusher starts, so the flush has to queue behind it.
    FileWriteSerializer::shared().whenTurn(fileOf("a.wav"), [&](FileWriteSerializer::Turn turn) { held = std::move(turn); });
    std::thread flusher([&] { sync.flush(); });
    while (FileWriteSerializer::shared().waiting(fileOf("a.wav")) == 0) std::this_thread::sleep_for(1ms);
    // The loop above has seen the flusher in the queue, so an empty list means that it is blocked,
    // not that it has yet to start.
    EXPECT_TRUE(seen().empty());
    EXPECT_EQ(CueFileReader::read(fileOf("a.wav")), std::vector<FileCue>{});
    // The turn must be given up before the join, or flush would wait for it forever.
    held.release();
    flusher.join();
    EXPECT_EQ(seen(), std::vector<Outcome>{Outcome::written(a)});
}

}  // namespace
}  // namespace velk
