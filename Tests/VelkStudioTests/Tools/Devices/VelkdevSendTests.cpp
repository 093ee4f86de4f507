// `velkdev send` on card folders the tests make.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "TestSupport/BankSends.hpp"
#include "TestSupport/CardBuilder.hpp"
#include "TestSupport/TempDir.hpp"
#include "../VelkdevRun.hpp"

namespace velk {
namespace {

namespace fs = std::filesystem;

// Sends small WAV files to a card folder in each way the command offers, and checks both the
// printed JSON and the files that end up on the card. The steps within a test build on one
// another: a later send meets the banks and channels filled by an earlier one, so their order
// matters. Successful sends print what was placed along with notes. A send that would land on
// something already there exits with 1 and prints one error.
TEST(VelkdevSendTest, PlaceAddAndARefusal) {
    test::CardBuilder card;
    test::TempDir library("library");
    const fs::path kick = test::bankSendFile(library.path(), "Kick.wav", test::bankSendWav(128));
    const fs::path snare = test::bankSendFile(library.path(), "Snare.wav", test::bankSendWav(128, 2));
    const std::string volume = card.volume().string();
    // The device folder is made up front, and the sends create the set and bank folders inside it.
    card.folder("ALM022");

    // Each file carries its target after the at sign as bank and channel, so @2:3 is channel 3 of
    // bank 2. The bank name option is keyed by bank number in the same way.
    const test::VelkdevRun placed =
        test::runVelkdev({"send", "place", "--profile", "alm-squid-salmple", "--volume", volume, "--set", "Drums",
                          "--bank-name", "2=Kicks", kick.string() + "@2:1", snare.string() + "@2:3"});
    EXPECT_EQ(placed.status, 0);
    ASSERT_EQ(placed.lines.size(), 1U);
    EXPECT_EQ(placed.lines[0],
              (nlohmann::json{{"placed",
                               {{{"file", kick.string()}, {"bank", 2}, {"channel", 1},
                                 {"path", "ALM022/Set Drums/Bank 2/1/Kick.wav"}},
                                {{"file", snare.string()}, {"bank", 2}, {"channel", 3},
                                 {"path", "ALM022/Set Drums/Bank 2/3/Snare.wav"}}}},
                              {"notes", nlohmann::json::array()}}));
    // The bank's name is kept in a text file inside the bank folder, with a line break at the end.
    EXPECT_EQ(test::readFile(card / "ALM022/Set Drums/Bank 2/info.txt"), "Kicks\n");

    // No channels are given here. Channels 1 and 3 are taken by the send above, so the two files
    // fill the gaps in order and get 2 and 4.
    const test::VelkdevRun added = test::runVelkdev({"send", "add", "--profile", "alm-squid-salmple", "--volume",
                                                     volume, "--set", "Drums", "--bank", "2", kick.string(),
                                                     snare.string()});
    EXPECT_EQ(added.status, 0);
    ASSERT_EQ(added.lines.size(), 1U);
    EXPECT_EQ(added.lines[0], (nlohmann::json{{"channels", {2, 4}}, {"notes", nlohmann::json::array()}}));

    // Channel 1 of bank 2 has held Kick.wav since the first send, so the same target is refused.
    const test::VelkdevRun refused = test::runVelkdev({"send", "place", "--profile", "alm-squid-salmple", "--volume",
                                                       volume, "--set", "Drums", kick.string() + "@2:1"});
    // The status is in the form the system's wait call gives, with the exit code in the second
    // byte. Shifting by 8 leaves that code.
    EXPECT_EQ(refused.status >> 8, 1);
    ASSERT_EQ(refused.lines.size(), 1U);
    EXPECT_EQ(refused.lines[0],
              (nlohmann::json{{"error", "Channel 1 of Set Drums/Bank 2 already exists on the stick."}}));
}

TEST(VelkdevSendTest, BankPoolJoinedAndCollection) {
    test::CardBuilder card;
    test::TempDir library("library");
    const fs::path kick = test::bankSendFile(library.path(), "Kick.wav", test::bankSendWav(128));
    const fs::path snare = test::bankSendFile(library.path(), "Snare.wav", test::bankSendWav(128, 2));
    const std::string volume = card.volume().string();
    // Bank 2 starts out with a file in it, which the replacing send below has to move away.
    card.file("ALM022/Set Drums/Bank 2/1/Old.wav", "the user's");
    const std::vector<std::string> squid{"--profile", "alm-squid-salmple", "--volume", volume};
    // The shared options go between the subcommand and its own arguments. The first list is taken
    // by value because it is extended in place.
    const auto run = [&](std::vector<std::string> head, const std::vector<std::string>& rest) {
        head.insert(head.end(), squid.begin(), squid.end());
        head.insert(head.end(), rest.begin(), rest.end());
        return test::runVelkdev(head);
    };

    // The dash leaves a channel empty: Kick goes to channel 1, nothing to 2 and Snare to 3.
    // Without the dash Snare would move up to channel 2.
    const test::VelkdevRun bank = run({"send", "bank"}, {"--set", "Drums", "--bank", "2", "--name", "Beats",
                                                         "--replace", kick.string(), "-", snare.string()});
    EXPECT_EQ(bank.status, 0);
    ASSERT_EQ(bank.lines.size(), 1U);
    EXPECT_EQ(bank.lines[0]["bank"], "ALM022/Set Drums/Bank 2");
    // Replacing trashes the old bank folder as one item, not file by file.
    ASSERT_EQ(bank.lines[0]["trashed"].size(), 1U);
    EXPECT_EQ(bank.lines[0]["trashed"][0]["name"], "Bank 2");
    EXPECT_TRUE(fs::is_regular_file(card / "ALM022/Set Drums/Bank 2/3/Snare.wav"));

    // The same file twice would collide in one folder, so the second copy is written as Kick
    // 2.wav. The Pool folder did not exist either, and it is listed as created before the folder
    // inside it.
    const test::VelkdevRun pool = run({"send", "pool"}, {"--folder", "Kicks", kick.string(), kick.string()});
    EXPECT_EQ(pool.status, 0);
    ASSERT_EQ(pool.lines.size(), 1U);
    EXPECT_EQ(pool.lines[0], (nlohmann::json{{"written", {"ALM022/Pool/Kicks/Kick.wav", "ALM022/Pool/Kicks/Kick 2.wav"}},
                                             {"createdFolders", {"ALM022/Pool", "ALM022/Pool/Kicks"}},
                                             {"notes", nlohmann::json::array()}}));

    // Two files go in and one slot comes out, because they are joined into a single sample on
    // channel 2 of bank 5.
    const test::VelkdevRun joined = run({"send", "joined"}, {"--set", "Drums", "--bank", "5", "--channel", "2",
                                                             "--name", "Loop", kick.string(), snare.string()});
    EXPECT_EQ(joined.status, 0);
    ASSERT_EQ(joined.lines.size(), 1U);
    EXPECT_EQ(joined.lines[0], (nlohmann::json{{"slots", {{5, 2}}}, {"notes", nlohmann::json::array()}}));

    // Each child becomes a bank, numbered in the order given. Snares is bank 2, and its second
    // file, Kick.wav, lands on channel 2.
    const test::VelkdevRun collection =
        run({"send", "collection"}, {"--name", "Kit", "--child", "Kicks=" + kick.string(), "--child",
                                     "Snares=" + snare.string() + "," + kick.string()});
    EXPECT_EQ(collection.status, 0);
    ASSERT_EQ(collection.lines.size(), 1U);
    EXPECT_EQ(collection.lines[0], (nlohmann::json{{"destination", "set"}, {"notes", nlohmann::json::array()}}));
    EXPECT_TRUE(fs::is_regular_file(card / "ALM022/Set Kit/Bank 2/2/Kick.wav"));

    // Bank 2 is there from the replacing send, and without the replace option the send stops.
    const test::VelkdevRun refused = run({"send", "bank"}, {"--set", "Drums", "--bank", "2", kick.string()});
    EXPECT_EQ(refused.status >> 8, 1);
    ASSERT_EQ(refused.lines.size(), 1U);
    EXPECT_EQ(refused.lines[0], (nlohmann::json{{"error", "Set Drums/Bank 2 already exists on the stick."}}));
}

}  // namespace
}  // namespace velk
