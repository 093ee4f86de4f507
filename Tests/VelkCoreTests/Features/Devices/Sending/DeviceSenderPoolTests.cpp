// Sending samples into a folder of a device's Pool: the destination checks,
// the entry limit, the free names, the folder that must stay inside the
// Pool, and that a failure at any call leaves the card as it was.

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

// The layout comes from the profile passed in, which may be a changed copy, and each call gets its
// own notes, so sends do not share any.
DeviceSender poolExporter(const DeviceProfile& profile) {
    return DeviceSender(profile.layout(), std::make_shared<DeviceSendNotes>());
}

// The folder and its eight files, Sample0 to Sample7, are made once on first use and shared by the
// tests in this process, so no test may change them. The folder is declared before the flag
// because the flag's initializer writes into it.
const fs::path& poolLibrary() {
    static const test::TempDir library("library");
    static const bool written = [] {
        for (int i = 0; i < 8; ++i)
            test::writeFile(library / ("Sample" + std::to_string(i) + ".wav"), test::bankSendWav(200, i + 5));
        return true;
    }();
    (void)written;
    return library.path();
}

// The count may be 0, which gives the empty list one refusal needs, and may not pass 8, the number
// of files in the library. A name given here goes to all the sources, which is how tests get
// several samples of one name.
std::vector<DeviceSource> poolSources(int count, const std::string& name = "") {
    std::vector<DeviceSource> sources;
    for (int i = 0; i < count; ++i) {
        DeviceSource source = test::bankSource(poolLibrary() / ("Sample" + std::to_string(i) + ".wav"));
        if (!name.empty()) source.name = name;
        sources.push_back(source);
    }
    return sources;
}

// Works on a copy, so the shared profile stays as it is. The dot is added to the characters names
// may hold for the case that types "../x".
DeviceProfile poolDotProfile() {
    DeviceProfile profile = DeviceProfile::squidSalmple();
    profile.names.extraCharacters += ".";
    return profile;
}

// Keeps the order of the written paths, so a comparison checks which sample got which number as
// well as the names.
std::vector<std::string> poolNames(const std::vector<fs::path>& written) {
    std::vector<std::string> names;
    for (const fs::path& file : written) names.push_back(file.filename().string());
    return names;
}

class PoolWriterTest : public ::testing::Test {
protected:
    LiveCardFileManager live;
};

TEST_F(PoolWriterTest, RefusalsMakeNothing) {
    // The table below holds a reference to this profile, so it has to be declared first and live
    // as long as the table.
    const DeviceProfile dots = poolDotProfile();
    // The set has two ways of being absent: no value at all, and an empty string, which the
    // Octatrack case uses and which is refused as no choice. The samples field is a count for the
    // source list.
    const struct Case {
        const char* name;
        const DeviceProfile& profile;
        std::function<void(test::CardBuilder&)> make;
        int samples;
        std::optional<std::string> set;
        std::string typed;
        std::string sentence;
    } cases[] = {
        {"no sources", DeviceProfile::squidSalmple(), [](test::CardBuilder&) {}, 0, std::nullopt, "",
         "Add at least one sample."},
        {"a per-set Pool without a set", DeviceProfile::octatrack(), [](test::CardBuilder&) {}, 1, "", "",
         "Choose a set: Octatrack keeps a separate AUDIO folder in each one."},
        {"a set that is gone", DeviceProfile::octatrack(), [](test::CardBuilder& c) { c.folder("Other/AUDIO"); }, 1,
         "Live", "", "Set Live is no longer on the stick."},
        {"a set without its Pool folder", DeviceProfile::octatrack(),
         [](test::CardBuilder& c) { c.file("Live/project.work").folder("Other/AUDIO"); }, 1, "Live", "",
         "Set Live has no AUDIO folder, so nothing was sent. Nothing was made."},
        {"the top of a card read by folders", DeviceProfile::distingSD(), [](test::CardBuilder&) {}, 1, std::nullopt,
         "", "Choose a folder for the samples: disting mk4/EX reads samples from folders, not from the top of the card."},
        {"a folder inside a fixed folder", DeviceProfile::arbhar(), [](test::CardBuilder&) {}, 1, std::nullopt,
         "1_1_sample/x", "arbhar reads only its 36 fixed folders; choose one of them, not a folder inside one."},
        {"a folder the device keeps", DeviceProfile::distingSD(), [](test::CardBuilder&) {}, 1, std::nullopt, "midi",
         "\u201Cmidi\u201D is a folder disting mk4/EX keeps for itself, so no samples are sent there."},
        {"a typed path leaving the Pool", dots, [](test::CardBuilder& c) { c.folder("ALM022/Pool"); }, 1,
         std::nullopt, "../x", "That is not a sample or folder inside the Pool."},
        {"a full folder", DeviceProfile::squidSalmple(),
         [](test::CardBuilder& c) {
             // 250 files plus the 7 sent would make 257, one over the limit of 256. The test after
             // this one sends 6 and is accepted, so the two fix the limit from both sides.
             for (int i = 0; i < 250; ++i) c.file("ALM022/Pool/Full/S" + std::to_string(i) + ".wav");
         },
         7, std::nullopt, "Full", "Pool/Full would hold more than 256 entries, which the module cannot browse."},
    };
    for (const Case& c : cases) {
        test::CardBuilder card;
        card.folder("ALM022");
        c.make(card);
        // Taken after the case has set up its card, so the comparison below covers just what the
        // send does.
        const CardSnapshot before = CardSnapshot::of(card.volume());
        try {
            poolExporter(c.profile).sendToPool(poolSources(c.samples), c.set, c.typed, card.volume(), live);
            ADD_FAILURE() << "no error for " << c.name;
        } catch (const DeviceSendError& error) {
            EXPECT_EQ(std::string(error.what()), c.sentence) << c.name;
        }
        EXPECT_EQ(CardSnapshot::of(card.volume()), before) << c.name;
        EXPECT_TRUE(test::leftStagingFolders().empty()) << c.name;
    }
}

// 250 files and 6 more make exactly 256, which is allowed. Counting the two dot files would give
// 258 and a refusal.
TEST_F(PoolWriterTest, AFolderTakesSamplesUpToItsLimitNotCountingHiddenEntries) {
    test::CardBuilder card;
    for (int i = 0; i < 250; ++i) card.file("ALM022/Pool/Full/S" + std::to_string(i) + ".wav");
    card.file("ALM022/Pool/Full/.hidden").file("ALM022/Pool/Full/._S1.wav");
    const auto written =
        poolExporter(DeviceProfile::squidSalmple()).sendToPool(poolSources(6), std::nullopt, "full", card.volume(), live);
    EXPECT_EQ(written.size(), 6U);
    // The folder was typed as "full", and the samples must land in the existing "Full" without a
    // second folder in the other spelling.
    EXPECT_EQ(written.front().parent_path(), card / "ALM022/Pool/Full");
}

// The card starts empty, so the typed name is matched against the profile's fixed folders and not
// against a folder already present.
TEST_F(PoolWriterTest, AFixedFolderIsMatchedWhateverItsCase) {
    test::CardBuilder card;
    const auto written = poolExporter(DeviceProfile::arbhar())
                             .sendToPool(poolSources(1), std::nullopt, "1_1_SAMPLE", card.volume(), live);
    ASSERT_EQ(written.size(), 1U);
    EXPECT_TRUE(fs::is_regular_file(written.front()));
}

// Both samples of a case carry the same name, so the second has to avoid the first as well as the
// files on the card. Numbering starts at 2: with Kick.wav present the two become Kick 2.wav and
// Kick 3.wav. A name with nothing showable falls back to Sample.
TEST_F(PoolWriterTest, NamesTakeTheNextFreeNumberAndLeaveExistingFilesAlone) {
    const struct Case {
        const char* name;
        std::vector<std::string> existing;
        std::string sampleName;
        std::vector<std::string> expected;
    } cases[] = {
        {"two of one name", {}, "Kick", {"Kick.wav", "Kick 2.wav"}},
        {"one already there", {"Kick.wav"}, "Kick", {"Kick 2.wav", "Kick 3.wav"}},
        {"only unshowable characters", {}, "\u2603\u2603", {"Sample.wav", "Sample 2.wav"}},
    };
    for (const Case& c : cases) {
        test::CardBuilder card;
        card.folder("ALM022/Pool/Drums");
        for (const std::string& name : c.existing) card.file("ALM022/Pool/Drums/" + name, "the user's");
        const auto written = poolExporter(DeviceProfile::squidSalmple())
                                 .sendToPool(poolSources(2, c.sampleName), std::nullopt, "Drums", card.volume(), live);
        EXPECT_EQ(poolNames(written), c.expected) << c.name;
        for (const std::string& name : c.existing)
            EXPECT_EQ(test::readFile(card / "ALM022/Pool/Drums" / name), "the user's") << c.name;
    }
}

// The Pool folder already exists, so it is not among the answered folders; those are the two the
// send had to make, parent before child.
TEST_F(PoolWriterTest, TheFoldersMadeAreAnsweredOutermostFirst) {
    test::CardBuilder card;
    card.folder("ALM022/Pool");
    const DeviceSender::PoolWrite result = poolExporter(DeviceProfile::squidSalmple())
                                                 .sendToPoolTracked(poolSources(1), std::nullopt, "Kicks/Deep",
                                                                      card.volume(), live);
    EXPECT_EQ(result.createdFolders,
              (std::vector<fs::path>{card / "ALM022/Pool/Kicks", card / "ALM022/Pool/Kicks/Deep"}));
    ASSERT_EQ(result.written.size(), 1U);
    EXPECT_EQ(result.written.front(), card / "ALM022/Pool/Kicks/Deep/Sample0.wav");
}

TEST_F(PoolWriterTest, TheThirdOfFiveCopiesFailingLeavesTheCardAsItWas) {
    // Setup and send are kept apart so that the recording and the faulted run go through the same
    // steps, which is what makes the call number found in one valid in the other.
    const auto make = [](const fs::path& card) { test::writeFile(card / "ALM022/Pool/Old.wav", "the user's"); };
    const auto write = [](CardFileManager& files, const fs::path& card) {
        poolExporter(DeviceProfile::squidSalmple()).sendToPool(poolSources(5), std::nullopt, "New", card, files);
    };
    const auto calls = test::recordCardCalls(make, write);
    std::size_t third = 0;
    // The copy counter rises only on copy calls, and the loop stops at the third. The value kept
    // is its number among all calls, counted from 1, with 0 for not found.
    for (std::size_t i = 0, copies = 0; i < calls.size() && !third; ++i)
        if (calls[i].operation == "copyFile" && ++copies == 3) third = i + 1;
    ASSERT_GT(third, 0U);
    test::CardBuilder card;
    make(card.volume());
    const CardSnapshot before = CardSnapshot::of(card.volume());
    test::FaultyCardFileManager faulty(live);
    faulty.failAt(third, test::CardFault::halfAct);
    EXPECT_THROW(write(faulty, card.volume()), DeviceSendError);
    // By then two samples are on the card in a folder the send made itself, so undoing has to
    // remove both files and the folder and leave the user's file alone.
    EXPECT_EQ(CardSnapshot::of(card.volume()), before);
}

// One card and one send to be run again and again with a fault at a different call. The profile is
// a pointer kept in a static list, so it must point to a profile that lives as long as the program
// uses the list.
struct PoolFaultFixture {
    const char* name;
    const DeviceProfile* profile;
    std::function<void(const fs::path&)> make;
    std::optional<std::string> set;
    std::string typed;
};

// In the last two cards the user's file has the name of one of the two samples sent, so a send
// that wrote over it would be caught. In the first, the send goes to a new folder below the user's
// file.
const std::vector<PoolFaultFixture>& poolFaultFixtures() {
    static const std::vector<PoolFaultFixture> fixtures{
        {"a new folder in a named Pool", &DeviceProfile::squidSalmple(),
         [](const fs::path& card) { test::writeFile(card / "ALM022/Pool/Kicks/Sample0.wav", "the user's"); },
         std::nullopt, "Kicks/Deep"},
        {"a set's Pool", &DeviceProfile::octatrack(),
         [](const fs::path& card) { test::writeFile(card / "Live/AUDIO/Sample1.wav", "the user's"); }, "Live", ""},
        {"loose files at the top", &DeviceProfile::nebulae(),
         [](const fs::path& card) { test::writeFile(card / "Sample0.wav", "the user's"); }, std::nullopt, ""},
    };
    return fixtures;
}

TEST(PoolWriterFaultTest, EveryFaultBeforeTheFlushLeavesTheCardAsItWas) {
    for (const PoolFaultFixture& fixture : poolFaultFixtures()) {
        const auto write = [&fixture](CardFileManager& files, const fs::path& card) {
            poolExporter(*fixture.profile).sendToPool(poolSources(2), fixture.set, fixture.typed, card, files);
        };
        const std::vector<test::CardCall> recorded = test::recordCardCalls(fixture.make, write);
        // Without recorded calls there would be nothing to strike, and the loop below could pass
        // with nothing checked.
        ASSERT_FALSE(recorded.empty()) << fixture.name;
        for (const test::CardFaultRun& run : test::runEveryCardFault(fixture.make, write)) {
            const std::string where = std::string(fixture.name) + ", call " + std::to_string(run.call) + " (" +
                                      run.struck.operation + " " + run.struck.item.filename().string() + "), " +
                                      std::string(test::toString(run.mode)) + "\n" + run.callList;
            // An error is required as well as an unchanged card: a send that swallowed the fault
            // and answered success would leave the user without the samples and without a reason.
            EXPECT_TRUE(run.error.has_value()) << where;
            EXPECT_EQ(run.after, run.before) << where;
            EXPECT_TRUE(test::leftStagingFolders().empty()) << where;
        }
    }
}

TEST(PoolWriterFaultTest, APowerLossAtAnyCallKeepsEveryOriginalFile) {
    // The fast style forks and carries on from this point, so the child works on the same card
    // folder the parent checks afterwards. The threadsafe style runs the test again from its start
    // in the child, which would make a different temporary card.
    GTEST_FLAG_SET(death_test_style, "fast");
    for (const PoolFaultFixture& fixture : poolFaultFixtures()) {
        const auto write = [&fixture](CardFileManager& files, const fs::path& card) {
            poolExporter(*fixture.profile).sendToPool(poolSources(2), fixture.set, fixture.typed, card, files);
        };
        // Besides giving the number of calls, this runs the send once in the parent, so the shared
        // library folder exists before a child is forked and is not made anew in each one.
        const std::vector<test::CardCall> recorded = test::recordCardCalls(fixture.make, write);
        for (std::size_t call = 1; call <= recorded.size(); ++call) {
            test::TempDir card("card");
            fixture.make(card.path());
            // A multiset keeps the count of files with equal content, so losing one of two
            // identical files would still be noticed.
            const std::multiset<std::string> original = test::sendFileHashes(CardSnapshot::of(card.path()));
            // The child should end with code 0 at the chosen call. Code 1 is reached only if the
            // send returned without getting there, which fails the check. Leaving through _exit
            // skips static destructors, so the child does not delete the library folder that the
            // parent still needs.
            EXPECT_EXIT(
                {
                    LiveCardFileManager live;
                    test::FaultyCardFileManager faulty(live);
                    faulty.crashAt(call);
                    write(faulty, card.path());
                    ::_exit(1);
                },
                ::testing::ExitedWithCode(0), "");
            // A process that stops midway can't clear up its staging folder, so the parent does
            // it; otherwise it would be counted against later tests that expect none.
            test::removeLeftStagingFolders();
            const std::multiset<std::string> after = test::sendFileHashes(CardSnapshot::of(card.path()));
            // More copies than before are accepted, since new samples may have reached the card
            // before the stop. Paths are not compared, just that the content of the user's files
            // is still there.
            for (const std::string& hash : original)
                EXPECT_GE(after.count(hash), original.count(hash)) << fixture.name << ", power lost at call " << call;
        }
    }
}

}  // namespace
}  // namespace velk
