// Replacing items on a card through the set-aside journal: what it makes,
// what it moves back, and what it never touches.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "TestSupport/CardBuilder.hpp"
#include "TestSupport/CardFaults.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkCore/Features/Devices/Drives/DeviceSendError.hpp"
#include "VelkCore/Features/Devices/Sending/DeviceOverwrite.hpp"
#include "VelkCore/Features/Devices/Sending/LiveCardFileManager.hpp"
#include "VelkCore/Support/Files/Cards/CardSnapshot.hpp"

namespace velk {
namespace {

namespace fs = std::filesystem;

// Runs DeviceOverwrite on card folders built by the tests and checks both the bytes left on them
// and the order of the recorded file calls. A replacement goes in stages: a prepare call puts the
// new item on the card under a hidden .velk-new name, commit moves the old items into a hidden
// .velk-old folder and the new one to its place, and finish removes what was set aside. After a
// failure, rollback undoes the work and answers where the items lie that it could not return. The
// fixed stamp makes the hidden names predictable, so the tests can spell them out.
constexpr const char* journalStamp = "abcd1234";

class DeviceOverwriteTest : public ::testing::Test {
protected:
    DeviceOverwriteTest() : files(live), overwrite(files, journalStamp) {
        test::writeFile(library / "Kick.wav", "new kick");
        test::writeFile(library / "Snare.wav", "new snare");
    }

    // The index (from 1) of the n-th recorded call of this operation.
    static std::size_t nthCall(const std::vector<test::CardCall>& calls, const std::string& operation, int n) {
        // The && skips the decrement for other operations, so n counts down on matches alone. With
        // makeFolder, moveItem, moveItem and n = 2, the match at index 2 brings n to 0 and the
        // answer is 3.
        for (std::size_t i = 0; i < calls.size(); ++i)
            if (calls[i].operation == operation && --n == 0) return i + 1;
        // Positions count from 1, so 0 is free to mean that there was no such call.
        return 0;
    }
    // Looks for the marker anywhere in the path, so items inside a set-aside folder are listed as
    // well as the folder itself.
    std::vector<std::string> hiddenEntries() const {
        std::vector<std::string> hidden;
        for (const auto& [path, entry] : CardSnapshot::of(card.volume()).entries)
            if (path.find(".velk-") != std::string::npos) hidden.push_back(path);
        return hidden;
    }
    // Replaces Bank/Kick.wav, setting aside Bank/A.wav and Bank/B.wav.
    void prepareKickOverAB() {
        // Neither old item is called Kick.wav, so the destination's part and the old name's part
        // of a set-aside name can be told apart.
        card.file("Bank/A.wav", "old a").file("Bank/B.wav", "old b");
        overwrite.prepareFile(library / "Kick.wav", card / "Bank/Kick.wav", {card / "Bank/A.wav", card / "Bank/B.wav"});
    }
    // Calls rollback on the same journal whose commit has just thrown halfway, so the journal must
    // still know which moves it made.
    void commitAndRollBack(std::vector<fs::path>& stranded) {
        EXPECT_THROW(overwrite.commit(), DeviceSendError);
        stranded = overwrite.rollback();
    }

    test::TempDir library{"library"};
    test::CardBuilder card;
    // Members are built in the order of declaration, whatever the initialiser list says. The
    // recorder wraps live and the journal works through the recorder, so these three must stay in
    // this order.
    LiveCardFileManager live;
    test::FaultyCardFileManager files;
    DeviceOverwrite overwrite;
};

TEST_F(DeviceOverwriteTest, AReplacementWithoutOldItemsNeedsNoSetAsideFolder) {
    card.folder("Bank");
    overwrite.prepareFile(library / "Kick.wav", card / "Bank/Kick.wav", {});
    overwrite.commit();
    overwrite.finish();
    EXPECT_EQ(test::readFile(card / "Bank/Kick.wav"), "new kick");
    // Looking at the recorded calls catches a folder that was made and removed again, which the
    // card's final state would not show.
    EXPECT_EQ(nthCall(files.calls(), "makeFolder", 1), 0U) << files.callList();
    EXPECT_TRUE(hiddenEntries().empty());
}

TEST_F(DeviceOverwriteTest, SetAsideFoldersAreOnePerBankFolder) {
    card.file("Bank 1/Kick.wav", "old").file("Bank 1/Snare.wav", "old").file("Bank 2/Kick.wav", "old");
    overwrite.prepareFile(library / "Kick.wav", card / "Bank 1/Kick.wav", {card / "Bank 1/Kick.wav"});
    overwrite.prepareFile(library / "Snare.wav", card / "Bank 1/Snare.wav", {card / "Bank 1/Snare.wav"});
    overwrite.prepareFile(library / "Kick.wav", card / "Bank 2/Kick.wav", {card / "Bank 2/Kick.wav"});
    overwrite.commit();
    std::vector<fs::path> made;
    for (const test::CardCall& call : files.calls())
        if (call.operation == "makeFolder") made.push_back(call.item);
    // Bank 1 has two replaced files but one folder: the second replacement there reuses it. A
    // folder for each file would give three entries here.
    EXPECT_EQ(made, (std::vector<fs::path>{card / "Bank 1/.velk-old-abcd1234", card / "Bank 2/.velk-old-abcd1234"}));
    overwrite.finish();
    EXPECT_TRUE(hiddenEntries().empty());
    EXPECT_EQ(test::readFile(card / "Bank 1/Snare.wav"), "new snare");
}

TEST_F(DeviceOverwriteTest, OldItemsAreSetAsideUnderTheDestinationsName) {
    prepareKickOverAB();
    // Preparing leaves A.wav and B.wav where they are and adds just the hidden copy. The set-aside
    // folder first appears in commit.
    EXPECT_EQ(hiddenEntries(), (std::vector<std::string>{"Bank/.velk-new-abcd1234-Kick.wav"}));
    overwrite.commit();
    // The name is the destination's name, the old item's index in the list and its own name:
    // Kick.wav, 0 and A.wav give Kick.wav-0-A.wav. The index keeps two old items of one
    // destination apart.
    EXPECT_EQ(test::readFile(card / "Bank/.velk-old-abcd1234/Kick.wav-0-A.wav"), "old a");
    EXPECT_EQ(test::readFile(card / "Bank/.velk-old-abcd1234/Kick.wav-1-B.wav"), "old b");
    overwrite.finish();
    EXPECT_EQ(test::readFile(card / "Bank/Kick.wav"), "new kick");
    EXPECT_FALSE(fs::exists(card / "Bank/A.wav"));
    EXPECT_TRUE(hiddenEntries().empty());

    // The card is flushed after the last move in and before anything set aside goes.
    const auto& calls = files.calls();
    // Moves one and two set A and B aside, and the third brings the new file in.
    const std::size_t lastMove = nthCall(calls, "moveItem", 3);
    // Removing the old bytes before this flush would risk a power loss that leaves neither the old
    // nor the new sample on the card.
    const std::size_t sync = nthCall(calls, "syncVolume", 1);
    const std::size_t firstRemoval = nthCall(calls, "removeItem", 1);
    EXPECT_GT(lastMove, 0U);
    EXPECT_EQ(sync, lastMove + 1) << files.callList();
    EXPECT_GT(firstRemoval, sync) << files.callList();
    // Positions count from 1 and the vector from 0, hence the minus one. The first removal names
    // the set-aside folder itself, not a file in it.
    EXPECT_EQ(calls[firstRemoval - 1].item, card / "Bank/.velk-old-abcd1234");
}

TEST_F(DeviceOverwriteTest, AFailedSetAsideMovesTheFirstOldItemBack) {
    prepareKickOverAB();
    // The calls made while preparing are already counted. If there were 2 of them, commit's first
    // three calls are 3, 4 and 5, and call 5, the move of B, fails.
    files.failAt(files.calls().size() + 3, test::CardFault::fail);  // makeFolder, move A, move B
    std::vector<fs::path> stranded;
    commitAndRollBack(stranded);
    EXPECT_TRUE(stranded.empty());
    // A had been moved and has to come back, while B's failed move left it in place.
    EXPECT_EQ(test::readFile(card / "Bank/A.wav"), "old a");
    EXPECT_EQ(test::readFile(card / "Bank/B.wav"), "old b");
    EXPECT_FALSE(fs::exists(card / "Bank/Kick.wav"));
    // finish was not called, so rollback itself has to clear the hidden copy and the emptied
    // set-aside folder.
    EXPECT_TRUE(hiddenEntries().empty()) << files.callList();
}

TEST_F(DeviceOverwriteTest, ItemsThatCannotGoBackStayWithTheirFolderAndAreAllAnswered) {
    // Built on the fixture's card just to write the expected places down. Each case runs on a card
    // of its own, so the loop moves these paths over to it.
    const fs::path aside = card / "Bank/.velk-old-abcd1234";
    const struct {
        std::vector<std::size_t> failingMovesBack;  // 1: B (undone first), 2: A
        // In the order the old items were given, not the order of undoing: A comes first although
        // B is tried first.
        std::vector<fs::path> stranded;
        std::optional<std::string> sentence;
    } cases[] = {
        {{1}, {aside / "Kick.wav-1-B.wav"},
         "The old sample could not be put back. It is in Bank/.velk-old-abcd1234/Kick.wav-1-B.wav on the drive."},
        {{1, 2}, {aside / "Kick.wav-0-A.wav", aside / "Kick.wav-1-B.wav"},
         "2 old samples could not be put back. The first is in Bank/.velk-old-abcd1234/Kick.wav-0-A.wav on the drive."},
    };
    for (const auto& c : cases) {
        test::CardBuilder freshCard;
        LiveCardFileManager freshLive;
        test::FaultyCardFileManager faulty(freshLive);
        DeviceOverwrite journal(faulty, journalStamp);
        freshCard.file("Bank/A.wav", "old a").file("Bank/B.wav", "old b");
        journal.prepareFile(library / "Kick.wav", freshCard / "Bank/Kick.wav",
                            {freshCard / "Bank/A.wav", freshCard / "Bank/B.wav"});
        const std::size_t moveIn = faulty.calls().size() + 4;  // makeFolder, move A, move B, move in
        faulty.failAt(moveIn, test::CardFault::fail);
        // The moves are undone last first, so the call after the failed move in takes B back and
        // the next one A. Offset 1 strands B alone; offsets 1 and 2 strand both.
        for (const std::size_t back : c.failingMovesBack) faulty.failAt(moveIn + back, test::CardFault::fail);
        EXPECT_THROW(journal.commit(), DeviceSendError);
        std::vector<fs::path> expected;
        // lexically_relative works on the text of the paths: it strips the fixture card's root and
        // leaves Bank/.velk-old-abcd1234/..., which is then joined to the fresh card.
        for (const fs::path& place : c.stranded) expected.push_back(freshCard / place.lexically_relative(card.volume()));
        const std::vector<fs::path> stranded = journal.rollback();
        EXPECT_EQ(stranded, expected) << faulty.callList();
        EXPECT_EQ(DeviceOverwrite::strandedSentence(stranded, freshCard.volume()), c.sentence);
        for (const fs::path& place : stranded) EXPECT_TRUE(fs::exists(place)) << place;
        if (c.failingMovesBack.size() == 1) {
            EXPECT_EQ(test::readFile(freshCard / "Bank/A.wav"), "old a");
        }
        // The hidden copy goes even when old items are stranded, since the library still has that
        // sample. The set-aside folder must stay, as it holds the old ones.
        EXPECT_FALSE(fs::exists(freshCard / "Bank/.velk-new-abcd1234-Kick.wav"));
    }
    EXPECT_EQ(DeviceOverwrite::strandedSentence({}, card.volume()), std::nullopt);
}

TEST_F(DeviceOverwriteTest, ACorruptCopyReplacesNothing) {
    card.file("Bank/Kick.wav", "old kick");
    const CardSnapshot before = CardSnapshot::of(card.volume());
    // The first call is the copy to the hidden name. It is struck so that its bytes differ, and
    // preparing has to notice this before any old item moves.
    files.failAt(1, test::CardFault::corrupt);
    try {
        overwrite.prepareFile(library / "Kick.wav", card / "Bank/Kick.wav", {card / "Bank/Kick.wav"});
        ADD_FAILURE() << "no error";
    } catch (const DeviceSendError& error) {
        EXPECT_EQ(error, DeviceSendError::failed(
                             "The copy of Kick.wav on the stick did not match, so nothing was replaced."));
    }
    // Rollback must also work when commit never ran. Nothing was moved, so nothing can be
    // stranded, but the bad copy has to go.
    EXPECT_TRUE(overwrite.rollback().empty());
    EXPECT_EQ(CardSnapshot::of(card.volume()), before);
}

TEST_F(DeviceOverwriteTest, NamesAlreadyOnTheCardAreRefusedAndLeftAlone) {
    const struct {
        const char* present;  // relative to the card
        DeviceSendError error;
    } cases[] = {
        // Left by an interrupted run, or put there by someone else.
        {"Bank/.velk-new-abcd1234-Kick.wav", DeviceSendError::exists(".velk-new-abcd1234-Kick.wav")},
        {"Bank/.velk-old-abcd1234", DeviceSendError::exists(".velk-old-abcd1234")},
        // A destination that appeared although the writer replaces nothing there.
        {"Bank/Kick.wav", DeviceSendError::exists("Kick.wav")},
    };
    for (const auto& c : cases) {
        test::CardBuilder freshCard;
        // The entry is a plain file even under the .velk-old name, where the journal would make a
        // folder. The name being taken is enough for a refusal.
        freshCard.file("Bank/Snare.wav", "old snare").file(c.present, "someone else's");
        const CardSnapshot before = CardSnapshot::of(freshCard.volume());
        DeviceOverwrite journal(live, journalStamp);
        try {
            // The try spans preparing and committing, so the test does not fix which of them
            // refuses. Snare.wav comes first, which gives the rollback work of its own to undo.
            journal.prepareFile(library / "Snare.wav", freshCard / "Bank/Snare.wav", {freshCard / "Bank/Snare.wav"});
            journal.prepareFile(library / "Kick.wav", freshCard / "Bank/Kick.wav", {});
            journal.commit();
            ADD_FAILURE() << "no error for " << c.present;
            journal.finish();
        } catch (const DeviceSendError& error) {
            EXPECT_EQ(error, c.error) << error.what();
            EXPECT_TRUE(journal.rollback().empty());
        }
        // The foreign entry may carry exactly the name this journal would use, so rollback must
        // remove what it made itself and not whatever matches the pattern.
        EXPECT_EQ(CardSnapshot::of(freshCard.volume()), before) << c.present;
    }
}

TEST_F(DeviceOverwriteTest, ChannelFoldersReplaceFoldersAndLegacyFiles) {
    card.file("Bank 1/Chan-3.wav", "legacy").file("Bank 1/Chan-1/old.wav", "old");
    // Here the old item is a file whose name differs from the new folder's. The next call replaces
    // a folder of the same name, whose old.wav must not be merged into the new one.
    overwrite.prepareChannelFolder(library / "Kick.wav", card / "Bank 1/Chan-3", {card / "Bank 1/Chan-3.wav"});
    overwrite.prepareChannelFolder(library / "Snare.wav", card / "Bank 1/Chan-1", {card / "Bank 1/Chan-1"});
    overwrite.commit();
    overwrite.finish();
    const CardSnapshot after = CardSnapshot::of(card.volume());
    std::vector<std::string> paths;
    for (const auto& [path, entry] : after.entries) paths.push_back(path);
    // Comparing the whole listing would also show a leftover Chan-3.wav, old.wav or hidden entry.
    EXPECT_EQ(paths, (std::vector<std::string>{"Bank 1", "Bank 1/Chan-1", "Bank 1/Chan-1/Snare.wav", "Bank 1/Chan-3",
                                               "Bank 1/Chan-3/Kick.wav"}));
    EXPECT_EQ(test::readFile(card / "Bank 1/Chan-3/Kick.wav"), "new kick");
}

TEST_F(DeviceOverwriteTest, EntriesOfAnInterruptedRunOutliveALaterOne) {
    card.file("Bank/Kick.wav", "old").file("Bank/.velk-old-99999999/Kick.wav-0-Kick.wav", "older").file(
        "Bank/.velk-new-99999999-Kick.wav", "half");
    overwrite.prepareFile(library / "Kick.wav", card / "Bank/Kick.wav", {card / "Bank/Kick.wav"});
    overwrite.commit();
    overwrite.finish();
    // The other stamp alone marks these entries as belonging to another run, so finish must go by
    // the full stamp and not by the .velk- prefix.
    EXPECT_EQ(hiddenEntries(), (std::vector<std::string>{"Bank/.velk-new-99999999-Kick.wav", "Bank/.velk-old-99999999",
                                                         "Bank/.velk-old-99999999/Kick.wav-0-Kick.wav"}));
    EXPECT_EQ(DeviceOverwrite::newStamp().size(), 8U);
}

}  // namespace
}  // namespace velk
