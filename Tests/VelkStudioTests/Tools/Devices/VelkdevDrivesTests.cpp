// `velkdev drives` over folders standing for volumes, and `velkdev
// device-registry` over a profile folder.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport/CardBuilder.hpp"
#include "TestSupport/TempDir.hpp"
#include "../VelkdevRun.hpp"

namespace velk {
namespace {

// Describes a made-up volume in a facts file and checks which drives and device matches the
// command derives from it, then does the same for a folder of device profiles. The volume's path
// is a real temporary folder, so its name, capacity and device folder come from disk, while the
// facts supply the rest. Paths differ from run to run, so the expected values are built from the
// same objects that made the folders.
TEST(VelkdevDrivesTest, FakeVolumesAndTheirPairs) {
    test::CardBuilder card;
    card.folder("ALM022");
    test::TempDir dir("drives");
    // The media root is the parent of the card folder, which is what lets the volume count as
    // mounted there.
    const nlohmann::json facts{{"mediaRoots", {card.volume().parent_path().string()}},
                               {"volumes",
                                {{{"path", card.volume().string()},
                                  {"isInternal", false},
                                  {"formatDescription", "exFAT"},
                                  {"uuid", "1234-ABCD"},
                                  {"model", "USB Card Reader"}}}}};
    test::writeFile(dir / "facts.json", facts.dump());
    const test::VelkdevRun ran = test::runVelkdev({"drives", "--fake", (dir / "facts.json").string()});
    EXPECT_EQ(ran.status, 0);
    ASSERT_EQ(ran.lines.size(), 1U);
    const nlohmann::json& drive = ran.lines[0]["drives"][0];
    // The drive's id is the uuid from the facts.
    EXPECT_EQ(drive["id"], "1234-ABCD");
    EXPECT_EQ(drive["url"], card.volume().string());
    EXPECT_EQ(drive["name"], card.volume().filename().string());
    // Neither flag is a field of the facts. The command works them out for a volume described as a
    // card reader with exFAT.
    EXPECT_EQ(drive["isSDCard"], true);
    EXPECT_EQ(drive["isFAT32"], false);
    // The size depends on the disk under the temporary folder, so only its type can be checked.
    EXPECT_TRUE(drive["capacity"].is_number());
    // The ALM022 folder alone is enough to pair the drive with the device. The folder is empty
    // here, and the pair is listed as not readable.
    EXPECT_EQ(ran.lines[0]["matched"], (nlohmann::json{{{"id", "1234-ABCD"},
                                                        {"device", "alm-squid-salmple"},
                                                        {"isReadable", false},
                                                        {"rootURL", (card / "ALM022").string()}}}));

    // A media root elsewhere leaves the folder out.
    const test::VelkdevRun elsewhere =
        test::runVelkdev({"drives", "--fake", (dir / "facts.json").string(), "--media-root", "/nonexistent"});
    // The option wins over the media root in the facts file, so the same volume is no longer
    // listed.
    EXPECT_EQ(elsewhere.lines.at(0)["drives"], nlohmann::json::array());
}

TEST(VelkdevDrivesTest, RegistryWithTheExampleAndItsRefusal) {
    test::TempDir dir("devices");
    // A lone brace is cut-off JSON, which must show up as a problem without spoiling the rest of
    // the folder.
    test::writeFile(dir / "broken.json", "{");
    const std::string folder = dir.path().string();
    // One folder is both read and written to. The example already appears among the custom
    // profiles of this run, so it has to be written before the folder is read.
    const test::VelkdevRun first = test::runVelkdev({"device-registry", "--folder", folder, "--write-example", folder});
    EXPECT_EQ(first.status, 0);
    ASSERT_EQ(first.lines.size(), 1U);
    EXPECT_EQ(first.lines[0]["customIDs"], (nlohmann::json{"example-sampler"}));
    // The custom profile comes last in the list.
    EXPECT_EQ(first.lines[0]["profiles"].back(), "example-sampler");
    // A broken profile is reported by its bare file name, and the status above is still 0.
    EXPECT_EQ(first.lines[0]["problems"],
              (nlohmann::json{{{"file", "broken.json"}, {"message", "The file is not valid JSON."}}}));
    EXPECT_EQ(first.lines[0]["example"], (dir / "Example Sampler.json").string());

    // The first run left the example in place, so a second write is refused and not allowed to
    // replace it.
    const test::VelkdevRun again = test::runVelkdev({"device-registry", "--write-example", folder});
    EXPECT_NE(again.status, 0);
    EXPECT_EQ(again.lines.at(0), (nlohmann::json{{"error", "Example Sampler.json is already in that folder."}}));
}

}  // namespace
}  // namespace velk
