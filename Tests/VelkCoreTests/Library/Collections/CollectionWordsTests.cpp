/*
 * Follows a collection's sounds through the steps that get it a name from a language model.
 * brief() condenses the sounds into counts, names, categories, moods and measurements, request()
 * turns that brief into a prompt, and name() picks an acceptable line from the model's answer or
 * gives nothing. name() sees only the answer and the brief, so whatever it refuses must be known
 * from those two. No model runs here: the answers are fixed strings, and the prompts are compared
 * as text.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "VelkCore/Features/Library/Collections/CollectionWords.hpp"
#include "VelkCore/Model/Vocabulary/SoundCategories.hpp"

namespace velk {
namespace {

using Sound = CollectionWords::Sound;

// The sounds have names only, no category and no moods, so a brief made from them rests on the
// names alone.
std::vector<Sound> namedSounds(int count) {
    std::vector<Sound> sounds;
    for (int i = 0; i < count; ++i) sounds.push_back({"Sound " + std::to_string(i), std::nullopt, {}});
    return sounds;
}

TEST(CollectionWordsBrief, NeedsFourSoundsAndNamesOrCategories) {
    // Three sounds are one too few, even though each has a name.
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

    // Enough sounds, but moods alone do not say what they are, so there is no brief.
    const std::vector<Sound> moodsOnly(4, Sound{"", std::nullopt, {"Dark"}});
    EXPECT_EQ(CollectionWords::brief(4, moodsOnly), std::nullopt);
}

TEST(CollectionWordsBrief, CountsCategoriesAndMoodsMostFirstTiesInKeyOrder) {
    std::vector<Sound> sounds;
    // The mood is repeated within one sound on purpose; counted per mention, Dark would reach 10
    // and pass Warm.
    for (int i = 0; i < 5; ++i) sounds.push_back({"", "Drums", {"Dark", "Dark"}});
    for (int i = 0; i < 5; ++i) sounds.push_back({"", "Bass", {"Warm"}});
    for (int i = 0; i < 2; ++i) sounds.push_back({"", "FX", {"Warm"}});
    sounds.push_back({"", "Vocals", {"Bright"}});
    sounds.push_back({"", std::nullopt, {"Bright", "Calm"}});
    // The count passed equals the sounds listed: 5 + 5 + 2 + 1 + 1 = 14.
    const auto brief = CollectionWords::brief(14, sounds);
    ASSERT_TRUE(brief);
    EXPECT_TRUE(brief->names.empty());
    // Drums and Bass both have 5, so key order puts Bass first although Drums were added first. FX
    // follows with 2, and Vocals, with a single sound, is left out.
    EXPECT_EQ(brief->categories, (std::vector<std::string>{"Bass", "Drums", "FX"}));
    // Dark twice in one sound counts once: Warm 7, Dark 5, Bright 2.
    EXPECT_EQ(brief->moods, (std::vector<std::string>{"Warm", "Dark", "Bright"}));
}

TEST(CollectionWordsRequest, PromptDescribesTheBriefUnderFixedInstructions) {
    // The values are the count, the names, the categories and the moods, in that order. The
    // measurements are not given, so no sentence about them may appear in the prompt.
    const CollectionWords::Brief brief{4, {"Kick", "Snare"}, {}, {}};
    const SentenceRequest request = CollectionWords::request(brief, "English");
    // What every request asks is in the instructions (read once per model);
    // the short answer for no name is offered when only file names are known.
    EXPECT_NE(request.instructions.find("then what kind of sounds they are"), std::string::npos);
    // The whole prompt is compared, so any change of wording, quotes or line breaks has to be
    // repeated here.
    EXPECT_EQ(request.prompt,
              "A collection of 4 sounds. Their files are named \u201CKick\u201D, \u201CSnare\u201D. When the file names "
              "say nothing of what the sounds are, answer only: No name.\n\nA name for all of them, in English:");
    // Once a category is known, the way out of answering "No name" is no longer offered, and with
    // no names there is no sentence about files.
    const SentenceRequest kicks = CollectionWords::request({9, {}, {"Kick"}, {}}, "English");
    EXPECT_EQ(kicks.instructions, request.instructions);
    EXPECT_EQ(kicks.prompt, "A collection of 9 sounds. They are kick sounds.\n\nA name for all of them, in English:");

    // Every part is a sentence, not a field the model copies back.
    const CollectionWords::Brief full{9, {"Kick"}, {"Drums", "FX", "Bass"}, {"Dark", "Epic"}};
    // Fixes the order of the sentences: kinds, moods, then file names. The names are followed at
    // once by the request for a name, so here too a known category removes the "No name" offer.
    EXPECT_NE(CollectionWords::request(full, "German")
                  .prompt.find("They are drum, FX and bass sounds. They feel dark and epic. Their files are named "
                               "\u201CKick\u201D.\n\nA name for all of them, in German:"),
              std::string::npos);
}

// Every category the program has, as it reads in "They are ... sounds."
TEST(CollectionWordsRequest, CategoriesReadAsPlainNounsBeforeSounds) {
    // Keyed by the category's name, not by its display name. The phrase is usually the name in
    // lower case and the singular, but Keys becomes "keyboard" and FX keeps its capitals.
    const std::map<std::string, std::string> phrases = {
        {"Kick", "kick"},
        {"Snare", "snare"},
        {"Rimshot", "rimshot"},
        {"Clap", "clap"},
        {"Hi-hat", "hi-hat"},
        {"Cymbal", "cymbal"},
        {"Tom", "tom"},
        {"Percussion", "percussion"},
        {"Cowbell", "cowbell"},
        {"Drum Loop", "drum loop"},
        {"Bass", "bass"},
        {"Synth", "synth"},
        {"Lead", "lead"},
        {"Pad", "pad"},
        {"Pluck", "pluck"},
        {"Keys", "keyboard"},
        {"Guitar", "guitar"},
        {"Strings", "string"},
        {"Brass & Winds", "brass and wind"},
        {"Vocal", "vocal"},
        {"FX", "FX"},
        {"Ambience", "ambience"},
        {"Birds", "bird"},
        {"Water", "water"},
        {"Rain", "rain"},
        {"Wind", "wind"},
        {"Thunder", "thunder"},
        {"Fire", "fire"},
        {"Insects", "insect"},
        {"Animals", "animal"},
        {"Speech", "speech"},
        {"Crowd", "crowd"},
        {"Footsteps", "footstep"},
        {"Traffic", "traffic"},
        {"Aircraft", "aircraft"},
        {"Trains", "train"},
        {"Machinery", "machinery"},
        {"Bells", "bell"},
        {"Break", "break"},
        {"Click", "click"},
        {"Tambourine", "tambourine"},
        {"Maracas", "maraca"},
        {"Snap", "snap"},
        {"Mallet", "mallet"},
        {"Drone", "drone"},
        {"Field recording", "field recording"},
    };
    // Walks the program's own list rather than the map, so a category added there fails this test
    // until it gets a phrase here.
    for (const auto& name : SoundCategories::names()) {
        SCOPED_TRACE(name);
        const auto phrase = phrases.find(name);
        // Must be an ASSERT: it leaves the test before the next line would read through the end
        // iterator.
        ASSERT_NE(phrase, phrases.end()) << "a category without its phrase";
        EXPECT_EQ(CollectionWords::kindWords(SoundCategories::displayName(name)), phrase->second);
    }
    // Names a file's tags may give: initialisms, numbers and names keep their letters.
    const std::pair<const char*, const char*> others[] = {
        {"Drums", "drum"},
        {"Field Recording", "field recording"},
        {"FM Bells", "FM bell"},
        {"TR-808 Kicks", "TR-808 kick"},
        {"Open Hi-Hats", "open hi-hat"},
        {"Drums & Percussion", "drum and percussion"},
        {"Melodies", "melody"},
        {"Crashes", "crash"},
        {"Glass", "glass"},
        {"Chorus", "chorus"},
        {"DnB Loops", "DnB loop"},
        {"Plan B", "plan B"},
    };
    // Only the last word of each part loses its plural: "Drums & Percussion" gives "drum and
    // percussion". Endings differ, as in Melodies to melody and Crashes to crash, while the final
    // s of Glass and Chorus belongs to the word. In "Plan B" the first word is lowered but the
    // single letter stays.
    for (const auto& [category, phrase] : others) EXPECT_EQ(CollectionWords::kindWords(category), phrase) << category;

    // A category of two words is joined to the next one by "and" just like a single word.
    const CollectionWords::Brief field{6, {"Rain Window"}, {"Field recording", "Drums"}, {}};
    EXPECT_NE(CollectionWords::request(field, "English").prompt.find("They are field recording and drum sounds."),
              std::string::npos);
}

TEST(CollectionWordsBrief, SaysWhatTheAnalysisMeasured) {
    struct Case {
        std::vector<Sound> sounds;
        std::string measured;
    };
    // After the moods come the length in seconds, whether the sound is a loop, and its tempo. A
    // loop flag without a value marks a sound that was not analysed, which is different from
    // false, a one-shot.
    const Sound kick{"Kick", "Kick", {}, 0.42, false, std::nullopt};
    const Sound shortKick{"Kick 2", "Kick", {}, 0.18, false, std::nullopt};
    const Sound loop{"Break", "Drum Loop", {}, 8, true, 92.4};
    const Sound fastLoop{"Break 2", "Drum Loop", {}, 12.3, true, 128};
    const Sound unread{"Pad", std::nullopt, {}, 0, std::nullopt, std::nullopt};
    // Short lengths are rounded to one decimal and longer ones to whole seconds: 0.18 and 0.42
    // read "0.2 to 0.4", while 12.3 reads "12". Equal lengths read "about 8" instead of a range,
    // and 92.4 becomes 92 BPM. Sounds not analysed give an empty text, but still a brief.
    const Case cases[] = {
        {{kick, shortKick, kick, kick}, "They are one-shots, 0.2 to 0.4 seconds long."},
        {{loop, loop, loop, loop}, "They are loops, about 8 seconds long, at 92 BPM."},
        {{loop, fastLoop, kick, kick}, "2 are loops and 2 one-shots, 0.4 to 12 seconds long, at 92 to 128 BPM."},
        {{unread, unread, unread, unread}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.measured);
        const auto brief = CollectionWords::brief(4, c.sounds);
        ASSERT_TRUE(brief);
        EXPECT_EQ(brief->measured, c.measured);
        if (!c.measured.empty()) {
            // The measurements must come straight after the sentence about the kinds, with another
            // sentence behind them; the spaces on both sides of the text check that.
            EXPECT_NE(CollectionWords::request(*brief, "English").prompt.find(" sounds. " + c.measured + " "),
                      std::string::npos);
        }
    }
}

// The answers the small model gave for the fixed sets: a brief's field
// labels and moods copied back say nothing of the sounds.
TEST(CollectionWordsName, RefusesACopiedLabelOrMoodsAlone) {
    // The moods here are Epic and Powerful, so a mood copied from this brief can be told from a
    // word of the model's own.
    const CollectionWords::Brief snares{4, {"Snare Roll 1", "Snare Roll 2"}, {"Snare"}, {"Epic", "Powerful"}};
    struct Case {
        const char* answer;
        std::optional<std::string> name;
    };
    // A mood is allowed beside a word for the sounds, as in "Powerful snare rolls", but not in
    // place of one. A refused line usually lets the next be tried, so the second line after "Dark
    // Epic Vibes" is taken, whereas "No name." ends the search. "snare roll 2" equals a file name
    // apart from its capitals and is passed over.
    const Case cases[] = {
        {"Kick. Moods: Powerful, Dark", std::nullopt},
        {"Kick. Powerful Dark", std::nullopt},
        {"They feel epic", std::nullopt},
        {"They are snare sounds", std::nullopt},
        {"No name", std::nullopt},
        {"\"No name.\"\nEpic snare rolls", std::nullopt},  // the answer for none, whatever follows
        {"Acoustic Strumming Moods", std::nullopt},
        {"Rainy Moods", std::nullopt},
        {"Epic Groove Power", std::nullopt},
        {"Dark Epic Vibes\nEpic snare rolls", "Epic snare rolls"},
        {"What they are: Snare", std::nullopt},
        {"Powerful snare rolls", "Powerful snare rolls"},
        {"Snare rolls vol. 2", "Snare rolls vol. 2"},
        {"snare roll 2\nBig snare rolls", "Big snare rolls"},  // one sound's name is not the collection's
        {"Late night breaks", "Late night breaks"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        EXPECT_EQ(CollectionWords::name(c.answer, snares), c.name);
    }
}

// What the model offered real sets: ringtones got an example of the
// instructions, one-shot kicks "Kick Drum Loops".
TEST(CollectionWordsName, RefusesAnExampleOfTheInstructionsAndAKindTheSoundsAreNot) {
    // The five sounds differ in what is known of them: `unread` has neither a category nor
    // measurements, and `namedSnare` shows its kind only in its file name.
    const Sound kick{"BD Deep 01", "Kick", {}, 0.4, false, std::nullopt};
    const Sound loop{"Funk Break 95", "Drum Loop", {}, 8, true, 95};
    const Sound ring{"Ring 01", "FX", {}, 3, false, std::nullopt};
    const Sound unread{"Sound", std::nullopt, {}, 0, std::nullopt, std::nullopt};
    const Sound namedSnare{"snare rim 2", std::nullopt, {}, 0.3, false, std::nullopt};
    struct Case {
        std::vector<Sound> sounds;
        const char* answer;
        std::optional<std::string> name;
    };
    // "Dusty lofi drums" is refused even for kicks, where "Deep kick drums" passes, so there the
    // example is the reason and not the word drums. Loops are refused when all four sounds are
    // one-shots, but a single loop among them is enough to allow the word. Where nothing was
    // measured, "loops" cannot be contradicted and passes.
    const Case cases[] = {
        {{ring, ring, ring, ring}, "Dusty Lofi Drums", std::nullopt},
        {{ring, ring, ring, ring}, "Warm analog pad", std::nullopt},
        {{ring, ring, ring, ring}, "\"Stairwell Clangs\"\nBright phone rings", "Bright phone rings"},
        {{kick, kick, kick, kick}, "Dusty lofi drums", std::nullopt},
        {{kick, kick, kick, kick}, "Kick Drum Loops", std::nullopt},
        {{kick, kick, kick, kick}, "Deep kick drums", "Deep kick drums"},
        {{kick, kick, loop, kick}, "Kick Drum Loops", "Kick Drum Loops"},
        {{loop, loop, loop, loop}, "Funky drum loops", "Funky drum loops"},
        {{unread, unread, unread, unread}, "Slow tape loops", "Slow tape loops"},
        {{ring, ring, ring, ring}, "Ringing drum tones", std::nullopt},
        {{namedSnare, namedSnare, namedSnare, namedSnare}, "Tight snare drums", "Tight snare drums"},
        {{ring, ring, ring, ring}, "Dusty phone rings", "Dusty phone rings"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        // The brief is made from the sounds, not written by hand, so this also checks that it
        // carries the loop and kind knowledge name() relies on.
        const auto brief = CollectionWords::brief(4, c.sounds);
        ASSERT_TRUE(brief);
        EXPECT_EQ(CollectionWords::name(c.answer, *brief), c.name);
    }
    // The examples are the instructions' own: a change of one is a change of both.
    for (const auto example : CollectionWords::exampleNames)
        EXPECT_NE(CollectionWords::instructions.find("\"" + std::string(example) + "\""), std::string::npos) << example;
}

TEST(CollectionWordsName, NamesTheKindWhenItNamesACategoryOrASourceOfTheSounds) {
    // The category and the file names can both give the kind: the second brief's category never
    // mentions a trumpet, but its file name does.
    const CollectionWords::Brief kicks{5, {"Kick 01 Deep", "BD Sub"}, {"Kick"}, {"Dark"}};
    const CollectionWords::Brief brass{4, {"Trumpet C3"}, {"Brass & Winds"}, {}};
    // The plural in the answer has to match the singular category.
    EXPECT_TRUE(CollectionWords::namesKind("Deep Punchy Kicks", kicks));
    EXPECT_TRUE(CollectionWords::namesKind("Sub bass drums", kicks));  // "bass drum" is a kick
    // Dark is one of the brief's moods, and a mood is not a kind.
    EXPECT_FALSE(CollectionWords::namesKind("Dark Night Power", kicks));
    // A real kind of sound, but not one that these sounds have.
    EXPECT_FALSE(CollectionWords::namesKind("Snare Rolls", kicks));
    // One half of a joined category is enough.
    EXPECT_TRUE(CollectionWords::namesKind("Bright brass stabs", brass));
    EXPECT_TRUE(CollectionWords::namesKind("Warm trumpet lines", brass));
    // name() accepts these same words in other tests, so being a usable name and naming the kind
    // are separate questions.
    EXPECT_FALSE(CollectionWords::namesKind("Late night breaks", brass));
}

TEST(CollectionWordsName, TakesTheFirstLineOfTwoToFourWords) {
    struct Case {
        const char* answer;
        std::optional<std::string> name;
    };
    // The opening phrase has too many words and is passed over, then the list number and the
    // quotes are stripped from the line that is taken. The length limit is 40 characters: three
    // words of ten, three spaces and a last word of seven make 40, and one letter more is refused.
    // Repeated spaces inside a name stay as they are and do not count as words.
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
        // Without a brief, only the form of the answer can be judged, not whether it suits the
        // sounds.
        EXPECT_EQ(CollectionWords::name(c.answer), c.name);
    }
}

}  // namespace
}  // namespace velk
