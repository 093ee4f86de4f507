// `velkdev send place` and `velkdev send add` on card folders the tests make.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "TestSupport/BankSends.hpp"
#include "TestSupport/CardBuilder.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkdevRun.hpp"

namespace velk {
namespace {

namespace fs = std::filesystem;

// The three runs share one card and build on each other: `place` takes channels 1 and 3 of bank 2,
// `add` must work around them, and the last run asks for a channel already taken.
TEST(VelkdevSendTest, PlaceAddAndARefusal) {
    test::CardBuilder card;
    test::TempDir library("library");
    const fs::path kick = test::bankSendFile(library.path(), "Kick.wav", test::bankSendWav(128));
    const fs::path snare = test::bankSendFile(library.path(), "Snare.wav", test::bankSendWav(128, 2));
    const std::string volume = card.volume().string();
    // The paths reported below start in this folder, so it is made before the first run.
    card.folder("ALM022");

    // Each file is given as path@bank:channel, so Kick.wav@2:1 goes to bank 2, channel 1. The
    // bank's name is passed separately as 2=Kicks.
    const test::VelkdevRun placed =
        test::runVelkdev({"send", "place", "--profile", "alm-squid-salmple", "--volume", volume, "--set", "Drums",
                          "--bank-name", "2=Kicks", kick.string() + "@2:1", snare.string() + "@2:3"});
    EXPECT_EQ(placed.status, 0);
    ASSERT_EQ(placed.lines.size(), 1U);
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(placed.lines[0],
              (nlohmann::json{{"placed",
                               {{{"file", kick.string()}, {"bank", 2}, {"channel", 1},
                                 {"path", "ALM022/Set Drums/Bank 2/1/Kick.wav"}},
                                {{"file", snare.string()}, {"bank", 2}, {"channel", 3},
                                 {"path", "ALM022/Set Drums/Bank 2/3/Snare.wav"}}}},
                              {"notes", nlohmann::json::array()}}));
    // The bank's name is stored in the bank's own folder as a line of text; the folder itself
    // stays "Bank 2".
    EXPECT_EQ(test::readFile(card / "ALM022/Set Drums/Bank 2/info.txt"), "Kicks\n");

    // No channels are named here. With 1 and 3 occupied, the two files must go to the free
    // channels 2 and 4, in order.
    const test::VelkdevRun added = test::runVelkdev({"send", "add", "--profile", "alm-squid-salmple", "--volume",
                                                     volume, "--set", "Drums", "--bank", "2", kick.string(),
                                                     snare.string()});
    EXPECT_EQ(added.status, 0);
    ASSERT_EQ(added.lines.size(), 1U);
    EXPECT_EQ(added.lines[0], (nlohmann::json{{"channels", {2, 4}}, {"notes", nlohmann::json::array()}}));

    const test::VelkdevRun refused = test::runVelkdev({"send", "place", "--profile", "alm-squid-salmple", "--volume",
                                                       volume, "--set", "Drums", kick.string() + "@2:1"});
    // The exit code sits in the high byte of the wait status, so the shift checks for a plain exit
    // with 1, not just any failure.
    EXPECT_EQ(refused.status >> 8, 1);
    ASSERT_EQ(refused.lines.size(), 1U);
    EXPECT_EQ(refused.lines[0],
              (nlohmann::json{{"error", "Channel 1 of Set Drums/Bank 2 already exists on the stick."}}));
}

}  // namespace
}  // namespace velk
