// Whatever single card call of a bank send fails, half happens, corrupts its
// copy or is cut off by a power loss, no file the user had on the card is
// lost: before the card is flushed the card is left exactly as it was, and a
// power loss keeps every original file's bytes somewhere on it.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "TestSupport/BankSends.hpp"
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

// One send onto a prepared card. When addTo has a value the send is an add of the first samples
// files and slots is ignored; otherwise each slot is placed.
struct SendFixture {
    const char* name;
    // Not owned. The fixtures live in a static list, so this must point to a profile that lives as
    // long, as the built-ins do.
    const DeviceProfile* profile;
    std::vector<std::pair<std::string, std::string>> cardFiles;  // relative path, bytes
    std::optional<std::string> set;
    // Entry i receives Sample<i>.wav, so there can be at most four, the number of files in
    // faultLibrary.
    std::vector<std::pair<std::int64_t, std::int64_t>> slots;    // place: bank and channel of each sample
    std::optional<std::int64_t> addTo;                           // add: the bank
    int samples = 0;
};

// The library every fixture sends from, outside every card.
const fs::path& faultLibrary() {
    // Static, so the folder is shared by all fixtures and the lambda below writes its files once,
    // on the first call. The bool exists only to trigger that.
    static const test::TempDir library("library");
    static const bool written = [] {
        for (int i = 0; i < 4; ++i)
            test::writeFile(library / ("Sample" + std::to_string(i) + ".wav"), test::bankSendWav(600, i + 7));
        return true;
    }();
    (void)written;
    return library.path();
}

// The cards hold files that the send meets as well as files it has no business with. In "named
// files" two existing items differ only in extension; in "adding named files" the card's
// 05/Sample0.wav has the same name as the first sample added to bank 5, but the user's bytes.
const std::vector<SendFixture>& sendFixtures() {
    static const std::vector<SendFixture> fixtures{
        {"channel folders with a legacy file", &DeviceProfile::squidSalmple(),
         {{"ALM022/Set Drums/Bank 1/1/Old.wav", "old one"},
          {"ALM022/Set Drums/Bank 1/Chan-2.wav", "legacy two"},
          {"ALM022/Set Drums/Bank 1/info.txt", "Kicks\n"}},
         "Drums", {{1, 1}, {1, 2}, {1, 3}, {2, 1}}, std::nullopt, 0},
        {"slot files", &DeviceProfile::queenOfPentacles(), {{"1/1.wav", "old one"}, {"1/3.wav", "old three"}},
         std::nullopt, {{1, 1}, {1, 2}, {2, 4}}, std::nullopt, 0},
        {"named files", &DeviceProfile::radioMusic(),
         {{"00/Kick.aif", "old aiff"}, {"00/Kick.wav", "other kick"}, {"settings.txt", "x"}}, std::nullopt,
         {{0, 1}, {0, 3}, {1, 1}}, std::nullopt, 0},
        {"voices", &DeviceProfile::rample(), {{"A0/1 Kick.wav", "old kick"}, {"A0/2 Snare.wav", "old snare"}},
         std::nullopt, {{1, 2}, {1, 3}, {2, 1}}, std::nullopt, 0},
        {"reels", &DeviceProfile::morphagene(), {{"mg1.wav", "old reel"}, {"notes.txt", "mine"}}, std::nullopt,
         {{1, 1}, {1, 2}}, std::nullopt, 0},
        {"adding to channel folders", &DeviceProfile::squidSalmple(),
         {{"ALM022/Bank 3/1/Old.wav", "old one"}, {"ALM022/Bank 3/3", ""}}, std::nullopt, {}, 3, 3},
        {"adding named files", &DeviceProfile::radioMusic(), {{"05/Sample0.wav", "the user's"}}, std::nullopt, {}, 5,
         2},
    };
    return fixtures;
}

// The returned function keeps a reference to the fixture, so the fixture must outlive it; those
// from sendFixtures do.
test::CardMake makeSendCard(const SendFixture& fixture) {
    return [&fixture](const fs::path& card) {
        for (const auto& [path, bytes] : fixture.cardFiles) {
            // A list of files can't express an empty folder, so a path ending in "/3" with no
            // bytes stands for one, as "ALM022/Bank 3/3" does. Another path without bytes would
            // become an empty file.
            if (path.ends_with("/3") && bytes.empty()) fs::create_directories(card / path);  // an empty channel folder
            else test::writeFile(card / path, bytes);
        }
    };
}

test::CardWrite sendWrite(const SendFixture& fixture) {
    return [&fixture](CardFileManager& files, const fs::path& card) {
        // Built anew on each run, so nothing a faulted send noted reaches the next one.
        const DeviceSender exporter(fixture.profile->layout(), std::make_shared<DeviceSendNotes>());
        // Tests for presence, not value, because 0 is a valid bank number.
        if (fixture.addTo) {
            std::vector<DeviceSource> sources;
            for (int i = 0; i < fixture.samples; ++i)
                sources.push_back(test::bankSource(faultLibrary() / ("Sample" + std::to_string(i) + ".wav")));
            exporter.add(sources, fixture.set, *fixture.addTo, card, files);
            return;
        }
        // Pairs samples and slots by index: in the first fixture Sample3.wav goes to bank 2,
        // channel 1.
        std::vector<DevicePlacedSource> sources;
        for (std::size_t i = 0; i < fixture.slots.size(); ++i)
            sources.push_back(test::bankPlaced(faultLibrary() / ("Sample" + std::to_string(i) + ".wav"),
                                               fixture.slots[i].first, fixture.slots[i].second));
        exporter.place(sources, fixture.set, {{2, "New"}}, card, true, files);
    };
}

TEST(BankSendFaultTest, EveryFaultBeforeTheFlushLeavesTheCardAsItWas) {
    for (const SendFixture& fixture : sendFixtures()) {
        // A run without faults gives the call list, and with it the position of the flush that
        // divides the expectations below.
        const std::vector<test::CardCall> recorded = test::recordCardCalls(makeSendCard(fixture), sendWrite(fixture));
        const std::size_t flush = test::sendFlushCall(recorded);
        // Calls count from 1. With a flush of 0 every run would land in the later branch and the
        // card would never be compared.
        ASSERT_GT(flush, 0U) << fixture.name;
        for (const test::CardFaultRun& run : test::runEveryCardFault(makeSendCard(fixture), sendWrite(fixture))) {
            const std::string where = std::string(fixture.name) + ", call " + std::to_string(run.call) + " (" +
                                      run.struck.operation + " " + run.struck.item.filename().string() + "), " +
                                      std::string(test::toString(run.mode)) + "\n" + run.callList;
            // The flush itself belongs to the first part: if it fails, the send must report an
            // error and put everything back.
            if (run.call <= flush) {
                EXPECT_TRUE(run.error.has_value()) << where;
                EXPECT_EQ(run.after, run.before) << where;
            } else {
                // From here on the send has succeeded, so a failing call, such as one that clears
                // up, must not be reported as an error.
                EXPECT_FALSE(run.error.has_value()) << where << run.error.value_or("");
            }
            EXPECT_TRUE(test::leftStagingFolders().empty()) << where;
        }
    }
}

// Before the flush a power loss keeps every original file's bytes on the
// card; after it the send has happened, and every file it leaves is there.
TEST(BankSendFaultTest, APowerLossAtAnyCallLosesNoFile) {
    // The fast style forks at the EXPECT_EXIT, so the child writes to this very card folder. The
    // threadsafe style would run the test again from its start in a new process, with another
    // temporary card, and the parent would then inspect a card nobody wrote to.
    GTEST_FLAG_SET(death_test_style, "fast");
    for (const SendFixture& fixture : sendFixtures()) {
        const std::vector<test::CardCall> recorded = test::recordCardCalls(makeSendCard(fixture), sendWrite(fixture));
        const std::size_t flush = test::sendFlushCall(recorded);
        // A multiset, so that two files with equal bytes count as two and losing one of them is
        // noticed.
        std::multiset<std::string> sent;
        {
            // An undisturbed send on a card of its own shows which files must be there once the
            // flush is done.
            test::TempDir card("card");
            makeSendCard(fixture)(card.path());
            LiveCardFileManager live;
            sendWrite(fixture)(live, card.path());
            sent = test::sendFileHashes(CardSnapshot::of(card.path()));
        }
        for (std::size_t call = 1; call <= recorded.size(); ++call) {
            // Each call gets a new card, because the child really changes the files and those
            // changes outlast it.
            test::TempDir card("card");
            makeSendCard(fixture)(card.path());
            const std::multiset<std::string> original = test::sendFileHashes(CardSnapshot::of(card.path()));
            // The child must end with code 0 at the chosen call. Reaching _exit(1) means the send
            // finished without being cut off, which fails the test. _exit also skips destructors
            // and exit handlers, so the child doesn't delete the temporary folders the parent
            // still needs.
            EXPECT_EXIT(
                {
                    LiveCardFileManager live;
                    test::FaultyCardFileManager faulty(live);
                    faulty.crashAt(call);
                    sendWrite(fixture)(faulty, card.path());
                    ::_exit(1);
                },
                ::testing::ExitedWithCode(0), "");
            test::removeLeftStagingFolders();  // the cut-off child could not
            const std::multiset<std::string> after = test::sendFileHashes(CardSnapshot::of(card.path()));
            // A cut at the flush call still counts as before it, so the originals are what must
            // survive.
            const std::multiset<std::string>& kept = call <= flush ? original : sent;
            // At least as many copies, not exactly as many: a cut-off send may leave extra files
            // behind. Paths aren't compared, so an original may lie under another name.
            for (const std::string& hash : kept)
                EXPECT_GE(after.count(hash), kept.count(hash)) << fixture.name << ", power lost at call " << call;
        }
    }
}

TEST(BankSendFaultTest, OnFatASetNameAliasingAnExistingSetIsRefused) {
    test::TempDir card("card");
    test::writeFile(card / "ALM022/Set Drums/Bank 1/1/Kick.wav", "the user's kick");
    test::writeFile(card / "ALM022/Set Drums/Bank 1/info.txt", "Kicks\n");
    const CardSnapshot before = CardSnapshot::of(card.path());
    LiveCardFileManager live;
    test::FatNames fat(live, card.path());
    const DeviceSender exporter(DeviceProfile::squidSalmple().layout(), std::make_shared<DeviceSendNotes>());
    try {
        // FAT ignores trailing dots, so "Drums." names the existing "Set Drums" folder. The sample
        // goes to channel 2 while the user's file is in channel 1, so the refusal comes from the
        // set's name and not from an occupied slot.
        exporter.place({test::bankPlaced(faultLibrary() / "Sample0.wav", 1, 2)}, "Drums.", {}, card.path(), true, fat);
        // Records the failure without leaving the test, so the card is still compared below.
        ADD_FAILURE() << "no error";
    } catch (const DeviceSendError& error) {
        EXPECT_EQ(error.which(), DeviceSendError::Case::exists) << error.what();
    }
    // The refusal must come without traces, not even a new empty folder.
    EXPECT_EQ(CardSnapshot::of(card.path()), before);
}

}  // namespace
}  // namespace velk
