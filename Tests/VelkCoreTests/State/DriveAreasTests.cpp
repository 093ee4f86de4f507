/*
 * Checks how DriveAreas turns a selection on a connected card into sample records, an availability
 * answer, and the drive that owns a root path. A ConnectedCard writes files through CardBuilder,
 * reads them back with DeviceStick, and stores drives, contents and records in one DevicesState.
 * The tests then query DriveAreas with that state and, where files are listed, the same lister.
 * Two factories supply the layouts: a single sample root with banks and a pool, and one root for
 * each set.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "TestSupport/CardBuilder.hpp"
#include "VelkCore/Features/Devices/Cards/CardListing.hpp"
#include "VelkCore/Features/Devices/Cards/DeviceStick.hpp"
#include "VelkCore/Features/Devices/Profiles/DeviceLayout.hpp"
#include "VelkCore/State/Devices/DevicesState.hpp"
#include "VelkCore/State/Devices/DriveAreas.hpp"
#include "VelkCore/Support/State/Preferences.hpp"

using namespace velk;

namespace {

// A connected card of one device, its files' records made as indexing would
// make them: each file lies below one of the drive's sample roots, and the
// record's number is its place in `files`, from 1.
struct ConnectedCard {
    // The files come first because the later steps read the card. Drives and contents are stored
    // before sampleRoots is called with that state, and the records go in last because their root
    // paths come from its answer.
    ConnectedCard(const DeviceProfile& device, const std::vector<std::string>& files) {
        for (const std::string& file : files) card.file(file, "RIFF");
        drive = DeviceDrive{UsbDrive{card.volume(), "CARD", "FAT32", {}, {}, false, "card"}, device};
        devices.setDrives({drive});
        devices.setContents({{"card", DeviceStick(DeviceLayout(device)).read(card.volume(), lister)}});
        const auto roots = DriveAreas::sampleRoots(drive, devices, lister);
        std::vector<SampleRecord> records;
        std::int64_t id = 0;
        for (const std::string& file : files) {
            const std::string path = (card / file).lexically_normal().string();
            // Counts before the root check, so a file below no root would still use up its number
            // and the ids expected in the tests keep matching list positions.
            ++id;
            for (const std::string& root : roots) {
                // The added slash stops a root from matching a sibling that merely begins the same
                // way, such as AUDIO and AUDIO2. For Drums/AUDIO/Fills/fill.wav the root ends in
                // Drums/AUDIO, and skipping one character past it leaves Fills/fill.wav as
                // relPath.
                if (!path.starts_with(root + "/")) continue;
                records.push_back(SampleRecord{.id = id, .rootID = 1, .rootPath = root,
                                               .relPath = path.substr(root.size() + 1), .name = "s", .ext = "wav",
                                               .duration = 1, .sampleRate = 48000, .channels = 1, .size = 4,
                                               .mtime = 0, .status = SampleStatus::ok, .useCount = 0,
                                               .cueCount = 0});
            }
        }
        devices.setSamples(records);
    }

    // Keeps the order usbSamples returns, so comparing the result with a list checks order as well
    // as membership.
    std::vector<std::int64_t> idsIn(UsbSelection::Area area) {
        std::vector<std::int64_t> ids;
        for (const auto& record : DriveAreas::usbSamples(UsbSelection{"card", std::move(area)}, devices, lister))
            ids.push_back(record.id);
        return ids;
    }
    bool has(UsbSelection::Area area) { return DriveAreas::isAvailable(UsbSelection{"card", std::move(area)}, devices); }

    test::CardBuilder card;
    InMemoryPreferences preferences;
    // Members are built in declaration order, so preferences must stay above devices, whose
    // constructor takes it.
    DevicesState devices{preferences};
    DeviceDrive drive;
    SystemCardLister lister;
};

using AreaIDs = std::vector<std::int64_t>;

// Banks in the default set and in named sets, and a card-wide pool.
ConnectedCard squidAreasCard() {
    return ConnectedCard(DeviceProfile::squidSalmple(),
                         {"ALM022/Bank 1/1/kick.wav", "ALM022/Pool/Loops/loop.wav", "ALM022/Pool/top.wav",
                          "ALM022/Set Drums/Bank 2/1/snare.wav", "ALM022/Set Keys/Bank 1/1/pad.wav",
                          "ALM022/notes/readme.wav"});
}

// A pool in every set, nothing else.
ConnectedCard octatrackAreasCard() {
    return ConnectedCard(DeviceProfile::octatrack(),
                         {"Drums/AUDIO/kick.wav", "Drums/AUDIO/Fills/fill.wav", "Keys/AUDIO/pad.wav"});
}

}  // namespace

// Record 6 of the squid card, notes/readme.wav, lies below the sample root but outside the banks
// and the pool, so none of the expected lists contains it.
TEST(DriveAreasTest, AnAreaHoldsTheRecordsOfItsPlaceOnTheCard) {
    struct Case {
        const char* what;
        ConnectedCard (*card)();
        UsbSelection::Area area;
        AreaIDs ids;
    };
    // Bank numbers repeat across sets: Bank 1 is record 1 in the default set but record 5 in Keys,
    // so a bank is found by set and number together. A nullopt set means the default one.
    const std::vector<Case> cases = {
        {"the default set takes the card-wide pool", squidAreasCard, UsbSelection::Set{std::nullopt}, {1, 2, 3}},
        {"a named set, ignoring case", squidAreasCard, UsbSelection::Set{"drums"}, {4}},
        {"a bank of a set", squidAreasCard, UsbSelection::Bank{"Drums", 2}, {4}},
        {"the same number in another set", squidAreasCard, UsbSelection::Bank{"Keys", 1}, {5}},
        {"a bank of the default set", squidAreasCard, UsbSelection::Bank{std::nullopt, 1}, {1}},
        {"the pool", squidAreasCard, UsbSelection::Pool{}, {2, 3}},
        {"a pool folder", squidAreasCard, UsbSelection::PoolFolder{{"loops"}}, {2}},
        {"a set's own pool, ignoring case", octatrackAreasCard, UsbSelection::Set{"DRUMS"}, {1, 2}},
        {"the pool holds no set's pool", octatrackAreasCard, UsbSelection::Pool{}, {}},
        {"a folder of a set's pool", octatrackAreasCard, UsbSelection::SetPoolFolder{"drums", {"Fills"}}, {2}},
    };
    for (const Case& each : cases) {
        ConnectedCard card = each.card();
        EXPECT_EQ(card.idsIn(each.area), each.ids) << each.what;
    }
    ConnectedCard squid = squidAreasCard();
    EXPECT_TRUE(DriveAreas::usbSamples(UsbSelection{"gone", UsbSelection::Pool{}}, squid.devices, squid.lister).empty());
}

TEST(DriveAreasTest, APlaceIsAvailableWhileItIsOnTheConnectedCard) {
    ConnectedCard squid = squidAreasCard();
    EXPECT_TRUE(squid.has(UsbSelection::Set{"Drums"}));
    EXPECT_FALSE(squid.has(UsbSelection::Set{"Bass"}));
    EXPECT_TRUE(squid.has(UsbSelection::Bank{"Drums", 2}));
    EXPECT_FALSE(squid.has(UsbSelection::Bank{"Drums", 3}));
    EXPECT_TRUE(squid.has(UsbSelection::PoolFolder{{"Loops"}}));
    EXPECT_FALSE(squid.has(UsbSelection::PoolFolder{{"Nope"}}));
    EXPECT_TRUE(squid.has(UsbSelection::Pool{}));

    ConnectedCard octatrack = octatrackAreasCard();
    EXPECT_TRUE(octatrack.has(UsbSelection::SetPoolFolder{"Drums", {"Fills"}}));
    // Fills exists only below Drums, so the folder has to be looked up in the named set's own
    // pool.
    EXPECT_FALSE(octatrack.has(UsbSelection::SetPoolFolder{"Keys", {"Fills"}}));

    EXPECT_FALSE(DriveAreas::isAvailable(UsbSelection{"other", UsbSelection::Pool{}}, squid.devices));
    squid.devices.setDrives({});  // contents left behind do not count
    EXPECT_FALSE(squid.has(UsbSelection::Pool{}));
}

// A root matches only as a whole string: with a trailing slash, or with a folder below it, the
// answer is nullopt. Callers must pass the path as sampleRoots spells it.
TEST(DriveAreasTest, TheDriveHoldingASampleIsFoundByItsExactRootPath) {
    ConnectedCard squid = squidAreasCard();
    const std::string root = (squid.card / "ALM022").lexically_normal().string();
    EXPECT_EQ(DriveAreas::sampleRoots(squid.drive, squid.devices, squid.lister), std::vector<std::string>{root});
    EXPECT_EQ(DriveAreas::driveHoldingSample(root, squid.devices, squid.lister), squid.drive);
    EXPECT_EQ(DriveAreas::driveHoldingSample(root + "/", squid.devices, squid.lister), std::nullopt);
    EXPECT_EQ(DriveAreas::driveHoldingSample(root + "/Pool", squid.devices, squid.lister), std::nullopt);

    ConnectedCard octatrack = octatrackAreasCard();
    EXPECT_EQ(DriveAreas::sampleRoots(octatrack.drive, octatrack.devices, octatrack.lister),
              (std::vector<std::string>{(octatrack.card / "Drums/AUDIO").string(), (octatrack.card / "Keys/AUDIO").string()}));
}
