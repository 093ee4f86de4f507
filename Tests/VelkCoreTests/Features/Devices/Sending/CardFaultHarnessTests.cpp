// Whatever single card call fails, half happens, corrupts its copy or is cut
// off by a power loss, a replacement through the journal never loses what
// the card held.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "TestSupport/CardFaults.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkCore/Features/Devices/Drives/DeviceSendError.hpp"
#include "VelkCore/Features/Devices/Sending/DeviceOverwrite.hpp"
#include "VelkCore/Features/Devices/Sending/LiveCardFileManager.hpp"
#include "VelkCore/Support/Files/Cards/CardSnapshot.hpp"

namespace velk {
namespace {

namespace fs = std::filesystem;

// One replacement for the journal. The destination is the new file itself or, for a channel
// folder, the folder that will hold the source under its own name.
struct JournalItem {
    std::string source;       // in the library folder
    std::string destination;  // on the card
    // Card paths the new item takes the place of. They may have another name than the destination,
    // and the list is empty when the item is new.
    std::vector<std::string> oldItems;
    bool channelFolder = false;
};

struct JournalFixture {
    const char* name;
    std::vector<std::pair<std::string, std::string>> cardFiles;  // relative path, bytes
    std::vector<JournalItem> items;
};

// The first fixture covers a replacement under the same name, a plain addition, and a replacement
// under a new name (Hat.wav by Ride.wav). The second replaces a folder by a folder, and a single
// legacy file by a folder.
const std::vector<JournalFixture>& journalFixtures() {
    static const std::vector<JournalFixture> fixtures{
        {"file slots",
         {{"Bank 1/Kick.wav", "old kick"}, {"Bank 1/Snare.wav", "old snare"}, {"Bank 2/Hat.wav", "old hat"}},
         {{"Kick.wav", "Bank 1/Kick.wav", {"Bank 1/Kick.wav"}},
          {"Clap.wav", "Bank 1/Clap.wav", {}},
          {"Ride.wav", "Bank 2/Ride.wav", {"Bank 2/Hat.wav"}}}},
        {"channel folders",
         {{"Bank 1/Chan-1/Old.wav", "old one"}, {"Bank 1/Chan-3.wav", "legacy three"}},
         {{"Kick.wav", "Bank 1/Chan-1", {"Bank 1/Chan-1"}, true},
          {"Ride.wav", "Bank 1/Chan-3", {"Bank 1/Chan-3.wav"}, true}}},
    };
    return fixtures;
}

// The library the fixtures send from, outside every card.
const fs::path& harnessLibrary() {
    static const test::TempDir library("library");
    static const bool written = [] {
        // The name is part of the bytes, so each file has its own hash and a mix-up between items
        // shows. "new Kick.wav" plus the padding makes 3012 bytes.
        for (const char* name : {"Kick.wav", "Clap.wav", "Ride.wav"})
            test::writeFile(library / name, std::string("new ") + name + std::string(3000, '.'));
        return true;
    }();
    (void)written;
    return library.path();
}

// Holds a reference to the fixture, which must outlive the returned function.
test::CardMake makeJournalCard(const JournalFixture& fixture) {
    return [&fixture](const fs::path& card) {
        for (const auto& [path, bytes] : fixture.cardFiles) test::writeFile(card / path, bytes);
    };
}

// A writer as the bank writers use the journal.
test::CardWrite journalWrite(const JournalFixture& fixture) {
    return [&fixture](CardFileManager& files, const fs::path& card) {
        DeviceOverwrite overwrite(files, "feedf00d");
        try {
            // All items are prepared before the single commit, so an error while preparing a later
            // item finds nothing committed yet.
            for (const JournalItem& item : fixture.items) {
                std::vector<fs::path> old;
                for (const std::string& relative : item.oldItems) old.push_back(card / relative);
                if (item.channelFolder)
                    overwrite.prepareChannelFolder(harnessLibrary() / item.source, card / item.destination, old);
                else
                    overwrite.prepareFile(harnessLibrary() / item.source, card / item.destination, old);
            }
            overwrite.commit();
        } catch (const DeviceSendError&) {
            // Rollback runs for errors from preparing and from commit alike. If it reports items
            // it could not put back, the sentence about them replaces the original error, since
            // the user has to know; otherwise the original is rethrown with its case unchanged.
            if (const auto sentence = DeviceOverwrite::strandedSentence(overwrite.rollback(), card))
                throw DeviceSendError::failed(*sentence);
            throw;
        }
        // Outside the try block on purpose of order: after a successful commit nothing may be
        // rolled back any more.
        overwrite.finish();
    };
}

// Hashes without paths, so a file counts as kept under whatever name it has. Folders are skipped,
// and the hash is read only for entries of type "file".
std::set<std::string> fileHashes(const CardSnapshot& snapshot) {
    std::set<std::string> hashes;
    for (const auto& [path, entry] : snapshot.entries)
        if (entry.type == "file") hashes.insert(*entry.sha256);
    return hashes;
}

// Every sent file's bytes at its destination and no prepared copy left.
void expectSent(const JournalFixture& fixture, const CardSnapshot& card, const std::string& where) {
    // Taken once and reused, as the library doesn't change after its first use.
    static const CardSnapshot library = CardSnapshot::of(harnessLibrary());
    for (const JournalItem& item : fixture.items) {
        // For a channel folder this gives, for example, "Bank 1/Chan-1/Kick.wav"; for a file slot
        // the destination is already the whole path.
        const std::string path = item.channelFolder ? item.destination + "/" + item.source : item.destination;
        const auto found = card.entries.find(path);
        // An ASSERT, because the next check dereferences found. It leaves only this helper; the
        // calling test goes on with its next run.
        ASSERT_NE(found, card.entries.end()) << path << " " << where;
        EXPECT_EQ(found->second.sha256, library.entries.at(item.source).sha256) << where;
    }
    // Searches the whole path, so a leftover folder is found as well as a file inside one.
    for (const auto& [path, entry] : card.entries) EXPECT_EQ(path.find(".velk-new-"), std::string::npos) << where;
}

// Position of the last syncVolume, counted from 1 to match the call numbers of the runs; 0 if
// there is none. With syncVolume at indexes 6 and 9 the result is 10.
std::size_t flushCall(const std::vector<test::CardCall>& recorded) {
    std::size_t flush = 0;
    for (std::size_t i = 0; i < recorded.size(); ++i)
        if (recorded[i].operation == "syncVolume") flush = i + 1;
    return flush;
}

TEST(CardFaultHarnessTest, EveryFaultBeforeTheCardIsFlushedLeavesTheCardAsItWas) {
    for (const JournalFixture& fixture : journalFixtures()) {
        const std::vector<test::CardCall> recorded = test::recordCardCalls(makeJournalCard(fixture), journalWrite(fixture));
        const std::size_t flush = flushCall(recorded);
        // Stops here when no flush was recorded, since every call would then count as past it and
        // no card would be compared with its earlier state.
        ASSERT_GT(flush, 0U) << fixture.name;

        for (const test::CardFaultRun& run : test::runEveryCardFault(makeJournalCard(fixture), journalWrite(fixture))) {
            const std::string where = std::string(fixture.name) + ", call " + std::to_string(run.call) + " (" +
                                      run.struck.operation + " " + run.struck.item.filename().string() + "), " +
                                      std::string(test::toString(run.mode)) + "\n" + run.callList;
            // Includes the flush: until it has succeeded, the journal must still be able to undo
            // everything.
            if (run.call <= flush) {
                EXPECT_TRUE(run.error.has_value()) << where;
                EXPECT_EQ(run.after, run.before) << where;
            } else {
                // Past the flush the new items are on the card and the send
                // has succeeded; a set-aside folder that could not be
                // cleared away stays behind.
                EXPECT_FALSE(run.error.has_value()) << where << run.error.value_or("");
                expectSent(fixture, run.after, where);
            }
        }
    }
}

TEST(CardFaultHarnessTest, APowerLossBeforeTheFlushKeepsEveryOriginalFileOnTheCard) {
    // Forking in place keeps the card path the same in child and parent, which the snapshot after
    // the exit relies on.
    GTEST_FLAG_SET(death_test_style, "fast");
    for (const JournalFixture& fixture : journalFixtures()) {
        const std::vector<test::CardCall> recorded = test::recordCardCalls(makeJournalCard(fixture), journalWrite(fixture));
        const std::size_t flush = flushCall(recorded);
        for (std::size_t call = 1; call <= recorded.size(); ++call) {
            test::TempDir card("card");
            makeJournalCard(fixture)(card.path());
            // Read from the card before the child starts, as the child changes these same files.
            const std::set<std::string> original = fileHashes(CardSnapshot::of(card.path()));
            // Code 0 comes from the simulated power loss; code 1 means the write ran to its end
            // without reaching the call. No rollback gets to run in the child, so what is checked
            // below is the bare state at the cut.
            EXPECT_EXIT(
                {
                    LiveCardFileManager live;
                    test::FaultyCardFileManager faulty(live);
                    faulty.crashAt(call);
                    journalWrite(fixture)(faulty, card.path());
                    ::_exit(1);
                },
                ::testing::ExitedWithCode(0), "");
            // Once the flush is done the replacement has happened: what it
            // replaced may already be cleared away.
            const CardSnapshot afterwards = CardSnapshot::of(card.path());
            const std::string where = std::string(fixture.name) + ", power lost at call " + std::to_string(call);
            // Past the flush the originals may be gone, so the new files are checked in their
            // place.
            if (call > flush) {
                expectSent(fixture, afterwards, where);
                continue;
            }
            const std::set<std::string> after = fileHashes(afterwards);
            for (const std::string& hash : original) EXPECT_TRUE(after.contains(hash)) << where;
        }
    }
}

TEST(CardFaultHarnessTest, OnFatAnAliasingNameIsRefusedAndTheExistingItemStays) {
    // The first pair differs only in case. The second also ends in a dot and a space, which FAT
    // drops, so "KICK.WAV. " again means the existing Kick.wav.
    const struct {
        const char* existing;
        const char* sent;
    } cases[] = {{"Bank 1/kick.wav", "Bank 1/Kick.wav"}, {"Bank 1/Kick.wav", "Bank 1/KICK.WAV. "}};
    for (const auto& c : cases) {
        test::TempDir card("card");
        test::writeFile(card / c.existing, "the user's kick");
        const CardSnapshot before = CardSnapshot::of(card.path());
        LiveCardFileManager live;
        test::FatNames fat(live, card.path());
        // No old items are listed, so the existing file is not something this send may replace.
        // cardFiles stays empty because the card was written above and journalWrite doesn't read
        // it.
        const JournalFixture fixture{"alias", {}, {{"Kick.wav", c.sent, {}}}};
        try {
            journalWrite(fixture)(fat, card.path());
            ADD_FAILURE() << "no error for " << c.sent;
        } catch (const DeviceSendError& error) {
            // The case has passed through the catch block in journalWrite, so this also shows that
            // a rollback with nothing stranded keeps the original error.
            EXPECT_EQ(error.which(), DeviceSendError::Case::exists) << error.what();
        }
        // Covers both the user's bytes and the absence of anything prepared before the refusal.
        EXPECT_EQ(CardSnapshot::of(card.path()), before) << c.sent;
    }
}

}  // namespace
}  // namespace velk
