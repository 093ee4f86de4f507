// Joined sends (cued files one per bank on one channel) and collection
// sends (a new set in one placing, or Pool folders group by group, the
// earlier groups' folders undone when a later one fails).

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TestSupport/BankSends.hpp"
#include "TestSupport/CardBuilder.hpp"
#include "TestSupport/CardFaults.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkCore/Features/Devices/Drives/DeviceSendError.hpp"
#include "VelkCore/Features/Devices/Profiles/DeviceProfile.hpp"
#include "VelkCore/Features/Devices/Sending/CollectionPlan.hpp"
#include "VelkCore/Features/Devices/Sending/DeviceCollectionSender.hpp"
#include "VelkCore/Features/Devices/Sending/DeviceJoinedSender.hpp"
#include "VelkCore/Features/Devices/Sending/DeviceSource.hpp"
#include "VelkCore/Features/Devices/Sending/LiveCardFileManager.hpp"
#include "VelkCore/Features/Music/Join/JoinPlanner.hpp"
#include "VelkCore/Support/Files/Cards/CardSnapshot.hpp"

namespace velk {
namespace {

namespace fs = std::filesystem;

// Both statics are set up on the first call and shared by the tests after it, so the sounds are
// written once per run. The folder has to be declared first because the lambda writes into it.
// Tests must treat the files as read-only.
const fs::path& joinedLibrary() {
    static const test::TempDir library("library");
    static const bool written = [] {
        for (int i = 0; i < 12; ++i)
            test::writeFile(library / ("Sample" + std::to_string(i) + ".wav"), test::bankSendWav(400, i + 2));
        return true;
    }();
    (void)written;
    return library.path();
}

// The count may be 0, which gives an empty list, but not more than the 12 files the library
// writes. Beyond that the paths would lead to files that don't exist.
std::vector<JoinSource> joinSources(int count) {
    std::vector<JoinSource> sources;
    for (int i = 0; i < count; ++i) sources.emplace_back(joinedLibrary() / ("Sample" + std::to_string(i) + ".wav"));
    return sources;
}

// One sample a joined file, so the number of files is the number of samples.
DeviceProfile oneCueSquid() {
    // The change is made on a local profile, and the cue settings can be reached without a check
    // because this profile has them.
    DeviceProfile profile = DeviceProfile::squidSalmple();
    profile.cues->maxPerFile = 1;
    return profile;
}

// Finds working folders left behind by a joined send, by the start of their names. The folder
// searched must exist, as the directory iterator throws otherwise.
std::vector<std::string> workFolders(const fs::path& folder) {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().starts_with("velk-squid-join-")) found.push_back(entry.path().string());
    return found;
}

class JoinedSendTest : public ::testing::Test {
protected:
    // Sends the first samples of the shared library to this test's card and returns the slots that
    // were filled, in order. Channel 3 is used unless a test is about the channel.
    std::vector<DeviceSlot> send(const DeviceProfile& profile, int samples, std::int64_t firstBank,
                                 std::int64_t channel = 3) {
        DeviceJoinedSender::Request request;
        request.name = "Joined";
        request.channel = channel;
        request.set = "Drums";
        request.firstBank = firstBank;
        request.bankName = "Loops";
        // Each test has a work folder of its own, so whatever a send leaves there can be found
        // without being mixed up with other programs' temporary files.
        request.workFolder = work.path();
        return DeviceJoinedSender(profile.layout(), std::make_shared<DeviceSendNotes>())
            .send(joinSources(samples), request, card.volume(), live);
    }

    test::CardBuilder card;
    test::TempDir work{"work"};
    LiveCardFileManager live;
};

TEST_F(JoinedSendTest, RefusalsReachNothing) {
    // In the last case one sample per file makes 12 files, and banks 92 to 99 are 8 places, so 12
    // - 8 = 4 don't fit. The send is refused as a whole; the 8 that would fit are not written.
    const struct Case {
        const char* name;
        const DeviceProfile profile;
        int samples;
        std::int64_t firstBank;
        std::int64_t channel;
        std::string sentence;
    } cases[] = {
        {"no samples", DeviceProfile::squidSalmple(), 0, 1, 3, "Add at least one sample."},
        {"no cue points", DeviceProfile::queenOfPentacles(), 2, 1, 1,
         "Endorphin.es Queen of Pentacles does not read cue points, so samples cannot be joined for it."},
        {"channel 9", DeviceProfile::squidSalmple(), 2, 1, 9, "A bank has channels 1 to 8."},
        {"more files than banks", oneCueSquid(), 12, 92, 3,
         "Joining makes 12 files. There are only 99 banks here, so 4 samples do not fit. Nothing was sent."},
    };
    // The set already has a bank, so the snapshot has something to compare. One snapshot serves
    // all cases, because each must leave the card as it found it.
    card.folder("ALM022/Set Drums/Bank 1");
    const CardSnapshot before = CardSnapshot::of(card.volume());
    for (const Case& c : cases) {
        try {
            send(c.profile, c.samples, c.firstBank, c.channel);
            ADD_FAILURE() << "no error for " << c.name;
        } catch (const DeviceSendError& error) {
            EXPECT_EQ(std::string(error.what()), c.sentence) << c.name;
        }
        EXPECT_EQ(CardSnapshot::of(card.volume()), before) << c.name;
        EXPECT_TRUE(workFolders(work.path()).empty()) << c.name;
    }
}

TEST_F(JoinedSendTest, FilesUpToTheLastBankAreAllSentAndAFilledChannelIsReplaced) {
    // Bank 93 already has a file on the channel the send will use. The second joined file lands
    // there, and the old one must be gone afterwards instead of lying beside it.
    card.file("ALM022/Set Drums/Bank 93/3/Old.wav", "the user's").file("ALM022/Set Drums/Bank 93/info.txt", "Old\n");
    // Eight samples at one per file, starting at bank 92, end exactly on bank 99. This is the
    // largest send that still fits from there.
    const std::vector<DeviceSlot> slots = send(oneCueSquid(), 8, 92);
    std::vector<DeviceSlot> expected;
    for (std::int64_t bank = 92; bank <= 99; ++bank) expected.push_back({bank, 3});
    EXPECT_EQ(slots, expected);
    EXPECT_TRUE(fs::is_regular_file(card / "ALM022/Set Drums/Bank 92/3/Joined 01.wav"));
    // The number in the name follows the order of the files, not the bank: bank 92 gets 01 and
    // bank 93 gets 02.
    EXPECT_TRUE(fs::is_regular_file(card / "ALM022/Set Drums/Bank 93/3/Joined 02.wav"));
    EXPECT_FALSE(fs::exists(card / "ALM022/Set Drums/Bank 93/3/Old.wav"));
    EXPECT_EQ(test::readFile(card / "ALM022/Set Drums/Bank 99/info.txt"), "Loops\n");
    EXPECT_TRUE(workFolders(work.path()).empty());
}

class CollectionSendTest : public ::testing::Test {
protected:
    // Id 100 + i stands for the sound Sample i, so id 103 is Sample3.wav. The tests use this to
    // say which file must appear where, and pass a smaller count to leave the last ids without a
    // source.
    std::map<std::int64_t, DeviceSource> sources(int count) {
        std::map<std::int64_t, DeviceSource> all;
        for (int i = 0; i < count; ++i)
            all.emplace(100 + i, test::bankSource(joinedLibrary() / ("Sample" + std::to_string(i) + ".wav")));
        return all;
    }

    // The file layer is a parameter so that a test can put a recording one in front of the live
    // one.
    void send(const DeviceProfile& profile, const DeviceCollectionPlan& plan,
              const std::map<std::int64_t, DeviceSource>& given, CardFileManager& files) {
        DeviceCollectionSender(profile.layout(), std::make_shared<DeviceSendNotes>())
            .send(plan, given, card.volume(), files);
    }

    test::CardBuilder card;
    LiveCardFileManager live;
};

// The two banks use ids 100 to 104, so a complete send needs sources(5).
DeviceCollectionPlan setPlan() {
    DeviceCollectionPlan plan;
    plan.destination = DeviceCollectionPlan::Set{"Kit", {{1, "Kicks", {100, 101}}, {2, "Snares", {102, 103, 104}}}};
    return plan;
}

// Each group is a list of nested folder names followed by the ids of its samples. An empty list of
// names means no folder at all.
DeviceCollectionPlan poolPlan(std::vector<DeviceCollectionPlan::PoolGroup> groups) {
    DeviceCollectionPlan plan;
    plan.destination = DeviceCollectionPlan::Pool{std::nullopt, std::move(groups)};
    return plan;
}

TEST_F(CollectionSendTest, RefusalsComeBeforeAnythingIsWritten) {
    DeviceCollectionPlan blocked = setPlan();
    // Two blockers are given, and the expected sentence shows that the first one is reported.
    blocked.blockers = {"Set Kit already exists on the stick.", "Another."};
    // A plan as constructed, with no destination set, must be refused rather than treated as a
    // finished send.
    DeviceCollectionPlan none;
    // With sources(4), ids 100 to 103 exist and 104 is missing. The first bank is complete, yet it
    // must not be written, so the ids of the whole plan have to be checked before the first bank
    // is sent. The Pool case does the same with id 107 in its second group.
    const struct Case {
        const char* name;
        DeviceCollectionPlan plan;
        int sources;
        std::string sentence;
    } cases[] = {
        {"a blocker", blocked, 5, "Set Kit already exists on the stick."},
        {"an id of the last bank without a source", setPlan(), 4, "A sample of this collection is no longer on the stick."},
        {"a Pool id without a source", poolPlan({{{"1 Kicks"}, {100}}, {{"2 Snares"}, {100, 107}}}), 5,
         "A sample of this collection is no longer on the stick."},
        {"nowhere", none, 5, "There is nothing to send."},
    };
    card.folder("ALM022");
    const CardSnapshot before = CardSnapshot::of(card.volume());
    for (const Case& c : cases) {
        LiveCardFileManager inner;
        // No fault is set, so this layer just records. An empty call list proves more than equal
        // snapshots do, which would also match if something had been written and then removed
        // again.
        test::FaultyCardFileManager recording(inner);
        try {
            send(DeviceProfile::squidSalmple(), c.plan, sources(c.sources), recording);
            ADD_FAILURE() << "no error for " << c.name;
        } catch (const DeviceSendError& error) {
            EXPECT_EQ(std::string(error.what()), c.sentence) << c.name;
        }
        EXPECT_TRUE(recording.calls().empty()) << c.name << "\n" << recording.callList();
        EXPECT_EQ(CardSnapshot::of(card.volume()), before) << c.name;
    }
}

TEST_F(CollectionSendTest, EachBankOfASetStartsAtChannelOne) {
    send(DeviceProfile::squidSalmple(), setPlan(), sources(5), live);
    // Id 101 is the second sample of the first bank, so it goes to channel 2. Id 102 opens the
    // second bank and starts again at channel 1 instead of going on to 3, which puts id 104 on
    // channel 3.
    EXPECT_TRUE(fs::is_regular_file(card / "ALM022/Set Kit/Bank 1/2/Sample1.wav"));
    EXPECT_TRUE(fs::is_regular_file(card / "ALM022/Set Kit/Bank 2/1/Sample2.wav"));
    EXPECT_TRUE(fs::is_regular_file(card / "ALM022/Set Kit/Bank 2/3/Sample4.wav"));
    EXPECT_EQ(test::readFile(card / "ALM022/Set Kit/Bank 2/info.txt"), "Snares\n");
}

TEST_F(CollectionSendTest, ALooseFilePlanSendsToTheTopOfTheCard) {
    // The group has no folder names, so its files go straight into the root of the card.
    send(DeviceProfile::nebulae(), poolPlan({{{}, {100, 101}}}), sources(2), live);
    EXPECT_TRUE(fs::is_regular_file(card / "Sample0.wav"));
    EXPECT_TRUE(fs::is_regular_file(card / "Sample1.wav"));
}

// The third group fails on its copy: the folders of groups 1 and 2 go,
// newest first, and the third group's error is the one reported.
TEST_F(CollectionSendTest, AFailingGroupUndoesTheFoldersOfTheGroupsBefore) {
    // The three groups share the parent folder Kit. It can be removed only after the folders of
    // both finished groups are gone, which is what makes the order of the undo matter.
    const DeviceCollectionPlan plan =
        poolPlan({{{"Kit", "1 Kicks"}, {100}}, {{"Kit", "2 Snares"}, {101}}, {{"Kit", "3 Hats"}, {102}}});
    // A file that was in the Pool before the send. The undo must leave it and its folders in
    // place.
    const auto make = [](const fs::path& v) { test::writeFile(v / "ALM022/Pool/Old.wav", "the user's"); };
    const auto write = [&](CardFileManager& files, const fs::path& v) {
        DeviceCollectionSender(DeviceProfile::squidSalmple().layout(), std::make_shared<DeviceSendNotes>())
            .send(plan, sources(3), v, files);
    };
    // A first run without faults shows where each call falls. The second run starts from the same
    // content, so its calls come in the same order up to the fault.
    const auto calls = test::recordCardCalls(make, write);
    std::size_t lastCopy = 0;
    // The index counts from 0 but failAt counts from 1, hence the + 1. The loop keeps the last
    // match, which is the copy of the third group's sample.
    for (std::size_t i = 0; i < calls.size(); ++i)
        if (calls[i].operation == "copyFile") lastCopy = i + 1;
    // Zero would mean that no copy was recorded, and the test would then have no call to fail.
    ASSERT_GT(lastCopy, 0U);
    make(card.volume());
    const CardSnapshot before = CardSnapshot::of(card.volume());
    test::FaultyCardFileManager faulty(live);
    faulty.failAt(lastCopy, test::CardFault::fail);
    try {
        write(faulty, card.volume());
        ADD_FAILURE() << "no error";
    } catch (const DeviceSendError& error) {
        EXPECT_NE(std::string(error.what()).find("Sample2.wav"), std::string::npos) << error.what();
    }
    EXPECT_EQ(CardSnapshot::of(card.volume()), before);
    std::vector<std::string> removed;
    for (std::size_t i = lastCopy; i < faulty.calls().size(); ++i)
        if (faulty.calls()[i].operation == "removeItem" || faulty.calls()[i].operation == "removeEmptyFolder")
            removed.push_back(faulty.calls()[i].operation.substr(6, 1) + " " +
                              faulty.calls()[i].item.lexically_relative(card.volume()).string());
    // The third group's own folder by its send, then the earlier groups'
    // files and folders newest first, each folder only once it is empty.
    EXPECT_EQ(removed, (std::vector<std::string>{"E ALM022/Pool/Kit/3 Hats", "I ALM022/Pool/Kit/2 Snares/Sample1.wav",
                                                 "E ALM022/Pool/Kit/2 Snares", "I ALM022/Pool/Kit/1 Kicks/Sample0.wav",
                                                 "E ALM022/Pool/Kit/1 Kicks", "E ALM022/Pool/Kit"}));
}

TEST(CollectionSendFaultTest, EveryFaultInATwoGroupSendLeavesTheCardAsItWas) {
    // The second group has two files, so faults can also strike between two copies of one group
    // while the first group is already complete.
    const DeviceCollectionPlan plan = poolPlan({{{"1 Kicks"}, {100}}, {{"2 Snares"}, {101, 102}}});
    const auto make = [](const fs::path& v) { test::writeFile(v / "ALM022/Pool/Old.wav", "the user's"); };
    // The sources are built in here because this test has no fixture to take them from. The card's
    // path comes in as an argument and must be used for the whole send.
    const auto write = [&](CardFileManager& files, const fs::path& v) {
        std::map<std::int64_t, DeviceSource> given;
        for (int i = 0; i < 3; ++i)
            given.emplace(100 + i, test::bankSource(joinedLibrary() / ("Sample" + std::to_string(i) + ".wav")));
        DeviceCollectionSender(DeviceProfile::squidSalmple().layout(), std::make_shared<DeviceSendNotes>())
            .send(plan, given, v, files);
    };
    for (const test::CardFaultRun& run : test::runEveryCardFault(make, write)) {
        // Names the struck call, its file and the kind of fault, followed by the full call list,
        // so that a failure in this long loop can be traced to one run.
        const std::string where = "call " + std::to_string(run.call) + " (" + run.struck.operation + " " +
                                  run.struck.item.filename().string() + "), " + std::string(test::toString(run.mode)) +
                                  "\n" + run.callList;
        // A fault must be reported and also undone: an error has to come out, the card has to
        // match its earlier state, and no staging folder may remain.
        EXPECT_TRUE(run.error.has_value()) << where;
        EXPECT_EQ(run.after, run.before) << where;
        EXPECT_TRUE(test::leftStagingFolders().empty()) << where;
    }
}

}  // namespace
}  // namespace velk
