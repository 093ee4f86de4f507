#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "VelkCore/Features/Search/Sentences/CaptionJoin.hpp"

namespace velk {
namespace {

using Texts = std::vector<std::string>;

TEST(CaptionJoinTests, CaptionsNamingAnotherSourceThanTheSentenceAreLeftOut) {
    struct Case {
        const char* sentence;
        Texts captions;
        Texts kept;
    };
    const Case cases[] = {
        // The answers the small model gave for these sentences.
        {"a tight dry snare for a hip hop beat",
         {"tight snare", "dry kick", "analog pad", "tight kick"},
         {"tight snare"}},
        {"a short closed hi-hat",
         {"warm 808 hi-hat", "bright snare", "punchy kick", "loud clap"},
         {"warm 808 hi-hat"}},
        // Plurals, and "bass drum" is a kick, not a bass.
        {"punchy kicks for techno", {"deep bass drum hit", "sub bass growl", "808 kick"},
         {"deep bass drum hit", "808 kick"}},
        // A caption that names no source says how it sounds and stays.
        {"a soft brushed snare for a jazz ballad", {"soft brushed snare", "gentle warm hit", "jazz brush kit ride"},
         {"soft brushed snare", "gentle warm hit"}},
        // A family's plain word names all of it; as a modifier it names only its group.
        {"a hollow pitched drum that booms", {"deep floor tom", "snappy snare", "warm piano"},
         {"deep floor tom", "snappy snare"}},
        {"a snare drum with a lot of ring", {"ringing snare", "boomy kick drum"}, {"ringing snare"}},
        {"a bright synth pad for an intro", {"airy synth pad", "synth lead", "warm pad swell"},
         {"airy synth pad", "warm pad swell"}},
        // A sentence that names no source keeps every caption.
        {"a dull low thump at the start", {"deep kick", "muffled tom"}, {"deep kick", "muffled tom"}},
        {"rain on a tin roof at night", {"rain on metal", "thunder rumble", "water dripping"},
         {"rain on metal"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sentence);
        EXPECT_EQ(CaptionJoin::agreeing(c.sentence, c.captions), c.kept);
    }
    EXPECT_EQ(CaptionJoin::sources("Open HI-HATS and a crash"), (Texts{"cymbal", "hi-hat"}));
    EXPECT_TRUE(CaptionJoin::sources("plucky bright thing").empty());
}

TEST(CaptionJoinTests, TheQueryKeepsTheSentenceAtItsWeight) {
    const std::vector<float> sentence{1, 0, 0};
    const std::vector<std::vector<float>> captions{{0, 1, 0}, {0, 0, 1}, {1, 1}};  // the last is of another width
    const auto joined = CaptionJoin::query(sentence, captions, 0.5f);
    ASSERT_EQ(joined.size(), 3u);
    // 0.5 of the sentence, 0.25 of each caption, to unit length.
    const float norm = std::sqrt(0.25f + 2 * 0.0625f);
    EXPECT_NEAR(joined[0], 0.5f / norm, 1e-6f);
    EXPECT_NEAR(joined[1], 0.25f / norm, 1e-6f);
    EXPECT_NEAR(joined[2], 0.25f / norm, 1e-6f);
    EXPECT_EQ(CaptionJoin::query(sentence, {}), sentence);
    EXPECT_EQ(CaptionJoin::query(sentence, {{1, 1}}), sentence);
    EXPECT_GT(CaptionJoin::sentenceWeight, 0.0f);
    EXPECT_LE(CaptionJoin::sentenceWeight, 1.0f);
}

}  // namespace
}  // namespace velk
