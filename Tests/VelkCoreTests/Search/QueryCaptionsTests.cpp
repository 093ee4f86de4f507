/*
 * Exercises the path from a typed description to search captions: the word-count gate, the fixed
 * instructions and prompt, the cleaning of a model's reply into captions, and the filters read
 * from the same sentence. QueryCaptions carries a sentence and a count, and the prompt and the
 * number of captions kept depend on them. SentenceFilters holds the filter from before a reading,
 * so taking the reading away can put the old values back. The writer test points the model folder
 * at an empty directory, which checks the unavailable state without a model.
 */
#include <gtest/gtest.h>

#include "TestSupport/TempDir.hpp"
#include "VelkCore/Features/Search/Sentences/QueryCaptions.hpp"
#include "VelkCore/Support/Text/UnicodeText.hpp"

namespace velk {
namespace {

TEST(QueryCaptionsTests, WorthWritingNeedsThreeWords) {
    EXPECT_FALSE(QueryCaptions::worthWriting("deep kick"));
    // A run of spaces and tabs is one gap, so this padded text still has two words.
    EXPECT_FALSE(QueryCaptions::worthWriting("  deep \t kick  "));
    EXPECT_TRUE(QueryCaptions::worthWriting("deep punchy kick"));
}

TEST(QueryCaptionsTests, CaptionsAreCleanedDeduplicatedAndCapped) {
    const QueryCaptions q{"deep punchy kick", 4};
    // Lines lose their list mark, quotes and closing period before they are compared, and the
    // comparison ignores case. The last line therefore repeats the first, and the first spelling
    // is kept.
    EXPECT_EQ(q.captions("1. Punchy 909 kick\n- \u201CWarm tape pad.\u201D\n\nPUNCHY 909 KICK"),
              (std::vector<std::string>{"Punchy 909 kick", "Warm tape pad"}));
    // The sentence itself, apart from case and spaces, is no caption; nor is
    // an example the instructions give, however it is marked.
    EXPECT_EQ(q.captions("  Deep Punchy KICK \nsoft kick"), (std::vector<std::string>{"soft kick"}));
    // Examples are matched as whole cleaned lines, not as prefixes: "warm analog pad" goes, "warm
    // analog pad swell" stays.
    EXPECT_EQ(q.captions("1. Punchy 808 Kick\n- \"warm analog pad.\"\nsoft kick\nwarm analog pad swell"),
              (std::vector<std::string>{"soft kick", "warm analog pad swell"}));

    const std::string sixty(60, 'a');
    // The line of 61 characters does not come through whole, while exactly 60 do.
    EXPECT_EQ(q.captions(sixty + "b\n" + sixty), (std::vector<std::string>{sixty}));

    std::string many;
    for (int i = 0; i < 8; ++i) many += "caption " + std::to_string(i) + "\n";
    // Eight distinct captions are offered. Asking for 10 still gives 4 and asking for 2 gives 2,
    // so both the count and a ceiling of 4 limit the result.
    EXPECT_EQ((QueryCaptions{"deep punchy kick", 10}.captions(many).size()), 4u);
    EXPECT_EQ((QueryCaptions{"deep punchy kick", 2}.captions(many).size()), 2u);
    EXPECT_TRUE((QueryCaptions{"deep punchy kick", 0}.captions(many).empty()));
}

TEST(QueryCaptionsTests, AnswerLineCleaning) {
    const std::pair<const char*, const char*> cases[] = {
        {"3 kicks", "3 kicks"},      {"3) kicks", "kicks"},         {"12. snare roll", "snare roll"},
        {"Hi!", "Hi"},               {"Well:", "Well:"},            {"\u2022 \u00ABbright bell\u00BB", "bright bell"},
        {"  \"'pad'\"", "pad"}, {"- ", ""},                    {"\u0663) kicks", "kicks"},
    };
    for (const auto& [line, cleaned] : cases) EXPECT_EQ(AnswerLine::clean(line), cleaned) << line;
}

TEST(QueryCaptionsTests, InstructionsAndPromptAreExact) {
    // Counted in characters, not bytes. An edit that changes the length of the instructions must
    // change this number too.
    EXPECT_EQ(UnicodeText::characterCount(QueryCaptions::instructions), 264u);
    const QueryCaptions q{"dark rumbling drone", 4};
    EXPECT_EQ(q.prompt(),
              "A musician describes the sound they are looking for. Write 4 short captions for sounds that match it, "
              "the way a sampler names a preset. Answer in English whatever language the description is in. Each "
              "caption is three to six words, names what the sound is and how it sounds, and is not a sentence. No "
              "numbering, no quotes, no explanation, and no line that repeats the description.\n\nThe description: "
              "dark rumbling drone");
    // Everything but the sentence comes first, the same for every sentence.
    EXPECT_EQ(q.request(), (SentenceRequest{QueryCaptions::instructions, q.prompt(), q.lead()}));
    EXPECT_EQ(q.lead() + q.sentence, q.prompt());
    // The lead depends on the count but not on the sentence: both objects ask for 4.
    EXPECT_EQ((QueryCaptions{"a bright bell", 4}.lead()), q.lead());
}

TEST(QueryCaptionsTests, RemovedKeepsWhatTheUserChangedAndRestoresTheRest) {
    DescriptorFilter before;
    before.setTonic("D");
    before.setCategory("Drums");
    const auto reading = SentenceReading::read("loop 90-120 bpm in A minor");
    // Stops the test if nothing was read, because the reading is dereferenced below.
    ASSERT_TRUE(reading);
    const SentenceFilters filters{*reading, before};

    auto current = reading->applied(before);
    // The reading had replaced tonic D with A; removing it brings D back and clears the type and
    // tempo.
    EXPECT_EQ(filters.removed(current), before);

    current.setBPM(100, 110);  // narrowed by hand
    // 100-110 differs from the 90-120 that the reading set, so it counts as the user's own and
    // stays. Type and key still match the reading, so they go back to any and D.
    const auto removed = filters.removed(current);
    EXPECT_EQ(removed.currentBPMMin(), 100.0);
    EXPECT_EQ(removed.currentBPMMax(), 110.0);
    EXPECT_TRUE(removed.kindIsAny());
    EXPECT_EQ(removed.currentTonic(), "D");
    EXPECT_EQ(removed.currentCategory(), "Drums");
}

TEST(QueryCaptionsTests, Report) {
    EXPECT_EQ(SentenceReport{"kick drum"}.text(),
              "sentence: kick drum\nwords: 2, under the 3 a sentence needs, so this is a name\n"
              "bar: nothing; the words are searched as they are");

    const auto plain = SentenceReport{"warm analog pad"}.text();
    EXPECT_NE(plain.find("\nbar: nothing; a description states no type, tempo, key or length"), std::string::npos);

    const auto read = SentenceReport{"punchy loop in C minor"}.text();
    EXPECT_NE(read.find("\nbar: type Loops, "), std::string::npos) << read;
    EXPECT_NE(read.find("\nmodel: 4 captions on a pause, on a computer that can write them\ninstructions: You name"),
              std::string::npos);
    EXPECT_NE(read.find("\nprompt: A musician describes the sound they are looking for. Write 4 short captions"),
              std::string::npos);
    EXPECT_NE(read.find("\n\nThe description: punchy loop in C minor"), std::string::npos);
}

TEST(SentenceWriterTests, WithoutThePackTheWriterIsUnavailable) {
    test::TempDir models;
    // Declared after the directory, so it is destroyed first and the variable does not outlive the
    // folder it names.
    test::ScopedEnv folder{"TESSMERE_MODELS_DIR", models.path().c_str()};
    const auto capability = SentenceWriterAvailability::capability();
    ASSERT_TRUE(std::holds_alternative<Capability::Missing>(capability.value()));
    EXPECT_EQ(capability.reason(), "The language model is not downloaded, so descriptions are searched as typed.");
    EXPECT_EQ(SentenceWriterAvailability::provider(), (ModelProvider{"local-language-model", "Language model"}));

    SystemWriter writer;
    try {
        writer.reply({"i", "p"});
        // Reached if reply returns normally, so a missing exception fails the test.
        FAIL() << "no throw";
    } catch (const SentenceWriterProblem& e) {
        EXPECT_EQ(e.problem(), SentenceWriterProblem::Case::notAvailable);
        EXPECT_STREQ(e.what(), "The on-device language model is not available right now.");
    }
}

TEST(SentenceWriterTests, InterfaceLanguageNames) {
    EXPECT_EQ(InterfaceLanguage::nameOf("de"), "German");
    // An empty code falls back to English, while an unknown one comes back unchanged.
    EXPECT_EQ(InterfaceLanguage::nameOf(""), "English");
    EXPECT_EQ(InterfaceLanguage::nameOf("qqx"), "qqx");
}

}  // namespace
}  // namespace velk
