// `velkdev spoken` end to end: the note and map sentences, and bad numbers.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "../VelkdevRun.hpp"

namespace velk {
namespace {

using test::runVelkdev;

// Compares whole sentences, so wording, number format and plurals are all fixed by the rows.
TEST(VelkdevSpokenTest, SpeaksNotesAndTheMap) {
    struct Case {
        std::vector<std::string> arguments;
        const char* sentence;
    };
    // Steps count from 0 but are spoken from 1. With 16 to a bar, step 17 is 16 + 1, so bar 2,
    // step 2; with --steps 4, step 5 is 4 + 1 and gives the same place. The last map row covers
    // the singular forms, and drops the "of" when every sample is shown.
    const Case cases[] = {
        {{"spoken", "--note", "62", "17", "2"}, "D4, bar 2, step 2, 2 steps long"},
        {{"spoken", "--note", "60", "5", "0.5", "--steps", "4"}, "C4, bar 2, step 2, half a step long"},
        {{"spoken", "--map", "310", "1204", "12"}, "310 of 1,204 samples shown, in 12 groups. Nothing selected."},
        {{"spoken", "--map", "1", "1", "1", "--selected", "kick", "--group", "Drums"},
         "1 sample in 1 group. Selected: kick, in the group Drums."},
    };
    for (const auto& c : cases) {
        const auto ran = runVelkdev(c.arguments);
        EXPECT_EQ(ran.status, 0) << c.sentence;
        ASSERT_EQ(ran.lines.size(), 1u) << c.sentence;
        EXPECT_EQ(ran.lines[0], (nlohmann::json{{"sentence", c.sentence}}));
    }
}

TEST(VelkdevSpokenTest, BadInputGivesAnErrorSentence) {
    // Covers words in place of numbers, a missing map count, --steps used with --map, --steps
    // without its value, and no mode at all.
    const std::vector<std::vector<std::string>> cases{
        {"spoken", "--note", "sixty", "0", "1"}, {"spoken", "--note", "60", "0", "x"},
        {"spoken", "--map", "1", "2"},           {"spoken", "--map", "1", "2", "3", "--steps", "4"},
        {"spoken", "--note", "60", "0", "1", "--steps"}, {"spoken"},
    };
    for (const auto& arguments : cases) {
        const auto ran = runVelkdev(arguments);
        EXPECT_NE(ran.status, 0);
        // Checked before lines[0] is read, which would be out of range if nothing had been
        // printed.
        ASSERT_EQ(ran.lines.size(), 1u);
        EXPECT_TRUE(ran.lines[0].contains("error")) << ran.lines[0].dump();
    }
}

}  // namespace
}  // namespace velk
