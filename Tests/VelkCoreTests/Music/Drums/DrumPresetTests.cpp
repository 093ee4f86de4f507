/*
 * Checks the grooves that fill drum patterns: finding them by id, choosing a rhythm for a track,
 * reading rhythm text, tidying names and JSON. A groove keeps lists of one-bar rhythms under role
 * names, and a track picks from its list by how many tracks of that kind come before it. Applying
 * a groove repeats the chosen bar over the pattern, while making one from a pattern keeps only the
 * first bar of each track, so the way there and back loses later bars.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VelkCore/Features/Music/Drums/DrumPattern.hpp"
#include "VelkCore/Features/Music/Drums/DrumPreset.hpp"
#include "VelkCore/Model/Records/RecordCoding.hpp"

namespace velk {
namespace {

// Writes no bar separators, so callers cut out 16 steps themselves when they look at a longer
// track.
std::string grooveBar(const std::vector<bool>& steps) {
    std::string text;
    for (const bool on : steps) text += on ? 'x' : '.';
    return text;
}

// ASSERT cannot be used in a function that returns a value. A missing id is therefore recorded as
// a failure and an empty groove returned, so the optional is never read while empty.
DrumPreset builtIn(const std::string& id) {
    const auto found = DrumPreset::preset(id, {});
    EXPECT_TRUE(found) << id;
    return found.value_or(DrumPreset{});
}

TEST(DrumPreset, BuiltInGroovesHoldEveryRoleInWholeBars) {
    const std::vector<std::string> ids = {"house", "techno", "dnb", "hiphop", "trap", "breakbeat", "reggaeton", "electro"};
    // Stops the test on a different count, since the loop below indexes the built-in list by
    // position. The order of the grooves is tested too.
    ASSERT_EQ(DrumPreset::all().size(), ids.size());
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const DrumPreset& groove = DrumPreset::all()[i];
        EXPECT_EQ(groove.id, ids[i]);
        EXPECT_FALSE(groove.isUser);
        for (const auto& role : DrumPreset::drumRoles()) {
            const auto found = groove.rhythms.find(role);
            // Has to be fatal, because the next line reads through the iterator.
            ASSERT_NE(found, groove.rhythms.end()) << groove.id << " " << role;
            for (const auto& rhythm : found->second) EXPECT_EQ(rhythm.size(), 16u) << groove.id << " " << role;
        }
    }
    EXPECT_EQ(DrumPreset::all()[0].displayName(), "House");
    EXPECT_DOUBLE_EQ(DrumPreset::all()[0].swing(), 0.08);
    EXPECT_DOUBLE_EQ(builtIn("hiphop").swing(), 0.16);
    EXPECT_EQ(builtIn("dnb").displayName(), "Drum & Bass");
    EXPECT_EQ(builtIn("dnb").asUserPreset("Mine").displayName(), "Mine");
}

TEST(DrumPreset, ATracksRhythmFollowsItsRoleAndOccurrence) {
    DrumPreset userGroove;
    userGroove.isUser = true;
    userGroove.rhythms["Kick"] = {"x..............."};
    // The table keeps only a pointer to this text, so the string must live as long as the cases
    // do.
    const std::string off(16, '.');
    // A negative occurrence still yields a rhythm. A built-in groove gives an unknown label such
    // as "Sample" a single hit on the first step, and no label at all gives rests. A user groove
    // gives rests for a role it lacks, even for the bass, which has its accompaniment in the
    // built-in ones.
    const struct {
        DrumPreset groove;
        std::optional<std::string> label;
        std::int64_t occurrence;
        const char* expected;
    } cases[] = {
        {builtIn("techno"), "Kick", 3, "..x...x...x...x."},
        {builtIn("techno"), "Kick", -2, "x...x...x...x..."},
        {builtIn("house"), "Clap", 0, "....x.......x..."},
        {builtIn("house"), "Bass", 0, "x..x..x...x..x.."},
        {builtIn("trap"), "Bass", 5, "x..x..x...x..x.."},
        {builtIn("house"), "Sample", 0, "x..............."},
        {builtIn("house"), std::nullopt, 0, off.c_str()},
        {userGroove, "Bass", 0, off.c_str()},
        {userGroove, "Kick", 1, "x..............."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(grooveBar(c.groove.hits(c.label, c.occurrence)), c.expected)
            << c.groove.id << " " << c.label.value_or("none") << " " << c.occurrence;
}

TEST(DrumPreset, ParseReadsSixteenLowerCaseHits) {
    // Short text is filled up with rests, and the 20-character one loses its final "xxxx". Steps
    // count characters, not bytes: the accented e takes three bytes but one step, so the x after
    // it lands on step 1.
    const struct {
        std::string rhythm;
        const char* expected;
    } cases[] = {
        {"x", "x..............."},
        {"x...x...x...x...xxxx", "x...x...x...x..."},
        {"X...", "................"},
        {"e\xCC\x81x", ".x.............."},   // an accented e is one character
        {"\r\nx", ".x.............."},        // so is a CR LF
    };
    for (const auto& c : cases) EXPECT_EQ(grooveBar(DrumPreset::parse(c.rhythm)), c.expected) << c.rhythm;
}

TEST(DrumPreset, CleanNameJoinsLinesTrimsAndCuts) {
    // A run of line breaks becomes one space, while spaces within a line stay as typed. The limit
    // of 40 also counts characters. The literals are split before "c" and "d" because a
    // hexadecimal escape would otherwise take those letters as further digits.
    const struct {
        std::string name;
        std::optional<std::string> expected;
    } cases[] = {
        {"  Deep\n\nHouse  ", "Deep House"},
        {"Deep  House", "Deep  House"},
        {"a\r\nb\xE2\x80\xA8" "c\xC2\x85" "d", "a b c d"},
        {" \n\t \r\n ", std::nullopt},
        {std::string(50, 'n'), std::string(40, 'n')},
        {std::string(45, 'e') + "\xCC\x81", std::string(40, 'e')},
    };
    for (const auto& c : cases) EXPECT_EQ(DrumPreset::cleanName(c.name), c.expected) << c.name;
}

// All tracks share sample 1 and start silent, so only their labels can decide which rhythm they
// get.
DrumPattern labelled(const std::vector<std::string>& labels, std::int64_t bars) {
    DrumPattern pattern({}, 0, bars);
    for (const auto& label : labels) pattern.addTrack(1, label, label, {}, false);
    return pattern;
}

TEST(DrumPreset, ApplyingAGrooveLaysItsBarsOverEveryTrack) {
    DrumPattern pattern = labelled({"Kick", "Hi-hat", "Hi-hat", "Clap", "Bass"}, 3);
    pattern.apply(builtIn("house"));
    // The two hi-hats get different rhythms, the first and second in their list, although their
    // labels are equal.
    const std::vector<std::string> expected = {"x...x...x...x...", "..x...x...x...x.", "x.x.x.x.x.x.x.x.",
                                               "....x.......x...", "x..x..x...x..x.."};
    for (std::size_t t = 0; t < expected.size(); ++t) {
        const auto& hits = pattern.tracks[t].hits();
        // Fatal because the slices below reach up to step 48.
        ASSERT_EQ(hits.size(), 48u);
        for (std::size_t bar = 0; bar < 3; ++bar)
            EXPECT_EQ(grooveBar(std::vector<bool>(hits.begin() + bar * 16, hits.begin() + bar * 16 + 16)), expected[t])
                << "track " << t << " bar " << bar;
    }
    EXPECT_DOUBLE_EQ(pattern.swing, 0.08);
}

TEST(DrumPreset, MakePresetKeepsFirstBarsAndClampsTempo) {
    // A pattern without a single hit makes no groove, even with a good name.
    DrumPattern silent = labelled({"Kick"}, 1);
    EXPECT_EQ(silent.makePreset("Groove", "user.1", 120), std::nullopt);

    DrumPattern pattern = labelled({"Kick", "Clap", "Snare"}, 1);
    pattern.toggle(pattern.tracks[0].id, 0);
    pattern.setSwing(-0.5);
    // The pattern has a hit by now, so the refusal comes from the name, of which nothing is left
    // after cleaning.
    EXPECT_EQ(pattern.makePreset(" \n \n ", "user.1", 120), std::nullopt);
    const struct {
        double bpm;
        double stored;
    } tempos[] = {{5, 20}, {500, 300}, {128, 128}};
    for (const auto& t : tempos) EXPECT_EQ(pattern.makePreset("G", "user.1", t.bpm)->bpm, t.stored);
    const auto made = pattern.makePreset("  Mine ", "user.7", 120);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->id, "user.7");
    EXPECT_EQ(made->name, "Mine");
    EXPECT_TRUE(made->isUser);
    // A swing of -0.5 is stored as 25 percent.
    EXPECT_DOUBLE_EQ(made->swingPercent, 25);
    EXPECT_EQ(made->rhythms.at("Kick"), (std::vector<std::string>{"x..............."}));
    // The clap and the snare are both stored under "Snare", in track order. Silent tracks keep
    // their place as rests, otherwise later tracks of that kind would pick the wrong rhythm when
    // the groove is applied.
    EXPECT_EQ(made->rhythms.at("Snare"), (std::vector<std::string>{std::string(16, '.'), std::string(16, '.')}));
    EXPECT_EQ(made->rhythms.count("Clap"), 0u);

    // The only hit in the second bar still makes a groove, of rests.
    DrumPattern late = labelled({"Kick", "Hi-hat"}, 2);
    late.toggle(late.tracks[1].id, 20);
    // Step 3 is turned on and off again, so the hit on step 20 alone decides that the pattern is
    // not silent.
    late.toggle(late.tracks[0].id, 3);
    late.toggle(late.tracks[0].id, 3);
    const auto rests = late.makePreset("Late", "user.2", 120);
    ASSERT_TRUE(rests);
    EXPECT_EQ(rests->rhythms.at("Hi-hat"), (std::vector<std::string>{std::string(16, '.')}));

    // Applied back, every track gets its own first bar.
    DrumPattern mixed = labelled({"Kick", "Kick", "Clap"}, 2);
    mixed.toggle(mixed.tracks[0].id, 0);
    mixed.toggle(mixed.tracks[1].id, 5);
    mixed.toggle(mixed.tracks[2].id, 12);
    // Step 30 lies in the second bar and is lost, while step 12 in the first is kept and then
    // repeated as step 28.
    mixed.toggle(mixed.tracks[2].id, 30);
    DrumPattern back = mixed;
    back.apply(*mixed.makePreset("Mixed", "user.3", 120));
    for (std::size_t t = 0; t < 3; ++t) {
        const auto& hits = back.tracks[t].hits();
        const std::vector<bool> first(mixed.tracks[t].hits().begin(), mixed.tracks[t].hits().begin() + 16);
        EXPECT_EQ(std::vector<bool>(hits.begin(), hits.begin() + 16), first);
        EXPECT_EQ(std::vector<bool>(hits.begin() + 16, hits.end()), first);
    }
}

TEST(DrumPreset, FindingAGrooveByIdPrefersTheBuiltIns) {
    // Has the id of a built-in groove but another name, so the name shows which of the two was
    // found.
    DrumPreset impostor;
    impostor.id = "house";
    impostor.name = "Not House";
    impostor.isUser = true;
    DrumPreset mine = impostor;
    mine.id = "user.9";
    EXPECT_EQ(DrumPreset::preset("house", {impostor})->name, "House");
    EXPECT_EQ(DrumPreset::preset("user.9", {impostor, mine})->name, "Not House");
    EXPECT_EQ(DrumPreset::preset(std::nullopt, {mine}), std::nullopt);
    // Ids must match exactly: "House" is the display name, not the id "house".
    EXPECT_EQ(DrumPreset::preset("House", {}), std::nullopt);
}

TEST(DrumPreset, JsonNeedsEveryKey) {
    const DrumPreset groove = builtIn("electro").asUserPreset("Electric");
    EXPECT_EQ(DrumPreset::fromJson(groove.toJson()), groove);
    // All other keys are valid, so only the absent "isUser" can cause the exception.
    const std::string withoutIsUser =
        R"({"id":"user.1","name":"A","bpm":120,"swingPercent":50,"rhythms":{"Kick":["x"]}})";
    const std::string wrongRhythm =
        R"({"id":"user.1","name":"A","bpm":120,"swingPercent":50,"rhythms":{"Kick":"x"},"isUser":true})";
    EXPECT_THROW(DrumPreset::fromJson(withoutIsUser), RecordCodingError);
    EXPECT_THROW(DrumPreset::fromJson(wrongRhythm), RecordCodingError);
    // The counterpart to the refused texts: with all keys present, an empty set of rhythms is
    // accepted.
    EXPECT_EQ(DrumPreset::fromJson(R"({"id":"user.1","name":"A","bpm":120,"swingPercent":50,"rhythms":{},"isUser":true})")
                  .rhythms.size(),
              0u);
}

}  // namespace
}  // namespace velk
