#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VelkCore/Features/Library/Collections/CollectionWords.hpp"

namespace velk {
namespace {

using Sound = CollectionWords::Sound;

std::vector<Sound> namedSounds(int count) {
    std::vector<Sound> sounds;
    for (int i = 0; i < count; ++i) sounds.push_back({"Sound " + std::to_string(i), std::nullopt, {}});
    return sounds;
}

TEST(CollectionWordsBrief, NeedsFourSoundsAndNamesOrCategories) {
    EXPECT_EQ(CollectionWords::brief(3, namedSounds(3)), std::nullopt);
    const auto four = CollectionWords::brief(4, namedSounds(4));
    ASSERT_TRUE(four);
    EXPECT_EQ(four->count, 4);
    // The caller lists the first 24 of 30; the brief still says 30, and keeps 8 names.
    const auto thirty = CollectionWords::brief(30, namedSounds(24));
    ASSERT_TRUE(thirty);
    EXPECT_EQ(thirty->count, 30);
    EXPECT_EQ(thirty->names.size(), 8u);
    EXPECT_EQ(thirty->names.front(), "Sound 0");

    const std::vector<Sound> moodsOnly(4, Sound{"", std::nullopt, {"Dark"}});
    EXPECT_EQ(CollectionWords::brief(4, moodsOnly), std::nullopt);
}

TEST(CollectionWordsBrief, CountsCategoriesAndMoodsMostFirstTiesInKeyOrder) {
    std::vector<Sound> sounds;
    for (int i = 0; i < 5; ++i) sounds.push_back({"", "Drums", {"Dark", "Dark"}});
    for (int i = 0; i < 5; ++i) sounds.push_back({"", "Bass", {"Warm"}});
    for (int i = 0; i < 2; ++i) sounds.push_back({"", "FX", {"Warm"}});
    sounds.push_back({"", "Vocals", {"Bright"}});
    sounds.push_back({"", std::nullopt, {"Bright", "Calm"}});
    const auto brief = CollectionWords::brief(14, sounds);
    ASSERT_TRUE(brief);
    EXPECT_TRUE(brief->names.empty());
    EXPECT_EQ(brief->categories, (std::vector<std::string>{"Bass", "Drums", "FX"}));
    // Dark twice in one sound counts once: Warm 7, Dark 5, Bright 2.
    EXPECT_EQ(brief->moods, (std::vector<std::string>{"Warm", "Dark", "Bright"}));
}

TEST(CollectionWordsRequest, PromptDescribesTheBriefUnderFixedInstructions) {
    const CollectionWords::Brief brief{4, {"Kick", "Snare"}, {}, {}};
    const SentenceRequest request = CollectionWords::request(brief, "English");
    EXPECT_EQ(request.instructions,
              "You name collections of sounds in a sample library. You write the name a musician would save one "
              "under, the way they would say it out loud: two to four words, such as \"Late night 90s breaks\" or "
              "\"Stairwell clangs\". You never explain, list or recommend: you answer with the name only.");
    EXPECT_EQ(request.prompt,
              "A musician is saving a collection of 4 sounds. Their names: \u201CKick\u201D, \u201CSnare\u201D.\n\n"
              "Write the name to save it under: two to four words that say what this collection is, built from what "
              "the sounds are and how they sound. No numbering, no quotes, no explanation, and write in English "
              "whatever language the sound names are in.");

    const CollectionWords::Brief full{9, {"Kick"}, {"Drums", "Bass"}, {"Dark"}};
    EXPECT_NE(CollectionWords::request(full, "German")
                  .prompt.find("Their names: \u201CKick\u201D. What they are: Drums, Bass. Moods: Dark.\n\n"),
              std::string::npos);
}

TEST(CollectionWordsName, TakesTheFirstLineOfTwoToFourWords) {
    struct Case {
        const char* answer;
        std::optional<std::string> name;
    };
    const Case cases[] = {
        {"Here is a name you could use:\n\n1. \"Late night breaks\"\n", "Late night breaks"},
        {"Dusty tape drums", "Dusty tape drums"},
        {"One two three four five", std::nullopt},
        {"Clangs", std::nullopt},
        {"Abcdefghij abcdefghij abcdefghij abcdefgh", std::nullopt},  // 41 characters
        {"Abcdefghij abcdefghij abcdefghij abcdefg", "Abcdefghij abcdefghij abcdefghij abcdefg"},
        {"", std::nullopt},
        {"\n\nWarm   pads\n", "Warm   pads"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        EXPECT_EQ(CollectionWords::name(c.answer), c.name);
    }
}

}  // namespace
}  // namespace velk
