// Where a sample lands inside its bank folder and what it replaces there,
// for named files, voices, channel folders and slot files.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "TestSupport/BankSends.hpp"
#include "TestSupport/CardBuilder.hpp"
#include "TestSupport/CardFaults.hpp"
#include "TestSupport/SoundFiles.hpp"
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

// Every call builds a sender with a notes object of its own, so no notes carry over from one send
// to another.
DeviceSender destinationExporter(const DeviceProfile& profile) {
    return DeviceSender(profile.layout(), std::make_shared<DeviceSendNotes>());
}

class SlotDestinationsTest : public ::testing::Test {
protected:
    fs::path wav(const std::string& name, int seed = 1) {
        return test::bankSendFile(library.path(), name, test::bankSendWav(64, seed));
    }
    // Sends without a set straight to the fixture's card. Unless overwrite is passed as true,
    // files already in the bank stay.
    std::vector<fs::path> placeRadio(const std::vector<DevicePlacedSource>& sources, bool overwrite = false) {
        return destinationExporter(DeviceProfile::radioMusic())
            .place(sources, std::nullopt, {}, card.volume(), overwrite, live);
    }

    // GoogleTest builds the fixture anew for each test, so each starts with an empty library and
    // card.
    test::TempDir library{"library"};
    test::CardBuilder card;
    LiveCardFileManager live;
};

TEST_F(SlotDestinationsTest, NamedFilesTakeAFreeStemAcrossTheBankAndTheSend) {
    card.file("00/Kick.wav", test::bankSendWav(16)).file("00/Snare.wav", test::bankSendWav(16, 2));
    const fs::path kick = wav("Kick.wav");
    // Kick.wav is taken on the card, so the first copy becomes "Kick 2.wav". The second must also
    // see the name this same send has just used, and becomes "Kick 3.wav".
    const std::vector<fs::path> placed = placeRadio({test::bankPlaced(kick, 0, 3), test::bankPlaced(kick, 0, 4)});
    EXPECT_EQ(placed, (std::vector<fs::path>{card / "00/Kick 2.wav", card / "00/Kick 3.wav"}));
}

TEST_F(SlotDestinationsTest, ReplacingANamedFileSetsTheOldOneAsideUnderTheSameName) {
    // By name Snare.wav is second in the bank, so it is channel 2, the one the send replaces. Its
    // name comes free with it, and the new file need not become "Snare 2.wav".
    card.file("00/Kick.wav", test::bankSendWav(16)).file("00/Snare.wav", "the old snare");
    const fs::path snare = wav("Snare.wav", 3);
    LiveCardFileManager inner;
    test::FaultyCardFileManager files(inner);
    const std::vector<fs::path> placed = destinationExporter(DeviceProfile::radioMusic())
                                             .place({test::bankPlaced(snare, 0, 2)}, std::nullopt, {}, card.volume(),
                                                    true, files);
    EXPECT_EQ(placed, (std::vector<fs::path>{card / "00/Snare.wav"}));
    bool setAside = false;
    // Looks for the old file being moved into a folder whose name starts with ".velk-old-". Only
    // the prefix is checked, so the rest of the name may vary.
    for (const test::CardCall& call : files.calls())
        setAside = setAside || (call.operation == "moveItem" && call.item == card / "00/Snare.wav" &&
                                call.other.parent_path().filename().string().starts_with(".velk-old-"));
    EXPECT_TRUE(setAside) << files.callList();
    // The path is the same before and after, so only the contents show that the new file took the
    // place of the old.
    EXPECT_NE(test::readFile(card / "00/Snare.wav"), "the old snare");
}

TEST_F(SlotDestinationsTest, AStemAnotherFileStillHasIsNotGivenUp) {
    // In the device's order Kick.aif is channel 1; Kick.wav is another sample.
    card.file("00/Kick.aif", "the old aiff").file("00/Kick.wav", "the other kick");
    // Replacing channel 1 removes Kick.aif, but the stem "Kick" is still held by Kick.wav, which
    // is not part of the replacement. The new file therefore has to take "Kick 2.wav".
    const std::vector<fs::path> placed = placeRadio({test::bankPlaced(wav("Kick.wav"), 0, 1)}, true);
    EXPECT_EQ(placed, (std::vector<fs::path>{card / "00/Kick 2.wav"}));
    EXPECT_EQ(test::readFile(card / "00/Kick.wav"), "the other kick");
    EXPECT_FALSE(fs::exists(card / "00/Kick.aif"));
}

TEST_F(SlotDestinationsTest, AChannelFolderAndItsLegacyFileAreBothReplaced) {
    card.file("ALM022/Bank 1/3/Old.wav", "old folder sample").file("ALM022/Bank 1/Chan-3.wav", "old loose sample");
    const DeviceSender exporter = destinationExporter(DeviceProfile::squidSalmple());
    const fs::path bank = card / "ALM022/Bank 1";
    // Both forms hold channel 3's sample, so both are listed, the folder first. If the loose file
    // were missed, the channel would keep an old sample beside the new one.
    EXPECT_EQ(exporter.replacedItems(bank, 3, live), (std::vector<fs::path>{bank / "3", bank / "Chan-3.wav"}));
    exporter.place({test::bankPlaced(wav("Kick.wav"), 1, 3)}, std::nullopt, {}, card.volume(), true, live);
    std::vector<std::string> entries;
    // Listing the whole bank also shows that nothing set aside during the send was left behind in
    // it.
    for (const auto& [path, entry] : CardSnapshot::of(bank).entries) entries.push_back(path);
    EXPECT_EQ(entries, (std::vector<std::string>{"3", "3/Kick.wav"}));
}

TEST_F(SlotDestinationsTest, LegacyFilesOutsideTheChannelsAreNeverReplaced) {
    card.file("ALM022/Bank 1/Chan-0.wav").file("ALM022/Bank 1/Chan-9.wav").file("ALM022/Bank 1/chan-2.WAV");
    const DeviceSender exporter = destinationExporter(DeviceProfile::squidSalmple());
    const fs::path bank = card / "ALM022/Bank 1";
    // Chan-0 and Chan-9 lie outside channels 1 to 8 and must not turn up for any of them.
    // chan-2.WAV does count for channel 2, so the name is matched without regard to case.
    for (std::int64_t channel = 1; channel <= 8; ++channel) {
        const std::vector<fs::path> expected =
            channel == 2 ? std::vector<fs::path>{bank / "chan-2.WAV"} : std::vector<fs::path>{};
        EXPECT_EQ(exporter.replacedItems(bank, channel, live), expected) << channel;
    }
}

TEST_F(SlotDestinationsTest, ReplacedItemsByKind) {
    // Each kind finds a channel's files in its own way. Slot files go by the number in the name,
    // so 2.wav and 02.wav are both slot 2. Voices go by the leading number, so both "2 ..." files
    // match. Named files go by sorted position: a, b, c makes b.wav channel 2, and a bank with one
    // file has nothing there.
    const struct Case {
        const char* name;
        const DeviceProfile& profile;
        std::vector<std::string> files;  // in the bank folder
        std::int64_t channel;
        std::vector<std::string> replaced;
    } cases[] = {
        {"slot files", DeviceProfile::queenOfPentacles(), {"1.wav", "2.wav", "02.wav", "3.wav"}, 2, {"02.wav", "2.wav"}},
        {"voices", DeviceProfile::rample(), {"1 Kick.wav", "2 Snare.wav", "2 Clap.wav", "3 Hat.wav"}, 2,
         {"2 Clap.wav", "2 Snare.wav"}},
        {"named files, by the device's order", DeviceProfile::radioMusic(), {"b.wav", "a.wav", "c.wav"}, 2, {"b.wav"}},
        {"named files, past the last", DeviceProfile::radioMusic(), {"a.wav"}, 2, {}},
    };
    for (const Case& c : cases) {
        test::CardBuilder fresh;
        for (const std::string& file : c.files) fresh.file("Bank/" + file);
        std::vector<fs::path> found = destinationExporter(c.profile).replacedItems(fresh / "Bank", c.channel, live);
        std::vector<std::string> names;
        for (const fs::path& item : found) names.push_back(item.filename().string());
        // Sorted so that the test does not depend on the order of the answer. The expected lists
        // are in the same order, with "02.wav" before "2.wav".
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, c.replaced) << c.name;
    }
}

TEST_F(SlotDestinationsTest, AnUnlistableBankFolderReplacesNothing) {
    for (const DeviceProfile* profile : {&DeviceProfile::queenOfPentacles(), &DeviceProfile::rample()}) {
        test::CardBuilder fresh;
        // One file fits each profile's naming for channel 2, so an empty answer can come only from
        // the folder being unlistable, not from a lack of matches.
        fresh.file("Bank/2.wav").file("Bank/2 Snare.wav");
        test::ShapedCardFiles files;
        files.unlistable.insert(fresh / "Bank");
        EXPECT_TRUE(destinationExporter(*profile).replacedItems(fresh / "Bank", 2, files).empty()) << profile->id;
    }
}

TEST_F(SlotDestinationsTest, AnEmptyChannelFolderAlreadyThereSurvivesARollback) {
    // Channel 2's folder exists but is empty, so the send uses it without having made it. A
    // rollback that removed the folder along with the copied file would change the card.
    card.folder("ALM022/Bank 1/2").file("ALM022/Bank 1/1/Old.wav", "old");
    const CardSnapshot before = CardSnapshot::of(card.volume());
    LiveCardFileManager inner;
    test::FaultyCardFileManager files(inner);
    // Calls count from 1 here, so this is the entry at index 1 in calls() below.
    files.failAt(2, test::CardFault::fail);  // the read back of the copy
    EXPECT_THROW(destinationExporter(DeviceProfile::squidSalmple())
                     .place({test::bankPlaced(wav("Kick.wav"), 1, 2)}, std::nullopt, {}, card.volume(), false, files),
                 DeviceSendError);
    ASSERT_GE(files.calls().size(), 2U);
    // Confirms that the fault struck the read back. If the send came to make its calls in another
    // order, the test would otherwise exercise a different failure unnoticed.
    EXPECT_EQ(files.calls()[1].operation, "contentsEqual") << files.callList();
    EXPECT_EQ(CardSnapshot::of(card.volume()), before) << files.callList();
}

TEST_F(SlotDestinationsTest, ANonWavBodyUnderAWavNameIsRendered) {
    // A custom named-file profile that keeps files and reads any type.
    DeviceProfile keeping = DeviceProfile::radioMusic();
    // With converting off a file would normally be kept as it is, and with the list of types
    // cleared a FLAC is accepted. Together they lead to the case under test: a FLAC body bound for
    // a .wav name.
    keeping.audio.convert = false;
    keeping.banks->fileTypes.clear();
    const fs::path flac = library / "Kick.flac";
    std::vector<float> frames;
    // A sawtooth that climbs from 0 to 31/64, about 0.48, and starts over every 32 frames, so
    // eight times in all. It stays well below full scale and cannot clip.
    for (int i = 0; i < 256; ++i) frames.push_back(static_cast<float>(i % 32) / 64.0F);
    ASSERT_TRUE(test::writeSoundFile(flac, test::SoundFormat::flac16, 44100, 1, frames));
    const std::vector<fs::path> placed = destinationExporter(keeping).place(
        {test::bankPlaced(flac, 0, 1)}, std::nullopt, {}, card.volume(), false, live);
    EXPECT_EQ(placed, (std::vector<fs::path>{card / "00/Kick.wav"}));
    // A WAV file starts with "RIFF" and a FLAC file with "fLaC", so these four bytes show whether
    // the source was rendered or merely copied under a new name.
    EXPECT_EQ(test::readFile(card / "00/Kick.wav").substr(0, 4), "RIFF");
    // Rendered as any send renders (the ends declicked): the same frames.
    const std::vector<float> sent = test::readSoundFile(card / "00/Kick.wav");
    // Stops the test if the lengths differ, since the next line reads both lists at position 128.
    ASSERT_EQ(sent.size(), frames.size());
    // Compared in the middle, away from the ends that declicking alters. The tolerance leaves room
    // for rounding to 16 bits, where one step is about 0.00003.
    EXPECT_NEAR(sent[128], frames[128], 1e-4);
}

}  // namespace
}  // namespace velk
