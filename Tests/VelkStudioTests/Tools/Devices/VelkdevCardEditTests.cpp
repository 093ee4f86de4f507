// `velkdev card-edit`: one card edit on a folder and what went to its Trash.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "TestSupport/CardBuilder.hpp"
#include "../VelkdevRun.hpp"

namespace velk {
namespace {

namespace fs = std::filesystem;

TEST(VelkdevCardEditTest, EditsAnswerTheirNumberTheTrashedItemsOrTheSentence) {
    test::CardBuilder card;
    // Bank 1 is taken and holds a file for channel 2; the edits below depend on both.
    card.folder("ALM022/Set Live/Bank 1").file("ALM022/Set Live/Bank 1/Chan-2.wav");
    const std::vector<std::string> head = {"card-edit", "--profile", "alm-squid-salmple", "--volume",
                                           card.volume().string()};
    // Puts one edit after the shared arguments. The head is copied on each call, so edits do not
    // pile up, while the card itself carries its changes from one call to the next.
    const auto run = [&](std::vector<std::string> edit) {
        std::vector<std::string> args = head;
        args.insert(args.end(), edit.begin(), edit.end());
        return test::runVelkdev(args);
    };

    const test::VelkdevRun bank = run({"new-bank", "--set", "Live", "--name", "Lead"});
    EXPECT_EQ(bank.status, 0);
    ASSERT_EQ(bank.lines.size(), 1u);
    // The result is the number of the new bank: 2, the first one free beside Bank 1. Nothing was
    // trashed, yet the list is present and empty.
    EXPECT_EQ(bank.lines[0], (nlohmann::json{{"result", 2}, {"trashed", nlohmann::json::array()}}));
    EXPECT_TRUE(fs::is_regular_file(card / "ALM022/Set Live/Bank 2/info.txt"));

    const test::VelkdevRun sample = run({"trash-sample", "--set", "Live", "1", "2"});
    EXPECT_EQ(sample.status, 0);
    ASSERT_EQ(sample.lines.size(), 1u);
    EXPECT_TRUE(sample.lines[0]["result"].is_null());
    ASSERT_EQ(sample.lines[0]["trashed"].size(), 1u);
    // The arguments 1 and 2 are the bank and the channel, which together lead to Chan-2.wav.
    EXPECT_EQ(sample.lines[0]["trashed"][0]["name"], "Chan-2.wav");
    // The item was moved with its Trash record, and the reported path leads to that record on
    // disk.
    EXPECT_TRUE(fs::is_regular_file(sample.lines[0]["trashed"][0]["info"].get<std::string>()));
    EXPECT_FALSE(fs::exists(card / "ALM022/Set Live/Bank 1/Chan-2.wav"));

    // The path steps into Kicks and back out, so it names the Pool itself rather than something
    // inside it, and the edit is refused.
    const test::VelkdevRun refused = run({"trash-pool", "Kicks/.."});
    EXPECT_NE(refused.status, 0);
    ASSERT_EQ(refused.lines.size(), 1u);
    EXPECT_EQ(refused.lines[0], (nlohmann::json{{"error", "That is not a sample or folder inside the Pool."}}));
}

}  // namespace
}  // namespace velk
