// Writing a whole bank: what is refused before the card is touched, how an
// old bank is replaced and where it goes, what a failure at any step leaves,
// and that no fault or power loss costs a file the user had.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "TestSupport/BankSends.hpp"
#include "TestSupport/CardBuilder.hpp"
#include "TestSupport/CardFaults.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkCore/Features/Devices/Drives/DeviceSendError.hpp"
#include "VelkCore/Features/Devices/Profiles/DeviceProfile.hpp"
#include "VelkCore/Features/Devices/Sending/DeviceSender.hpp"
#include "VelkCore/Features/Devices/Sending/DeviceSource.hpp"
#include "VelkCore/Features/Devices/Sending/LiveCardFileManager.hpp"
#include "VelkCore/Support/Files/Cards/CardSnapshot.hpp"

namespace velk {
namespace {

namespace fs = std::filesystem;

// Writes whole banks with sendBank and checks the folder it answers, the sentence of each error
// and the state of the card afterwards. The requests come from bankRequest and draw on one shared
// library outside the cards. Tests that need a fault at a certain step first record a clean run to
// learn the number of that call, then repeat the send on a new card made the same way, so equal
// setups must give equal sequences of calls. The last two tests go through the calls of a send,
// with faults and then with power losses, and treat the flush as the dividing line.
DeviceSender bankWriterExporter(const DeviceProfile& profile) {
    return DeviceSender(profile.layout(), std::make_shared<DeviceSendNotes>());
}

// The Trash of a mounted volume is kept for each user under the user id, so id 1000 gives
// .Trash-1000. Asking for the id at run time keeps the tests independent of who runs them.
std::string trashFolderName() { return ".Trash-" + std::to_string(::getuid()); }

// The paths are relative to the card, so a caller has to join them to its root again before
// reading.
std::vector<std::string> setAsideEntries(const fs::path& card) {
    std::vector<std::string> found;
    for (const auto& [path, entry] : CardSnapshot::of(card).entries)
        if (path.find(".velk-") != std::string::npos) found.push_back(path);
    return found;
}

// The library every case sends from, outside every card.
const fs::path& bankWriterLibrary() {
    // A local static is built on the first call and lives until the program ends, so requests kept
    // in other statics can go on naming files in it.
    static const test::TempDir library("library");
    // The value means nothing; the initialiser is there to run the loop once, however often the
    // function is called.
    static const bool written = [] {
        // Nine files are one more than a bank of eight holds, which lets a test ask for too many.
        for (int i = 0; i < 9; ++i)
            test::writeFile(library / ("Sample" + std::to_string(i) + ".wav"), test::bankSendWav(300, i + 3));
        return true;
    }();
    (void)written;
    return library.path();
}

DeviceBankRequest bankRequest(std::optional<std::string> set, std::int64_t number, int samples, bool replace,
                              int firstSlot = 0) {
    // The name New ends up in the info.txt of a bank on the Squid Salmple card, where it can be
    // told from the Old that makeOldDrumsBank writes.
    DeviceBankRequest request{std::move(set), number, "New", {}, replace};
    // Slots count by position, so empty ones push the samples back: firstSlot 1 with two samples
    // gives empty, Sample0, Sample1. With firstSlot 3 and no samples the list has entries but
    // nothing to send.
    for (int i = 0; i < firstSlot; ++i) request.slots.push_back(std::nullopt);
    for (int i = 0; i < samples; ++i)
        request.slots.push_back(test::bankSource(bankWriterLibrary() / ("Sample" + std::to_string(i) + ".wav")));
    return request;
}

// The old Bank 2 of set Drums on a Squid Salmple card.
void makeOldDrumsBank(const fs::path& card) {
    test::writeFile(card / "ALM022/Set Drums/Bank 2/1/Old kick.wav", "the user's kick");
    test::writeFile(card / "ALM022/Set Drums/Bank 2/2/Old snare.wav", "the user's snare");
    test::writeFile(card / "ALM022/Set Drums/Bank 2/info.txt", "Old\n");
    // With the Trash made beforehand, its empty folders are part of the snapshot a test takes
    // before sending. A send that is undone must leave them there, and empty.
    fs::create_directories(card / trashFolderName() / "files");
    fs::create_directories(card / trashFolderName() / "info");
}

class BankWriterTest : public ::testing::Test {
protected:
    LiveCardFileManager live;
};

TEST_F(BankWriterTest, RefusalsLeaveTheCardAsItWas) {
    // Bank 16 is the first number past a range that starts at 0. Both kit cases leave slot 1
    // empty, so Sample0 falls on voice 2; one of them asks to replace a kit, which must survive
    // the refusal.
    const struct Case {
        const char* name;
        const DeviceProfile& profile;
        std::function<void(test::CardBuilder&)> make;
        DeviceBankRequest request;
        std::string sentence;
    } cases[] = {
        {"no slots", DeviceProfile::squidSalmple(), [](test::CardBuilder&) {}, bankRequest("Drums", 2, 0, false),
         "Add at least one sample."},
        {"only empty slots", DeviceProfile::squidSalmple(), [](test::CardBuilder&) {},
         bankRequest("Drums", 2, 0, false, 3), "Add at least one sample."},
        {"nine slots", DeviceProfile::squidSalmple(), [](test::CardBuilder&) {}, bankRequest("Drums", 2, 9, false),
         "A bank holds 8 samples."},
        {"bank 16 of a zero-based device", DeviceProfile::radioMusic(), [](test::CardBuilder&) {},
         bankRequest(std::nullopt, 16, 1, false), "Choose Bank 00 to Bank 15."},
        {"a new set beyond the limit", DeviceProfile::squidSalmple(),
         [](test::CardBuilder& c) {
             // Sixteen sets reach the limit, so Drums would be the seventeenth.
             for (int i = 1; i <= 16; ++i) c.folder("ALM022/Set S" + std::to_string(i) + "/Bank 1");
         },
         bankRequest("Drums", 2, 1, false), "The module reads at most 16 bank sets per stick."},
        {"an existing bank without replacing", DeviceProfile::squidSalmple(),
         [](test::CardBuilder& c) { c.file("ALM022/Set Drums/Bank 2/1/Kick.wav"); }, bankRequest("Drums", 2, 1, false),
         "Set Drums/Bank 2 already exists on the stick."},
        {"a kit without voice 1", DeviceProfile::rample(), [](test::CardBuilder&) {},
         bankRequest(std::nullopt, 1, 2, false, 1),
         "A kit needs a voice 1 sample, or the module will not open it. Add one on voice 1."},
        {"replacing a kit without voice 1", DeviceProfile::rample(),
         [](test::CardBuilder& c) { c.file("A0/1 Kick.wav", "old kick"); }, bankRequest(std::nullopt, 1, 2, true, 1),
         "A kit needs a voice 1 sample, or the module will not open it. Add one on voice 1."},
        {"the card's file limit", DeviceProfile::radioMusic(),
         [](test::CardBuilder& c) {
             // i % 8 spreads the files evenly, 100 in each of the folders 00 to 07. Bank 9 is not
             // among them, so its one sample would be file 801.
             for (int i = 0; i < 800; ++i) c.file("0" + std::to_string(i % 8) + "/S" + std::to_string(i) + ".wav");
         },
         bankRequest(std::nullopt, 9, 1, false),
         "Radio Music reads at most 800 audio files on a card, and this send would make 801. Send fewer."},
    };
    for (const Case& c : cases) {
        test::CardBuilder card;
        card.folder("ALM022");
        c.make(card);
        // Taken after the case has set up its card, so even an empty set or bank folder left by a
        // refused send would show as a difference.
        const CardSnapshot before = CardSnapshot::of(card.volume());
        try {
            bankWriterExporter(c.profile).sendBank(c.request, card.volume(), live);
            ADD_FAILURE() << "no error for " << c.name;
        } catch (const DeviceSendError& error) {
            EXPECT_EQ(std::string(error.what()), c.sentence) << c.name;
        }
        EXPECT_EQ(CardSnapshot::of(card.volume()), before) << c.name;
        EXPECT_TRUE(test::leftStagingFolders().empty()) << c.name;
    }
}

TEST_F(BankWriterTest, AnExistingSetTakesANewBankWhateverTheNumberOfSets) {
    test::CardBuilder card;
    // The same sixteen sets that leave no room for a new one. S3 is among them, so this send adds
    // a bank and not a set.
    for (int i = 1; i <= 16; ++i) card.folder("ALM022/Set S" + std::to_string(i) + "/Bank 1");
    const fs::path bank = bankWriterExporter(DeviceProfile::squidSalmple())
                              .sendBank(bankRequest("S3", 4, 2, false), card.volume(), live);
    EXPECT_EQ(bank, card / "ALM022/Set S3/Bank 4");
    EXPECT_TRUE(fs::is_regular_file(bank / "1/Sample0.wav"));
    EXPECT_TRUE(fs::is_regular_file(bank / "2/Sample1.wav"));
    EXPECT_EQ(test::readFile(bank / "info.txt"), "New\n");
}

TEST_F(BankWriterTest, ReplacingPutsTheOldBankInTheTrashUnderItsOwnNameAndPath) {
    test::CardBuilder card;
    makeOldDrumsBank(card.volume());
    const fs::path bank = bankWriterExporter(DeviceProfile::squidSalmple())
                              .sendBank(bankRequest("Drums", 2, 3, true), card.volume(), live);
    EXPECT_EQ(bank, card / "ALM022/Set Drums/Bank 2");
    EXPECT_TRUE(fs::is_regular_file(bank / "3/Sample2.wav"));
    // Both banks have a folder 1, so the old kick would still be here if the new bank had been
    // written into the old one.
    EXPECT_FALSE(fs::exists(bank / "1/Old kick.wav"));
    EXPECT_EQ(test::readFile(bank / "info.txt"), "New\n");
    EXPECT_TRUE(setAsideEntries(card.volume()).empty());
    const fs::path trash = card / trashFolderName();
    // The bank lies in the Trash under its own name, not under the hidden one it had while set
    // aside.
    EXPECT_EQ(test::readFile(trash / "files/Bank 2/1/Old kick.wav"), "the user's kick");
    const std::string info = test::readFile(trash / "info/Bank 2.trashinfo");
    // The record gives the bank's original place relative to the card's root, with each space
    // written as %20. A file manager needs this to put the bank back where it was.
    EXPECT_NE(info.find("Path=ALM022/Set%20Drums/Bank%202\n"), std::string::npos) << info;
    EXPECT_TRUE(test::leftStagingFolders().empty());
}

TEST_F(BankWriterTest, ReplacingANamedFileBankAtTheCardLimitCountsItsFilesAsFreed) {
    test::CardBuilder card;
    // Bank 03 holds 100 of the 800 files. Replacing them with two gives 800 - 100 + 2 = 702, while
    // a count that ignored the freed files would reach 802 and refuse the send.
    for (int i = 0; i < 800; ++i) card.file("0" + std::to_string(i % 8) + "/S" + std::to_string(i) + ".wav");
    const fs::path bank = bankWriterExporter(DeviceProfile::radioMusic())
                              .sendBank(bankRequest(std::nullopt, 3, 2, true), card.volume(), live);
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(bank)) names.insert(entry.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"Sample0.wav", "Sample1.wav"}));
}

TEST_F(BankWriterTest, ANewKitIsWrittenAsVoiceFiles) {
    test::CardBuilder card;
    const fs::path bank = bankWriterExporter(DeviceProfile::rample())
                              .sendBank(bankRequest(std::nullopt, 1, 2, false), card.volume(), live);
    // A kit has no folder for each slot: the file name itself carries the voice number, then a
    // space and the sample's name.
    EXPECT_TRUE(fs::is_regular_file(bank / "1 Sample0.wav")) << bank;
    EXPECT_TRUE(fs::is_regular_file(bank / "2 Sample1.wav"));
}

// A failure once the old bank is set aside puts it back under its name,
// byte for byte, and says why.
TEST_F(BankWriterTest, FailuresAfterTheOldBankWasSetAsidePutItBack) {
    // A corrupt copy is not reported by the copy itself, so the second case depends on the new
    // bank being read back. The third injects nothing and blocks the Trash on the card instead.
    const struct Case {
        const char* name;
        std::string operation;  // the first call of this kind fails as `mode`
        test::CardFault mode;
        std::string sentence;
        bool trashRefused = false;
    } cases[] = {
        {"a copy onto the card", "copyFile", test::CardFault::fail,
         "The new bank could not be written, so the old one was put back. Sample0.wav: "},
        {"a slot differing on read-back", "copyFile", test::CardFault::corrupt,
         "The new bank could not be written, so the old one was put back. The new bank did not read back as it was "
         "written, so the old one was put back."},
        {"a refused Trash", "", test::CardFault::fail, "The new bank could not be written, so the old one was put back. ",
         true},
    };
    for (const Case& c : cases) {
        test::CardBuilder card;
        makeOldDrumsBank(card.volume());
        if (c.trashRefused) {
            fs::remove_all(card / trashFolderName());
            // A plain file under the Trash's name keeps a folder from being made there, so the old
            // bank cannot be moved into it. The snapshot below includes this file, which must
            // survive as well.
            test::writeFile(card / trashFolderName(), "not a folder");
        }
        const CardSnapshot before = CardSnapshot::of(card.volume());
        test::FaultyCardFileManager faulty(live);
        if (!c.operation.empty()) {
            // The clean run happens on a card of its own and serves to find the call to strike. If
            // the first copyFile is at index 4, failAt gets 5, as it counts from 1.
            const auto calls = test::recordCardCalls(makeOldDrumsBank, [](CardFileManager& files, const fs::path& v) {
                bankWriterExporter(DeviceProfile::squidSalmple()).sendBank(bankRequest("Drums", 2, 2, true), v, files);
            });
            for (std::size_t i = 0; i < calls.size(); ++i) {
                if (calls[i].operation == c.operation) {
                    faulty.failAt(i + 1, c.mode);
                    // One fault is enough. The calls after it have to work, because they are what
                    // brings the old bank back.
                    break;
                }
            }
        }
        try {
            bankWriterExporter(DeviceProfile::squidSalmple())
                .sendBank(bankRequest("Drums", 2, 2, true), card.volume(), faulty);
            ADD_FAILURE() << "no error for " << c.name;
        } catch (const DeviceSendError& error) {
            // Just the beginning is compared, since some cases stop before the cause of the
            // failure, as after "Sample0.wav: ".
            EXPECT_TRUE(std::string(error.what()).starts_with(c.sentence)) << c.name << ": " << error.what();
        }
        EXPECT_EQ(CardSnapshot::of(card.volume()), before) << c.name;
        EXPECT_TRUE(test::leftStagingFolders().empty()) << c.name;
    }
}

TEST_F(BankWriterTest, AnOldBankThatCannotReturnIsNamedWhereItLies) {
    // The recording and the real attempt share this function, so a position found in one is valid
    // in the other.
    const auto write = [](CardFileManager& files, const fs::path& volume) {
        bankWriterExporter(DeviceProfile::squidSalmple()).sendBank(bankRequest("Drums", 2, 2, true), volume, files);
    };
    const auto calls = test::recordCardCalls(makeOldDrumsBank, write);
    test::CardBuilder card;
    makeOldDrumsBank(card.volume());
    test::FaultyCardFileManager faulty(live);
    // The first copy fails, and so does every later move (the way back).
    std::size_t firstCopy = 0;
    // firstCopy also ends the loop: once it is no longer 0, the search stops at the first copy.
    for (std::size_t i = 0; i < calls.size() && !firstCopy; ++i)
        if (calls[i].operation == "copyFile") firstCopy = i + 1;
    // Stops the test here, since a position of 0 would send the faults below to the wrong calls.
    ASSERT_GT(firstCopy, 0U);
    faulty.failAt(firstCopy, test::CardFault::fail);
    // Strikes the 19 calls after the copy whatever they do: with the copy at call 5, these are
    // calls 6 to 24. The clean-up fails along with the way back.
    for (std::size_t call = firstCopy + 1; call < firstCopy + 20; ++call) faulty.failAt(call, test::CardFault::fail);
    try {
        write(faulty, card.volume());
        ADD_FAILURE() << "no error";
    } catch (const DeviceSendError& error) {
        // The sentence is checked at both ends because the rest of the hidden name in its middle
        // is not known to the test.
        const std::string what = error.what();
        EXPECT_TRUE(what.starts_with("The new bank could not be written, and the old one could not be put back. It "
                                     "is in .velk-old-"))
            << what;
        EXPECT_TRUE(what.ends_with(" on the stick.")) << what;
    }
    const std::vector<std::string> aside = setAsideEntries(card.volume());
    // front() needs at least one entry, so an empty list has to end the test here.
    ASSERT_FALSE(aside.empty());
    // The first entry is the folder the old bank was moved to. Its contents are whole even though
    // the send failed twice over, so the place named in the error is of real use to the user.
    EXPECT_EQ(test::readFile(card / aside.front() / "1/Old kick.wav"), "the user's kick");
}

TEST_F(BankWriterTest, ReadBackFailureOfANewBankRemovesIt) {
    test::CardBuilder card;
    card.folder("ALM022");
    const CardSnapshot before = CardSnapshot::of(card.volume());
    // The recording needs the same start as the card above, a lone ALM022 folder, or the call
    // numbers would not match.
    const auto calls = test::recordCardCalls([](const fs::path& v) { fs::create_directories(v / "ALM022"); },
                                             [](CardFileManager& files, const fs::path& v) {
                                                 bankWriterExporter(DeviceProfile::squidSalmple())
                                                     .sendBank(bankRequest("Drums", 2, 1, false), v, files);
                                             });
    test::FaultyCardFileManager faulty(live);
    // Strikes each copy the clean run made, not just the first one.
    for (std::size_t i = 0; i < calls.size(); ++i)
        if (calls[i].operation == "copyFile") faulty.failAt(i + 1, test::CardFault::corrupt);
    try {
        bankWriterExporter(DeviceProfile::squidSalmple())
            .sendBank(bankRequest("Drums", 2, 1, false), card.volume(), faulty);
        ADD_FAILURE() << "no error";
    } catch (const DeviceSendError& error) {
        // There was no old bank to put back, so the sentence speaks of removing the new one
        // instead.
        EXPECT_EQ(std::string(error.what()), "The new bank did not read back as it was written, so it was removed.");
    }
    // The set folder this send made goes with the bank.
    EXPECT_EQ(CardSnapshot::of(card.volume()), before);
}

// One send to be repeated under many faults. make must build the same files each time, because
// call numbers learned on one card are used on the next.
struct BankFaultFixture {
    const char* name;
    const DeviceProfile* profile;
    std::function<void(const fs::path&)> make;
    DeviceBankRequest request;
};

const std::vector<BankFaultFixture>& bankFaultFixtures() {
    // Covers a replaced bank of folders, a new bank and a replaced bank of plain files. The new
    // bank goes beside a set of the user's, so that case has a file to lose as well.
    static const std::vector<BankFaultFixture> fixtures{
        {"replacing a bank of channel folders", &DeviceProfile::squidSalmple(), makeOldDrumsBank,
         bankRequest("Drums", 2, 2, true)},
        {"a new bank in a new set", &DeviceProfile::squidSalmple(),
         [](const fs::path& card) { test::writeFile(card / "ALM022/Set Live/Bank 1/1/Kick.wav", "the user's"); },
         bankRequest("Drums", 3, 2, false)},
        {"replacing a named-file bank", &DeviceProfile::radioMusic(),
         [](const fs::path& card) {
             test::writeFile(card / "03/Old.wav", "old one");
             test::writeFile(card / "03/Older.wav", "old two");
         },
         bankRequest(std::nullopt, 3, 1, true)},
    };
    return fixtures;
}

// The card's files without the Trash's records, which carry each run's date.
std::multiset<std::string> bankFileHashes(const fs::path& card) {
    // The snapshot is a copy to be changed: the records are dropped from it, and the card keeps
    // them.
    CardSnapshot snapshot = CardSnapshot::of(card);
    std::erase_if(snapshot.entries, [](const auto& entry) { return entry.first.ends_with(".trashinfo"); });
    // The result holds hashes and no paths, so a file moved to the Trash still counts as present.
    // Being a multiset, it also counts how many files share the same bytes.
    return test::sendFileHashes(snapshot);
}

TEST(BankWriterFaultTest, EveryFaultBeforeTheFlushLeavesTheCardAsItWas) {
    for (const BankFaultFixture& fixture : bankFaultFixtures()) {
        const auto write = [&fixture](CardFileManager& files, const fs::path& card) {
            bankWriterExporter(*fixture.profile).sendBank(fixture.request, card, files);
        };
        const std::size_t flush = test::sendFlushCall(test::recordCardCalls(fixture.make, write));
        // Without a flush in the clean run, the comparisons with its position below would mean
        // nothing.
        ASSERT_GT(flush, 0U) << fixture.name;
        for (const test::CardFaultRun& run : test::runEveryCardFault(fixture.make, write)) {
            const std::string where = std::string(fixture.name) + ", call " + std::to_string(run.call) + " (" +
                                      run.struck.operation + " " + run.struck.item.filename().string() + "), " +
                                      std::string(test::toString(run.mode)) + "\n" + run.callList;
            // A move the layer reports as failed although it happened counts
            // as done, so only a call that did nothing must end the send; the
            // flush once the old bank is in the Trash only makes that move
            // last, as the new bank was flushed before it was read back.
            if (run.call < flush && run.mode != test::CardFault::halfAct) {
                EXPECT_TRUE(run.error.has_value()) << where;
            }
            // Past the flush the send counts as done, so a failing call must no longer reach the
            // caller. With the flush at call 12, calls from 13 on fall here, and call 12 itself
            // may end either way.
            if (run.call > flush) {
                EXPECT_FALSE(run.error.has_value()) << where << run.error.value_or("");
            }
            // Holds wherever the fault struck: a send that reports an error must have put the card
            // back exactly, while one that reports none may have changed it.
            if (run.error) {
                EXPECT_EQ(run.after, run.before) << where << *run.error;
            }
            EXPECT_TRUE(test::leftStagingFolders().empty()) << where;
        }
    }
}

// Before the flush a power loss keeps every original file's bytes on the
// card (the old bank's in the Trash included); after it every file the
// send leaves is there.
TEST(BankWriterFaultTest, APowerLossAtAnyCallLosesNoFile) {
    // In the fast style the child is forked at the statement itself and shares the card made just
    // before. The threadsafe style would start the test program again for each call.
    GTEST_FLAG_SET(death_test_style, "fast");
    for (const BankFaultFixture& fixture : bankFaultFixtures()) {
        const auto write = [&fixture](CardFileManager& files, const fs::path& card) {
            bankWriterExporter(*fixture.profile).sendBank(fixture.request, card, files);
        };
        const std::vector<test::CardCall> recorded = test::recordCardCalls(fixture.make, write);
        const std::size_t flush = test::sendFlushCall(recorded);
        std::multiset<std::string> sent;
        {
            // An undisturbed send gives the hashes a finished card must hold, which are the
            // measure for losses after the flush.
            test::TempDir card("card");
            fixture.make(card.path());
            LiveCardFileManager live;
            write(live, card.path());
            sent = bankFileHashes(card.path());
        }
        for (std::size_t call = 1; call <= recorded.size(); ++call) {
            // Each call gets a new card, as the child really writes to it and the parent reads
            // what was left.
            test::TempDir card("card");
            fixture.make(card.path());
            const std::multiset<std::string> original = bankFileHashes(card.path());
            // The exit code tells two endings apart: 0 when the child was cut off at the chosen
            // call, and 1 when the send ran to its end without reaching it. _exit skips the
            // destructors of statics, so the child does not tear down the shared library that the
            // parent still uses.
            EXPECT_EXIT(
                {
                    LiveCardFileManager live;
                    test::FaultyCardFileManager faulty(live);
                    faulty.crashAt(call);
                    write(faulty, card.path());
                    ::_exit(1);
                },
                ::testing::ExitedWithCode(0), "");
            test::removeLeftStagingFolders();  // the cut-off child could not
            const std::multiset<std::string> after = bankFileHashes(card.path());
            // A loss at the flush itself still counts as before it. With the flush at call 12,
            // calls 1 to 12 are held to the original files and later ones to those of the finished
            // send.
            const std::multiset<std::string>& kept = call <= flush ? original : sent;
            // Asks for at least as many copies, not equally many: half-written or extra files may
            // remain after a power loss, but two files with the same bytes must both still be
            // there.
            for (const std::string& hash : kept)
                EXPECT_GE(after.count(hash), kept.count(hash)) << fixture.name << ", power lost at call " << call;
        }
    }
}

}  // namespace
}  // namespace velk
