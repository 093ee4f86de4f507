// Adding samples to the free channels of a bank already on the card.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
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

// Adds samples to banks on a card and checks which channels they take and what a refusal or a
// failed copy leaves behind. Each test builds a card, makes a DeviceSender from a profile's layout
// and calls add with the samples, an optional set name, a bank number, the card's root and a file
// manager. The answer lists the channels that were filled, counted from 1. Snapshots from before
// and after the call show that the user's files stayed as they were.
DeviceSender addingExporter(const DeviceProfile& profile) {
    return DeviceSender(profile.layout(), std::make_shared<DeviceSendNotes>());
}

class BankAddingTest : public ::testing::Test {
protected:
    std::vector<DeviceSource> samples(int count) {
        std::vector<DeviceSource> made;
        // Names start at S0.wav, so samples(1) yields the very name that the test of free names
        // has already put on the card. A later call writes the same names again.
        for (int i = 0; i < count; ++i)
            made.push_back(test::bankSource(test::bankSendFile(library.path(), "S" + std::to_string(i) + ".wav",
                                                               test::bankSendWav(64, i + 1))));
        return made;
    }

    test::TempDir library{"library"};
    test::CardBuilder card;
    LiveCardFileManager live;
};

TEST_F(BankAddingTest, SamplesGoToTheFreeChannelsInOrderAndTheRestAreLeftOut) {
    // With 1, 2 and 5 taken, four samples fill the gaps 3 and 4 and go on at 6 and 7. In the
    // second case five samples meet two free channels, so three are left out without an error.
    const struct Case {
        const char* name;
        const DeviceProfile& profile;
        std::vector<std::string> filled;  // in the bank folder
        int samples;
        std::vector<std::int64_t> channels;
    } cases[] = {
        {"channel folders", DeviceProfile::squidSalmple(), {"1/a.wav", "2/a.wav", "5/a.wav"}, 4, {3, 4, 6, 7}},
        {"slot files", DeviceProfile::queenOfPentacles(), {"1.wav", "2.wav"}, 5, {3, 4}},
    };
    for (const Case& c : cases) {
        test::CardBuilder fresh;
        const std::string bank = c.profile.id == DeviceProfile::squidSalmple().id ? "ALM022/Set Drums/Bank 2" : "2";
        for (const std::string& file : c.filled) fresh.file(bank + "/" + file, "old " + file);
        // Has to agree with the folder above: the set is named just when the bank lies inside Set
        // Drums.
        const std::optional<std::string> set =
            c.profile.id == DeviceProfile::squidSalmple().id ? std::optional<std::string>("Drums") : std::nullopt;
        const CardSnapshot before = CardSnapshot::of(fresh / bank);
        EXPECT_EQ(addingExporter(c.profile).add(samples(c.samples), set, 2, fresh.volume(), live), c.channels)
            << c.name;
        // What the bank held is untouched.
        const CardSnapshot after = CardSnapshot::of(fresh / bank);
        // The bank has gained files, so the two snapshots cannot be equal as a whole. Each old
        // entry is looked up instead, and at throws if one has vanished, which fails the test too.
        for (const auto& [path, entry] : before.entries) EXPECT_EQ(after.entries.at(path), entry) << c.name << path;
        EXPECT_TRUE(test::leftStagingFolders().empty());
    }
}

TEST_F(BankAddingTest, NamedFilesTakeFreeNames) {
    card.file("00/S0.wav", "the user's S0");
    // Bank 0 is the folder 00. The file already in it counts as channel 1, so the sample takes
    // channel 2, and as its name is taken it is written as S0 2.wav.
    EXPECT_EQ(addingExporter(DeviceProfile::radioMusic()).add(samples(1), std::nullopt, 0, card.volume(), live),
              (std::vector<std::int64_t>{2}));
    EXPECT_EQ(test::readFile(card / "00/S0.wav"), "the user's S0");
    EXPECT_TRUE(fs::is_regular_file(card / "00/S0 2.wav"));
}

TEST_F(BankAddingTest, RefusalsChangeNothing) {
    // The full bank mixes seven channel folders with the single file Chan-8.wav. Both forms must
    // count as taken, or channel 8 would look free. In the missing case the set exists but Bank 3
    // does not, and adding must not create it.
    const struct Case {
        const char* name;
        std::vector<std::string> files;
        std::int64_t bank;
        std::string sentence;
    } cases[] = {
        {"missing bank", {"ALM022/Set Drums/Bank 1/1/a.wav"}, 3, "Set Drums/Bank 3 is no longer on the stick."},
        {"full bank",
         {"ALM022/Set Drums/Bank 1/1/a.wav", "ALM022/Set Drums/Bank 1/2/a.wav", "ALM022/Set Drums/Bank 1/3/a.wav",
          "ALM022/Set Drums/Bank 1/4/a.wav", "ALM022/Set Drums/Bank 1/5/a.wav", "ALM022/Set Drums/Bank 1/6/a.wav",
          "ALM022/Set Drums/Bank 1/7/a.wav", "ALM022/Set Drums/Bank 1/Chan-8.wav"},
         1, "This bank has no free channel."},
    };
    for (const Case& c : cases) {
        test::CardBuilder fresh;
        for (const std::string& file : c.files) fresh.file(file);
        const CardSnapshot before = CardSnapshot::of(fresh.volume());
        try {
            addingExporter(DeviceProfile::squidSalmple()).add(samples(2), "Drums", c.bank, fresh.volume(), live);
            ADD_FAILURE() << "no error for " << c.name;
        } catch (const DeviceSendError& error) {
            EXPECT_EQ(std::string(error.what()), c.sentence) << c.name;
        }
        EXPECT_EQ(CardSnapshot::of(fresh.volume()), before) << c.name;
        EXPECT_TRUE(test::leftStagingFolders().empty()) << c.name;
    }
}

TEST_F(BankAddingTest, ABankFolderLinkingOffTheCardIsRefused) {
    const test::TempDir elsewhere("elsewhere");
    // By its name this is an ordinary bank folder. Following the link would write the samples
    // outside the card.
    card.folder("ALM022/Set Drums").link("ALM022/Set Drums/Bank 1", elsewhere.path());
    EXPECT_THROW(addingExporter(DeviceProfile::squidSalmple()).add(samples(1), "Drums", 1, card.volume(), live),
                 DeviceSendError);
    // An error alone would not prove that nothing was written through the link before the refusal.
    EXPECT_TRUE(fs::is_empty(elsewhere.path()));
}

TEST_F(BankAddingTest, TheThirdOfFourCopiesFailingLeavesTheBankAsItWas) {
    // Channel 1 is taken, so the four samples are due in channels 2 to 5.
    card.file("ALM022/Bank 1/1/Old.wav", "old");
    const CardSnapshot before = CardSnapshot::of(card.volume());
    LiveCardFileManager inner;
    // At three calls a channel, the first two samples use calls 1 to 6. Call 7 makes the third
    // folder and call 8, 3 * 2 + 2, is its copy.
    test::FaultyCardFileManager files(inner);
    // Each channel: its folder, the copy, the read back.
    files.failAt(3 * 2 + 2, test::CardFault::fail);
    EXPECT_THROW(addingExporter(DeviceProfile::squidSalmple()).add(samples(4), std::nullopt, 1, card.volume(), files),
                 DeviceSendError);
    // Call 8 sits at index 7. Checking it shows that the fault hit a copy; if the order of calls
    // changed, the test could otherwise pass on another failure.
    EXPECT_EQ(files.calls()[7].operation, "copyFile") << files.callList();
    EXPECT_EQ(files.calls()[7].other.parent_path().filename(), "4") << files.callList();
    // Two channels were complete by then, and they have to be taken away again along with the
    // third.
    EXPECT_EQ(CardSnapshot::of(card.volume()), before) << files.callList();
}

}  // namespace
}  // namespace velk
