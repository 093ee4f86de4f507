// Placing samples into bank channels: what is refused before the card is
// touched, how the space is counted, what lands where for each kind of bank,
// and that a failure leaves the card exactly as it was.

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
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
#include "VelkCore/Features/Library/Metadata/WavMetadataWriter.hpp"
#include "VelkCore/Support/Files/Cards/CardFileManager.hpp"
#include "VelkCore/Support/Files/Cards/CardSnapshot.hpp"

namespace velk {
namespace {

namespace fs = std::filesystem;

// The sender is built from the layout of whatever profile is passed, so a test can hand in an
// altered copy, as the untagged-copy check does. The notes object is new on each call, so two
// sends in one test share no notes.
DeviceSender placementExporter(const DeviceProfile& profile) {
    return DeviceSender(profile.layout(), std::make_shared<DeviceSendNotes>());
}

// The match is made anywhere in the path, not just in the last name, so a file inside a hidden
// folder is listed along with the folder itself.
std::vector<std::string> hiddenCardEntries(const fs::path& card) {
    std::vector<std::string> hidden;
    // The snapshot is a temporary. Naming its data member directly in the loop keeps the whole
    // snapshot alive until the loop ends; going through a function that returns a reference would
    // not do so before C++23.
    for (const auto& [path, entry] : CardSnapshot::of(card).entries)
        if (path.find(".velk-") != std::string::npos) hidden.push_back(path);
    return hidden;
}

// GoogleTest builds a new fixture for each test, so no test sees another's card. The library is a
// separate folder from the card, which means that writing source files never changes a card
// snapshot, whether it is taken before or after them.
class BankPlacementTest : public ::testing::Test {
protected:
    // Writes the sound into the library folder and answers its path. Calls that give just a name
    // share the same frame count and seed, so a test that must tell two samples apart by content
    // has to pass different seeds.
    fs::path wav(const std::string& name, int frames = 64, int seed = 1) {
        return test::bankSendFile(library.path(), name, test::bankSendWav(frames, seed));
    }

    test::TempDir library{"library"};
    test::CardBuilder card;
    LiveCardFileManager live;
};

TEST_F(BankPlacementTest, RefusalsLeaveNothingMadeNotEvenTheStagingFolder) {
    const fs::path kick = wav("Kick.wav");
    const fs::path snare = wav("Snare.wav", 64, 2);
    // Despite its name this serves the cases of all the profiles, not one device. It always places
    // the kick, so cases that need a second sample build that one from the snare.
    const auto squid = [&](std::int64_t bank, std::int64_t channel) { return test::bankPlaced(kick, bank, channel); };
    const test::TempDir elsewhere("elsewhere");
    // One row is one refused send. The profile is held by reference, so it has to outlive the
    // table. The make step prepares the card before the snapshot is taken, so what it adds counts
    // as the card's original state.
    const struct Case {
        const char* name;
        const DeviceProfile& profile;
        std::function<void(test::CardBuilder&)> make;
        std::vector<DevicePlacedSource> sources;
        std::optional<std::string> set;
        std::string sentence;
    } cases[] = {
        {"no banks", DeviceProfile::distingSD(), [](test::CardBuilder&) {}, {squid(1, 1)}, std::nullopt,
         "This device has no banks."},
        {"bank out of range", DeviceProfile::squidSalmple(), [](test::CardBuilder&) {}, {squid(100, 1)}, "Drums",
         "Choose Bank 1 to Bank 99."},
        {"bank out of range, zero based", DeviceProfile::radioMusic(), [](test::CardBuilder&) {}, {squid(16, 1)},
         std::nullopt, "Choose Bank 00 to Bank 15."},
        {"channel out of range", DeviceProfile::squidSalmple(), [](test::CardBuilder&) {}, {squid(2, 9)}, "Drums",
         "A bank has channels 1 to 8."},
        {"two on one channel", DeviceProfile::squidSalmple(), [](test::CardBuilder&) {},
         {squid(2, 5), test::bankPlaced(snare, 2, 5)}, "Drums", "Two samples were given channel 5 of bank 2."},
        {"filled channel", DeviceProfile::squidSalmple(),
         [](test::CardBuilder& c) { c.file("ALM022/Set Drums/Bank 2/3/Old.wav", "old"); }, {squid(2, 3)}, "Drums",
         "Channel 3 of Set Drums/Bank 2 already exists on the stick."},
        {"too many sets", DeviceProfile::squidSalmple(),
         [](test::CardBuilder& c) {
             // Sixteen sets are already there and the send names a set called Drums, which is not
             // among them. It would be the seventeenth, so it is refused before its folder is
             // made.
             for (int i = 1; i <= 16; ++i) c.folder("ALM022/Set S" + std::to_string(i) + "/Bank 1");
         },
         {squid(1, 1)}, "Drums", "The module reads at most 16 bank sets per stick."},
        {"kit without voice 1", DeviceProfile::rample(), [](test::CardBuilder&) {},
         {squid(1, 2), test::bankPlaced(snare, 1, 3)}, std::nullopt,
         "A kit needs a voice 1 sample, or the module will not open it. Add one on voice 1."},
        {"subfolder in a named-file bank", DeviceProfile::radioMusic(),
         [](test::CardBuilder& c) { c.file("03/Kick.wav").folder("03/Old"); }, {squid(3, 2)}, std::nullopt,
         "Bank 03 holds a subfolder, which the app does not manage for this device. Nothing was sent."},
        {"bank folder linking off the card", DeviceProfile::squidSalmple(),
         [&](test::CardBuilder& c) { c.link("ALM022/Bank 1", elsewhere.path()); }, {squid(1, 1)}, std::nullopt,
         "A folder on this drive points somewhere else on this computer, so nothing was written. Format the drive or "
         "choose another one."},
        {"card file limit", DeviceProfile::radioMusic(),
         [](test::CardBuilder& c) {
             // The remainder spreads the 800 files over folders 00 to 07, 100 in each, and the
             // send goes to bank 9, which is empty. The refusal at 801 therefore comes from a
             // count over the whole card and not over one bank.
             for (int i = 0; i < 800; ++i) c.file("0" + std::to_string(i % 8) + "/S" + std::to_string(i) + ".wav");
         },
         {squid(9, 1)}, std::nullopt,
         "Radio Music reads at most 800 audio files on a card, and this send would make 801. Send fewer."},
    };
    for (const Case& c : cases) {
        test::CardBuilder fresh;
        // The folder is made for every profile, including those that do not use it, and before the
        // snapshot, so it can't show up as a change.
        fresh.folder("ALM022");
        c.make(fresh);
        const CardSnapshot before = CardSnapshot::of(fresh.volume());
        try {
            // The empty braces are the bank names and the false means that filled channels are not
            // to be replaced. With true, the filled channel case would be an accepted overwrite
            // instead of a refusal.
            placementExporter(c.profile).place(c.sources, c.set, {}, fresh.volume(), false, live);
            // This failure is recorded without leaving the test, so the card checks below still
            // run for this case and the remaining cases are still tried.
            ADD_FAILURE() << "no error for " << c.name;
        } catch (const DeviceSendError& error) {
            EXPECT_EQ(std::string(error.what()), c.sentence) << c.name;
        }
        EXPECT_EQ(CardSnapshot::of(fresh.volume()), before) << c.name;
        EXPECT_TRUE(test::leftStagingFolders().empty()) << c.name;
    }
    // The linking case points a bank at this folder, which lies outside the card. A write that
    // followed the link would land here, so the folder is checked by itself and not just through
    // the card's snapshot.
    EXPECT_TRUE(fs::is_empty(elsewhere.path()));
}

// The drive path names a folder that was never made. Getting the message about samples shows that
// the empty list is checked before the drive is looked at; with the order swapped, the error would
// be about the drive.
TEST_F(BankPlacementTest, NoSourcesIsRefusedFirstEvenWithoutADrive) {
    try {
        placementExporter(DeviceProfile::squidSalmple()).place({}, std::nullopt, {}, card / "not mounted", false, live);
        ADD_FAILURE() << "no error";
    } catch (const DeviceSendError& error) {
        EXPECT_EQ(error, DeviceSendError::invalid("Add at least one sample."));
    }
}

// The voice 1 rule looks at the kit as it will be after the send, so the kick already on the card
// satisfies it. Bank 1 is folder A0, the voice number leads the file name, and the answered paths
// follow the order of the sources.
TEST_F(BankPlacementTest, AKitHoldingVoiceOneTakesOtherVoices) {
    card.file("A0/1 Kick.wav", test::bankSendWav(32));
    const std::vector<fs::path> placed = placementExporter(DeviceProfile::rample())
                                             .place({test::bankPlaced(wav("Snare.wav"), 1, 2),
                                                     test::bankPlaced(wav("Hat.wav"), 1, 3)},
                                                    std::nullopt, {}, card.volume(), false, live);
    EXPECT_EQ(placed, (std::vector<fs::path>{card / "A0/2 Snare.wav", card / "A0/3 Hat.wav"}));
    EXPECT_TRUE(fs::exists(card / "A0/1 Kick.wav"));
}

TEST_F(BankPlacementTest, SpaceCountsEachStagedFileAndEachBank) {
    // Kept as they are, the staged files measure exactly what the library files do.
    std::vector<DevicePlacedSource> sources;
    // Pairs of bank number and file size: three files in two banks, 6,000 bytes of content in all.
    // The expected need is 26,480, and the 20,480 on top equals 4,096 for each of the three files
    // and two banks (5 x 4,096).
    const std::pair<std::int64_t, std::size_t> slots[] = {{1, 1000}, {1, 2000}, {2, 3000}};
    for (std::size_t i = 0; i < 3; ++i) {
        const fs::path file = test::bankSendFile(library.path(), "S" + std::to_string(i) + ".wav",
                                                 std::string(slots[i].second, 'x'));
        sources.push_back(test::bankPlaced(file, slots[i].first, static_cast<std::int64_t>(i) + 1));
        // The content is a run of one letter and not a sound, so it could not be converted.
        // Keeping the audio lets it be staged and also fixes the staged size.
        sources.back().source.keepAudio = true;
    }
    card.folder("ALM022");
    const CardSnapshot before = CardSnapshot::of(card.volume());
    // The free space is set by hand here, so the result does not depend on the disk that runs the
    // test.
    test::ShapedCardFiles files;
    files.space = 26'479;
    try {
        placementExporter(DeviceProfile::squidSalmple()).place(sources, "Drums", {}, card.volume(), false, files);
        ADD_FAILURE() << "no error";
    } catch (const DeviceSendError& error) {
        // One byte short is enough to refuse. The error carries exact byte counts, while the
        // sentence shows whole kilobytes rounded down: 26,480 / 1,024 is 25.86, so both figures
        // read 25 KB.
        EXPECT_EQ(error, DeviceSendError::notEnoughSpace(26'480, 26'479));
        EXPECT_EQ(std::string(error.what()), "Not enough space on the stick (25 KB needed, 25 KB free).");
    }
    EXPECT_EQ(CardSnapshot::of(card.volume()), before);
    EXPECT_TRUE(test::leftStagingFolders().empty());
    // Free space equal to the need is accepted, so the comparison must not demand a spare byte.
    // The same sources are sent again, which also shows that the refused attempt left nothing that
    // blocks a second one.
    files.space = 26'480;
    placementExporter(DeviceProfile::squidSalmple()).place(sources, "Drums", {}, card.volume(), false, files);
    EXPECT_EQ(test::readFile(card / "ALM022/Set Drums/Bank 2/3/S2.wav"), std::string(3000, 'x'));
}

// Replacing works on one channel, not on the whole bank. The old file of channel 3 goes, while the
// bank's info.txt keeps its text even though the send brings a new name for bank 2: a given name
// is for banks the send makes.
TEST_F(BankPlacementTest, OverwriteReplacesAFilledChannelAndLeavesNoHiddenEntry) {
    card.file("ALM022/Set Drums/Bank 2/3/Old.wav", "old").file("ALM022/Set Drums/Bank 2/info.txt", "Kept\n");
    placementExporter(DeviceProfile::squidSalmple())
        .place({test::bankPlaced(wav("Kick.wav"), 2, 3)}, "Drums", {{2, "Renamed"}}, card.volume(), true, live);
    EXPECT_FALSE(fs::exists(card / "ALM022/Set Drums/Bank 2/3/Old.wav"));
    EXPECT_TRUE(fs::exists(card / "ALM022/Set Drums/Bank 2/3/Kick.wav"));
    EXPECT_EQ(test::readFile(card / "ALM022/Set Drums/Bank 2/info.txt"), "Kept\n");
    // The old item is held under a hidden name during the replacement, so a finished send has to
    // clear that away as well as the staging folder.
    EXPECT_TRUE(hiddenCardEntries(card.volume()).empty());
    EXPECT_TRUE(test::leftStagingFolders().empty());
}

// Bank 1 has an entry in the name map and bank 2 has none. The name file is written for both, as
// the name followed by a newline, so the unnamed bank gets a file holding just the newline.
TEST_F(BankPlacementTest, NewBanksGetTheirNameFileAndTheSetFolderIsMade) {
    placementExporter(DeviceProfile::squidSalmple())
        .place({test::bankPlaced(wav("Kick.wav"), 1, 1), test::bankPlaced(wav("Snare.wav"), 2, 1)}, "Drums",
               {{1, "Kicks"}}, card.volume(), false, live);
    EXPECT_EQ(test::readFile(card / "ALM022/Set Drums/Bank 1/info.txt"), "Kicks\n");
    EXPECT_EQ(test::readFile(card / "ALM022/Set Drums/Bank 2/info.txt"), "\n");
    EXPECT_TRUE(fs::is_regular_file(card / "ALM022/Set Drums/Bank 2/1/Snare.wav"));
}

TEST_F(BankPlacementTest, KeepAudioIsCopiedAndTaggedAndAnAcceptedCopyIsNotTagged) {
    const fs::path kick = wav("Kick.wav", 400);
    DevicePlacedSource kept = test::bankPlaced(kick, 1, 1);
    kept.source.keepAudio = true;
    // The trim is set to show that it has no effect on kept audio: the sound on the card is
    // compared with the whole library file below.
    kept.source.trim = SampleTrim(0.0005, 0.001, 0.0);
    kept.source.category = "Drums";
    placementExporter(DeviceProfile::squidSalmple()).place({kept}, std::nullopt, {}, card.volume(), false, live);
    const fs::path sent = card / "ALM022/Bank 1/1/Kick.wav";
    // The comparison is of the sound as read, not of raw bytes, because the genre tag written into
    // the sent copy makes the two files differ.
    EXPECT_EQ(test::readSoundFile(sent), test::readSoundFile(kick));
    EXPECT_EQ(WavInfo::genre(sent), "Drums");

    // A profile that keeps files and takes any type copies without tagging.
    DeviceProfile keeping = DeviceProfile::queenOfPentacles();
    keeping.audio.convert = false;
    DevicePlacedSource plain = test::bankPlaced(kick, 2, 1);
    // The category is given so that a tag would have something to write. The byte for byte
    // comparison at the end would then fail if the copy were tagged. The file is named 1.wav after
    // its channel, and the sample's own name is not used.
    plain.source.category = "Drums";
    test::CardBuilder other;
    placementExporter(keeping).place({plain}, std::nullopt, {}, other.volume(), false, live);
    EXPECT_EQ(test::readFile(other / "2/1.wav"), test::readFile(kick));
}

TEST_F(BankPlacementTest, AFileSentAsItIsIsNamedByTheSampleAndALinkedLibraryFileIsSentToo) {
    // Nothing changes these bytes on the way, so they go from the library
    // file itself; a link there is followed as a staged copy follows it.
    const fs::path kick = wav("kick-01.wav", 400);
    const fs::path linked = library.path() / "linked.wav";
    fs::create_symlink(kick, linked);
    // The bytes are read before the send, so the last comparison can show that the library file
    // was neither changed nor moved by it.
    const std::string bytes = test::readFile(kick);
    DevicePlacedSource asItIs = test::bankPlaced(kick, 1, 1);
    asItIs.source.keepAudio = true;
    // The library file is called kick-01.wav and the other is reached as linked.wav, yet the card
    // gets Kick.wav and Snare.wav: the name comes from the source, not from the path.
    asItIs.source.name = "Kick";
    DevicePlacedSource throughLink = test::bankPlaced(linked, 1, 2);
    throughLink.source.keepAudio = true;
    throughLink.source.name = "Snare";
    const auto placed = placementExporter(DeviceProfile::squidSalmple())
                            .place({asItIs, throughLink}, std::nullopt, {}, card.volume(), false, live);
    EXPECT_EQ(placed, (std::vector<fs::path>{card / "ALM022/Bank 1/1/Kick.wav", card / "ALM022/Bank 1/2/Snare.wav"}));
    EXPECT_EQ(test::readFile(placed[0]), bytes);
    EXPECT_EQ(test::readFile(placed[1]), bytes);
    EXPECT_EQ(test::readFile(kick), bytes);
    EXPECT_TRUE(test::leftStagingFolders().empty());
}

// The two sources take different paths: channel 1 of bank 1 replaces an old file, while bank 3
// does not exist yet. A failure at the second copy must therefore both keep the old file and
// remove the folders made for bank 3.
TEST_F(BankPlacementTest, AFailurePlacingTheSecondSourceLeavesTheCardAsItWas) {
    card.file("ALM022/Set Drums/Bank 1/1/Old.wav", "old");
    const std::vector<DevicePlacedSource> sources{test::bankPlaced(wav("Kick.wav"), 1, 1),
                                                  test::bankPlaced(wav("Snare.wav"), 3, 1)};
    const fs::path second = card / "ALM022/Set Drums/Bank 3/1/Snare.wav";
    // The second source's copy, found in an undisturbed run on a copy of the card.
    std::size_t secondCopy = 0;
    {
        // The trial card has to hold the same files as the real one, or the order of calls could
        // differ and the number found would point at another call.
        test::CardBuilder trial;
        trial.file("ALM022/Set Drums/Bank 1/1/Old.wav", "old");
        test::FaultyCardFileManager recording(live);
        placementExporter(DeviceProfile::squidSalmple()).place(sources, "Drums", {}, trial.volume(), true, recording);
        // Calls are numbered from 1, hence i + 1, which leaves 0 free to mean not found. If
        // several calls match, the last one is kept.
        for (std::size_t i = 0; i < recording.calls().size(); ++i)
            if (recording.calls()[i].operation == "copyFile" && recording.calls()[i].other.filename() == "Snare.wav")
                secondCopy = i + 1;
    }
    ASSERT_GT(secondCopy, 0U);
    const CardSnapshot before = CardSnapshot::of(card.volume());
    test::FaultyCardFileManager faulty(live);
    faulty.failAt(secondCopy, test::CardFault::fail);
    try {
        placementExporter(DeviceProfile::squidSalmple()).place(sources, "Drums", {}, card.volume(), true, faulty);
        ADD_FAILURE() << "no error";
    } catch (const DeviceSendError& error) {
        // The expected text names the final path in bank 3, so the copy that fails is the one that
        // writes the sample to its place on the card, not one into the staging folder.
        EXPECT_EQ(error, DeviceSendError::failed(CardFileError("open", second, EIO).what())) << error.what();
    }
    EXPECT_EQ(CardSnapshot::of(card.volume()), before) << faulty.callList();
    EXPECT_TRUE(test::leftStagingFolders().empty());
}

// The samples are rendered side by side, but a send still answers with the
// first sample in its order that could not be staged, whichever failed first.
TEST_F(BankPlacementTest, TheFirstSampleThatCannotBeStagedIsTheOneReported) {
    // With replacing allowed and an old file present, a send that began changing the card before
    // all samples were staged would show up in the snapshot.
    card.file("ALM022/Set Drums/Bank 1/1/Old.wav", "old");
    struct Case {
        const char* name;
        std::vector<std::string> files;
        std::string reported;
    };
    // In the first case B, D and H all fail, and B has to be reported even if H finishes first.
    // The other cases put the first failure at either end of the list.
    const Case cases[] = {
        {"the second of eight", {"A", "Broken B", "C", "Broken D", "E", "F", "G", "Broken H"}, "Broken B.wav: "},
        {"the last", {"A", "B", "C", "D", "E", "F", "G", "Broken H"}, "Broken H.wav: "},
        {"the first", {"Broken A", "B", "Broken C"}, "Broken A.wav: "},
    };
    for (const Case& c : cases) {
        std::vector<DevicePlacedSource> sources;
        // The list position sets the channel, i + 1 in bank 2, so eight names fill channels 1 to 8
        // and a longer list would be refused for its channel instead.
        for (std::size_t i = 0; i < c.files.size(); ++i) {
            const std::string name = c.files[i] + ".wav";
            const fs::path file = c.files[i].starts_with("Broken")
                                      ? test::bankSendFile(library.path(), name, "not a sound")
                                      : wav(name, 64, static_cast<int>(i) + 1);
            sources.push_back(test::bankPlaced(file, 2, static_cast<std::int64_t>(i) + 1));
        }
        const CardSnapshot before = CardSnapshot::of(card.volume());
        try {
            placementExporter(DeviceProfile::squidSalmple()).place(sources, "Drums", {}, card.volume(), true, live);
            ADD_FAILURE() << c.name << ": no error";
        } catch (const DeviceSendError& error) {
            // Just the start is compared, the file name and a colon, so the reason that follows
            // can be worded freely.
            EXPECT_TRUE(std::string(error.what()).starts_with(c.reported)) << c.name << ": " << error.what();
        }
        EXPECT_EQ(CardSnapshot::of(card.volume()), before) << c.name;
        EXPECT_TRUE(test::leftStagingFolders().empty()) << c.name;
    }
}

// Two replaced channels of an existing bank and a new bank; the n-th move of
// an old item aside fails, or the move in and then the move back.
class PlacementCommitTest : public BankPlacementTest {
protected:
    // Channels 1 and 2 of bank 1 are filled, so both need a set-aside, while bank 4 is new and
    // needs its folders made. The tests below rely on that mix.
    PlacementCommitTest() {
        sources = {test::bankPlaced(wav("Kick.wav"), 1, 1), test::bankPlaced(wav("Snare.wav"), 1, 2),
                   test::bankPlaced(wav("Hat.wav"), 4, 1)};
        card.file("ALM022/Bank 1/1/Old1.wav", "old one").file("ALM022/Bank 1/2/Old2.wav", "old two");
    }
    // Answers the number, counted from 1, of the n-th move whose source has this last name, or 0
    // if there are fewer. The countdown stands last in the condition, so it drops only on a
    // matching move. Channel folders are named by number, so "2" finds the set-aside of channel 2.
    static std::size_t nthMove(const std::vector<test::CardCall>& calls, const std::string& fromName, int n = 1) {
        for (std::size_t i = 0; i < calls.size(); ++i)
            if (calls[i].operation == "moveItem" && calls[i].item.filename() == fromName && --n == 0) return i + 1;
        return 0;
    }
    // The card here must match the one the constructor fills, for the numbers found in this
    // recording are used to place faults in a second run.
    std::vector<test::CardCall> undisturbedCalls() {
        test::CardBuilder trial;
        trial.file("ALM022/Bank 1/1/Old1.wav", "old one").file("ALM022/Bank 1/2/Old2.wav", "old two");
        test::FaultyCardFileManager recording(live);
        placementExporter(DeviceProfile::squidSalmple()).place(sources, std::nullopt, {}, trial.volume(), true, recording);
        return recording.calls();
    }

    std::vector<DevicePlacedSource> sources;
};

TEST_F(PlacementCommitTest, AFailedSecondSetAsideMovesTheFirstOldItemBackBeforeTheMadeFoldersGo) {
    // By this call the first old item has already been set aside, so failing it leaves one item to
    // put back.
    const std::size_t secondAside = nthMove(undisturbedCalls(), "2");
    ASSERT_GT(secondAside, 0U);
    const CardSnapshot before = CardSnapshot::of(card.volume());
    test::FaultyCardFileManager faulty(live);
    faulty.failAt(secondAside, test::CardFault::fail);
    EXPECT_THROW(placementExporter(DeviceProfile::squidSalmple())
                     .place(sources, std::nullopt, {}, card.volume(), true, faulty),
                 DeviceSendError);
    EXPECT_EQ(CardSnapshot::of(card.volume()), before) << faulty.callList();
    const auto& calls = faulty.calls();
    std::size_t movedBack = 0;
    std::size_t bankRemoved = 0;
    // The count from 1 makes this index the call just after the failed one, so the moves seen
    // belong to the undoing and not to the commit.
    for (std::size_t i = secondAside; i < calls.size(); ++i) {
        if (calls[i].operation == "moveItem" && calls[i].other == card / "ALM022/Bank 1/1") movedBack = i + 1;
        if ((calls[i].operation == "removeItem" || calls[i].operation == "removeEmptyFolder") &&
            calls[i].item == card / "ALM022/Bank 4")
            bankRemoved = i + 1;
    }
    // Zero would mean that the step never happened, so this is checked before the order. The bank
    // may be removed by either kind of removal, but only after the old item is back.
    EXPECT_GT(movedBack, 0U) << faulty.callList();
    EXPECT_GT(bankRemoved, movedBack) << faulty.callList();
}

TEST_F(PlacementCommitTest, AStrandedItemIsAnsweredAndNothingIsDeleted) {
    const std::vector<test::CardCall> calls = undisturbedCalls();
    const std::size_t firstAside = nthMove(calls, "1");
    std::size_t firstIn = 0;
    // The set-aside is found by its source name and the move in by its target name. The search
    // starts after the set-aside: if that is call 5, index 5 is call 6.
    for (std::size_t i = firstAside; i < calls.size() && firstIn == 0; ++i)
        if (calls[i].operation == "moveItem" && calls[i].other.filename() == "1") firstIn = i + 1;
    ASSERT_GT(firstAside, 0U);
    ASSERT_GT(firstIn, firstAside);
    test::FaultyCardFileManager faulty(live);
    // The second fault relies on the move back being the very next call after the failed move in.
    // A call added between them would take the fault instead, and the old item would not be
    // stranded.
    faulty.failAt(firstIn, test::CardFault::fail);
    faulty.failAt(firstIn + 1, test::CardFault::fail);  // the move back of the first old item
    try {
        placementExporter(DeviceProfile::squidSalmple()).place(sources, std::nullopt, {}, card.volume(), true, faulty);
        ADD_FAILURE() << "no error";
    } catch (const DeviceSendError& error) {
        const std::string sentence = error.what();
        EXPECT_EQ(error.which(), DeviceSendError::Case::failed);
        // The sentence has to tell the user where the old sample is. The middle of the hidden
        // folder's name is not fixed, so just the start and end are compared.
        EXPECT_TRUE(sentence.starts_with("The old sample could not be put back. It is in ALM022/Bank 1/.velk-old-"))
            << sentence;
        EXPECT_TRUE(sentence.ends_with("/1-0-1 on the drive.")) << sentence;
    }
    // The folders this call made stay, for they may hold the user's sample.
    EXPECT_TRUE(fs::exists(card / "ALM022/Bank 4")) << faulty.callList();
    // Only file names are collected, wherever the files lie, because the first old item is now in
    // the hidden folder and no longer in its channel.
    std::set<std::string> kept;
    for (const auto& [path, entry] : CardSnapshot::of(card.volume()).entries)
        if (entry.type == "file") kept.insert(fs::path(path).filename().string());
    EXPECT_TRUE(kept.contains("Old1.wav") && kept.contains("Old2.wav")) << faulty.callList();
}

}  // namespace
}  // namespace velk
