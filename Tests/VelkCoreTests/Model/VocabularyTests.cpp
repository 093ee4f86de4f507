/*
 * Pins the fixed vocabularies of sound categories and moods, the orders and sort keys derived from
 * them, and the sets that store such names as bits. The lists are compared with literal names,
 * counts and version strings, so a change to a vocabulary fails here until the expected values
 * follow. The set cases rest on the list cases: a mood's bit is its index in the mood list, a
 * sound's bit is its place in display order. Names outside a vocabulary are legal throughout and
 * are sorted, counted and compared beside the known ones.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "VelkCore/Model/Vocabulary/NameSet.hpp"
#include "VelkCore/Model/Vocabulary/SoundCategories.hpp"
#include "VelkCore/Model/Vocabulary/SoundMoods.hpp"

using namespace velk;
using Names = std::vector<std::string>;

namespace {
Names namesOf(const std::vector<VocabularyEntry>& entries) {
    Names out;
    for (const auto& entry : entries) out.push_back(entry.name);
    return out;
}
// Exact comparison, so a name in another case does not count as present.
bool holds(const Names& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}
}  // namespace

TEST(SoundCategories, VersionsAndDerivedLists) {
    EXPECT_EQ(SoundCategories::version, "cat-v19");
    EXPECT_EQ(SoundCategories::soundsVersion, "sounds-v11");
    EXPECT_EQ(SoundMoods::version, "mood-v1");

    Names all = namesOf(SoundCategories::all());
    ASSERT_EQ(all.size(), 45u);
    EXPECT_EQ(all.front(), "Kick");
    EXPECT_EQ(all.back(), "Drone");
    EXPECT_EQ(std::set<std::string>(all.begin(), all.end()).size(), 45u) << "names are unique";

    // One entry shorter than all(): "Break" is left out and the rest keep their order, so "Drone"
    // is still last, now at index 43.
    Names classified = namesOf(SoundCategories::classified());
    EXPECT_EQ(classified.size(), 44u);
    EXPECT_FALSE(holds(classified, "Break"));
    EXPECT_EQ(classified[43], "Drone") << "order kept from the sources";

    // One longer than all(), with "Field recording" at the end; this is the list of 46 that the
    // display order arranges anew.
    const Names& names = SoundCategories::names();
    ASSERT_EQ(names.size(), 46u);
    EXPECT_EQ(names.back(), "Field recording");
    EXPECT_TRUE(holds(names, "Break"));

    Names segment = namesOf(SoundCategories::segmentVocabulary());
    EXPECT_EQ(segment.size(), 42u);
    EXPECT_FALSE(holds(segment, "Ambience"));
    EXPECT_FALSE(holds(segment, "FX"));
    EXPECT_FALSE(holds(segment, "Field recording"));

    // The prompts are part of the versioned vocabulary.
    const auto& kick = SoundCategories::all().front();
    EXPECT_EQ(kick.prompts, (Names{"a kick drum", "a bass drum hit", "an 808 kick"}));
    EXPECT_EQ(SoundCategories::breaks().front().prompts.size(), 4u);
}

TEST(SoundCategories, SymbolsMatchExactly) {
    // The lookup is case-sensitive: "kick" and the empty name both get the fallback "tag", while
    // "Kick" has its own symbol. Two names may share one symbol, as "Wind" and "Brass & Winds" do.
    const std::pair<const char*, const char*> cases[] = {
        {"Kick", "circle.circle"},     {"kick", "tag"},          {"Field recording", "leaf"},
        {"Wind", "wind"},              {"Brass & Winds", "wind"}, {"Drum Loop", "scribble.variable"},
        {"Machinery", "gearshape.2"},  {"", "tag"},
    };
    for (auto [name, symbol] : cases) EXPECT_EQ(SoundCategories::symbol(name), symbol) << name;
}

TEST(SoundMoods, VocabularyAndConstants) {
    EXPECT_EQ(SoundMoods::names(), (Names{"Aggressive", "Rebellious", "Powerful", "Epic", "Dark", "Dreamy", "Happy",
                                          "Uplifting", "Groovy"}));
    // Index 4 is "Dark" in the list above.
    EXPECT_EQ(SoundMoods::all()[4].prompts.size(), 12u);
    // Checked at compile time: the threshold has to stay a float, so that comparing it with float
    // values involves no conversion.
    static_assert(std::is_same_v<decltype(SoundMoods::threshold), const float>);
    EXPECT_TRUE(1.5f >= SoundMoods::threshold);
    EXPECT_EQ(SoundMoods::maxPerSound, 3);
    EXPECT_EQ(SoundMoods::minimumLibrary, 30);
    EXPECT_EQ(SoundMoods::symbol("Groovy"), "metronome");
    EXPECT_EQ(SoundMoods::symbol("groovy"), "face.smiling");
}

TEST(SoundMoods, SortedPutsUnknownNamesLastAndKeepsDuplicates) {
    // Known names come in vocabulary order, here indexes 0, 4 and 8, and "Zest" follows although
    // it was given before "Aggressive".
    EXPECT_EQ(SoundMoods::sorted({"Groovy", "Dark", "Zest", "Aggressive"}),
              (Names{"Aggressive", "Dark", "Groovy", "Zest"}));
    // Unlike a MoodSet, sorting drops nothing: "Dark" goes in twice and comes out twice. The
    // unknown names are ordered among themselves, "Bold" before "Zest".
    EXPECT_EQ(SoundMoods::sorted({"Zest", "Dark", "Bold", "Dark"}), (Names{"Dark", "Dark", "Bold", "Zest"}));
}

TEST(DisplayNames, OrderRanksAndSortKeys) {
    // en_US order: case ignored ("Fire" < "FX"), "Field recording" first.
    const Names expected = {
        "Field recording", "Aircraft", "Ambience", "Animals", "Bass", "Bells", "Birds", "Brass & Winds", "Break",
        "Clap", "Click", "Cowbell", "Crowd", "Cymbal", "Drone", "Drum Loop", "Fire", "Footsteps", "FX", "Guitar",
        "Hi-hat", "Insects", "Keys", "Kick", "Lead", "Machinery", "Mallet", "Maracas", "Pad", "Percussion",
        "Pluck", "Rain", "Rimshot", "Snap", "Snare", "Speech", "Strings", "Synth", "Tambourine", "Thunder", "Tom",
        "Traffic", "Trains", "Vocal", "Water", "Wind"};
    EXPECT_EQ(SoundCategories::displayOrder(), expected);
    // Ranks count from 0, so the last of the 46 names has rank 45.
    EXPECT_EQ(SoundCategories::displayRank().at("Field recording"), 0);
    EXPECT_EQ(SoundCategories::displayRank().at("Wind"), 45);

    // The prefix is the display rank as two letters in base 26, which makes plain text sorting
    // follow display order. "Trains" has rank 42 = 1 * 26 + 16, hence B and Q.
    EXPECT_EQ(SoundCategories::sortKey("Field recording"), "AA Field recording");
    EXPECT_EQ(SoundCategories::sortKey("Aircraft"), "AB Aircraft");
    EXPECT_EQ(SoundCategories::sortKey("Trains"), "BQ Trains");
    EXPECT_EQ(SoundCategories::sortKey("Wind"), "BT Wind");
    // An unknown name takes the rank after the last known one, 46 = 1 * 26 + 20, hence BU, and so
    // sorts behind "Wind" at BT.
    EXPECT_EQ(SoundCategories::sortKey("Zzz"), "BU Zzz");
    EXPECT_EQ(SoundCategories::displayName("Zzz"), "Zzz");
    EXPECT_EQ(SoundCategories::displayName("Hi-hat"), "Hi-hat");
    EXPECT_EQ(SoundMoods::displayName("Dark"), "Dark");
    EXPECT_EQ(SoundCategories::displayNames().size(), 46u);
    EXPECT_EQ(SoundMoods::displayNames().size(), 9u);
}

TEST(DisplayNames, SortedSoundsPutsVocabularyFirstThenFinderOrder) {
    EXPECT_EQ(SoundCategories::sortedSounds({"Water", "Zzz", "Birds", "Aaa"}), (Names{"Birds", "Water", "Aaa", "Zzz"}));
    // Outside names: digits by value, case ignored, stored names break ties.
    EXPECT_EQ(SoundCategories::sortedSounds({"take 10", "Take 9", "take 9", "Rain"}),
              (Names{"Rain", "take 9", "Take 9", "take 10"}));
}

TEST(NameSet, VocabularyNamesAreBitsInVocabularyOrder) {
    MoodSet moods;
    moods.insert("Dark");
    moods.insert("Aggressive");
    // "Aggressive" is index 0 and "Dark" index 4, so the bits are 1 + 16 = 17 whatever the
    // insertion order.
    EXPECT_EQ(moods.bits(), (1u << 4) | (1u << 0));
    EXPECT_EQ(moods.names(), (Names{"Aggressive", "Dark"}));
    EXPECT_TRUE(moods.contains("Dark"));
    EXPECT_FALSE(moods.contains("dark"));
    EXPECT_FALSE(moods.hasOtherNames());
    EXPECT_EQ(moods.count(), 2);

    SoundSet sounds(Names{"Wind", "Field recording", "Aircraft"});
    // Display ranks 45, 0 and 1. With 46 names the bits need a 64-bit integer, hence the ull
    // literals.
    EXPECT_EQ(sounds.bits(), (1ull << 45) | 1ull | 2ull);
    EXPECT_EQ(sounds.names(), (Names{"Field recording", "Aircraft", "Wind"}));
}

TEST(NameSet, OtherNamesKeepOneOrderWhateverTheInsertionOrder) {
    MoodSet a{"Zest", "Dark", "Bold", "Zest"};
    MoodSet b{"Bold", "Zest", "Dark"};
    EXPECT_EQ(a, b);
    // Equal sets must hash alike, or a hashed container would hold both as different keys. This
    // needs the outside names kept in one order, with the second "Zest" dropped.
    EXPECT_EQ(std::hash<MoodSet>{}(a), std::hash<MoodSet>{}(b));
    EXPECT_EQ(a.other(), (Names{"Bold", "Zest"}));
    EXPECT_EQ(a.count(), 3);
    EXPECT_EQ(a.names(), (Names{"Dark", "Bold", "Zest"}));
    EXPECT_TRUE(a.contains("Zest"));
    EXPECT_FALSE(a.contains("zest"));
    EXPECT_NE(a, MoodSet{"Bold"});

    // Sound labels outside the vocabulary follow display comparison.
    SoundSet sounds{"take 10", "zeta", "Take 9", "alpha"};
    // Digits count by value and case is ignored. Plain byte order would put "Take 9" first, before
    // "alpha".
    EXPECT_EQ(sounds.other(), (Names{"alpha", "Take 9", "take 10", "zeta"}));
    EXPECT_EQ(sounds, (SoundSet{"zeta", "alpha", "take 10", "Take 9"}));
}

TEST(NameSet, EmptySetsAndOverlap) {
    MoodSet empty(Names{});
    EXPECT_EQ(empty, MoodSet());
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_EQ(empty.count(), 0);
    EXPECT_TRUE(empty.names().empty());

    MoodSet outside{"Bold", "Calm"};
    // No vocabulary bit is set here, so emptiness and overlap must look at the outside names as
    // well as the bits.
    EXPECT_FALSE(outside.isEmpty());
    EXPECT_TRUE(outside.intersects(MoodSet{"Calm", "Dark"})) << "shared outside name";
    EXPECT_FALSE(outside.intersects(MoodSet{"Dark", "Zest"}));
    EXPECT_FALSE(outside.intersects(empty));
    EXPECT_FALSE(empty.intersects(outside));
    EXPECT_TRUE(MoodSet{"Epic"}.intersects(MoodSet{"Dark", "Epic"}));
}
