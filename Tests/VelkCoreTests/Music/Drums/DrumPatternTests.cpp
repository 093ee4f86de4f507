/*
 * Checks how a drum pattern behaves when it is edited, copied, brought into range, written as JSON
 * and read back, and how a vertical position over a list of rows becomes a drop target. Most edits
 * run through one table: each case changes a new pattern in one function and inspects the result
 * in a second, read-only one. Steps are compared as text, 16 characters to a bar, so a failure
 * shows the rhythm itself. Setters may leave values that cannot be written, such as a NaN volume;
 * sanitized() is the step that makes such a pattern writable again.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "VelkCore/Features/Music/Drums/DrumDropTarget.hpp"
#include "VelkCore/Features/Music/Drums/DrumPattern.hpp"
#include "VelkCore/Features/Music/Drums/DrumPreset.hpp"
#include "VelkCore/Model/Records/RecordCoding.hpp"

namespace velk {
namespace {

// "x...x..." for each bar of a track's steps, joined with "|".
std::string barsText(const DrumTrack& track) {
    // The separator goes in front of steps 16, 32 and so on, never at the end: 32 silent steps
    // give 16 dots, a bar line and 16 dots. A length that is no multiple of 16 shows up as a short
    // last group.
    std::string text;
    const auto& hits = track.hits();
    for (std::size_t i = 0; i < hits.size(); ++i) {
        if (i > 0 && i % 16 == 0) text += '|';
        text += hits[i] ? 'x' : '.';
    }
    return text;
}

// Builds the expected text in the form barsText gives. The first bar is written before the loop,
// so a count of 1 or less still returns one bar.
std::string everyBar(const std::string& bar, int bars) {
    std::string text = bar;
    for (int i = 1; i < bars; ++i) text += "|" + bar;
    return text;
}

// Sample ids count up from 1 in label order, so the first track holds sample 1, which the history
// cases rely on. The final false asks for no starter rhythm, leaving every step off so that a test
// sees only its own hits.
DrumPattern patternOf(const std::vector<std::string>& labels, std::int64_t bars = 1) {
    DrumPattern pattern({}, 0, bars);
    std::int64_t sample = 1;
    for (const auto& label : labels) pattern.addTrack(sample++, label, label, {}, false);
    return pattern;
}

// The groove has no "Clap" entry on purpose: a clap draws from the "Snare" list, and the two
// rhythms differ in one step so that a test can tell which was taken.
DrumPreset grooveWithTwoSnares() {
    DrumPreset groove;
    groove.id = "user.two";
    groove.isUser = true;
    groove.rhythms["Snare"] = {"x...............", ".x.............."};
    return groove;
}

// Both functions return void, which the ASSERT macros need. A failed ASSERT leaves only the
// function it stands in, so check still runs after an edit that stopped early, and the remaining
// cases run too.
struct PatternCase {
    const char* name;
    std::function<void(DrumPattern&)> edit;
    std::function<void(const DrumPattern&)> check;
};

TEST(DrumPattern, EditsKeepTheirLimits) {
    const std::vector<PatternCase> cases = {
        {"a ninth track is refused and the eight stay",
         [](DrumPattern& p) {
             p = patternOf({"Kick", "Snare", "Clap", "Hi-hat", "Cymbal", "Tom", "Percussion", "Bass"});
             ASSERT_TRUE(p.isFull());
             // The copy is taken before the refused call, so the comparison shows that a refusal
             // leaves the whole pattern as it was, not just the number of tracks.
             const DrumPattern before = p;
             EXPECT_FALSE(p.addTrack(99, "Kick", "Kick"));
             EXPECT_EQ(p, before);
         },
         [](const DrumPattern& p) { EXPECT_TRUE(p.isFull()); }},
        {"seven tracks are not full", [](DrumPattern& p) { p = patternOf({"A", "B", "C", "D", "E", "F", "G"}); },
         [](const DrumPattern& p) { EXPECT_FALSE(p.isFull()); }},
        {"at -3 inserts first, beyond the end or absent appends",
         [](DrumPattern& p) {
             p = patternOf({"Kick", "Snare"});
             // Traced: Kick, Snare becomes First, Kick, Snare with -3, then 40 puts Last at index
             // 3, and the call without a position puts After at index 4. Positions outside the
             // list are therefore pulled to its ends instead of being refused.
             p.addTrack(10, "First", std::nullopt, {}, false, std::nullopt, -3);
             p.addTrack(11, "Last", std::nullopt, {}, false, std::nullopt, 40);
             p.addTrack(12, "After", std::nullopt, {}, false);
         },
         [](const DrumPattern& p) {
             ASSERT_EQ(p.tracks.size(), 5u);
             EXPECT_EQ(p.tracks[0].sampleID, 10);
             EXPECT_EQ(p.tracks[3].sampleID, 11);
             EXPECT_EQ(p.tracks[4].sampleID, 12);
         }},
        {"a clap under a groove with two snare rhythms takes the second after one snare",
         [](DrumPattern& p) {
             p = patternOf({"Snare"});
             // One snare already stands in the pattern, and claps and snares are counted together,
             // so this clap is the second of its kind and gets ".x..............".
             p.addTrack(5, "Clap", "Clap", {}, true, grooveWithTwoSnares());
         },
         [](const DrumPattern& p) { EXPECT_EQ(barsText(p.tracks[1]), ".x.............."); }},
        {"without a starter every step is off",
         [](DrumPattern& p) { p.addTrack(1, "Kick", "Kick", {}, false); },
         [](const DrumPattern& p) { EXPECT_EQ(barsText(p.tracks[0]), std::string(16, '.')); }},
        {"a bass starter without a groove plays the bass accompaniment in every bar",
         [](DrumPattern& p) {
             // The length is set before the track is added, so the starter itself has to fill all
             // three bars. Growing afterwards would leave the new bars empty.
             p.setBars(3);
             p.addTrack(1, "Bass", "Bass");
         },
         [](const DrumPattern& p) { EXPECT_EQ(barsText(p.tracks[0]), everyBar("x..x..x...x..x..", 3)); }},
        {"a new kick in two bars is on at every fourth step",
         [](DrumPattern& p) {
             p.setBars(2);
             p.addTrack(1, "Kick", "Kick");
         },
         [](const DrumPattern& p) {
             // Two bars are 32 steps, so a hit on every fourth one gives eight indices, the last
             // being 28. Steps 16 to 28 show that the second bar is filled as well.
             std::vector<int> on;
             for (std::size_t i = 0; i < p.tracks[0].hits().size(); ++i)
                 if (p.tracks[0].hits()[i]) on.push_back(int(i));
             EXPECT_EQ(on, (std::vector<int>{0, 4, 8, 12, 16, 20, 24, 28}));
         }},
        {"a new track is unmuted at 0.9 with a fresh upper-case id",
         [](DrumPattern& p) { p.addTrack(3, "Kick", "Kick", {7, 8}); },
         [](const DrumPattern& p) {
             const auto& t = p.tracks[0];
             // The id differs from run to run, so only its form can be tested: 36 characters and
             // no lower-case hexadecimal letter.
             EXPECT_EQ(t.id.size(), 36u);
             EXPECT_EQ(t.id.find_first_of("abcdef"), std::string::npos);
             EXPECT_FLOAT_EQ(t.volume, 0.9f);
             EXPECT_EQ(t.alternatives, (std::vector<std::int64_t>{7, 8}));
             EXPECT_FALSE(t.muted || t.solo || t.locked);
         }},
        {"lengths 0 and -5 give one bar",
         [](DrumPattern& p) {
             p.setBars(0);
             // Checked here because the next call would hide the result of the first.
             EXPECT_EQ(p.bars, 1);
             p.setBars(-5);
         },
         [](const DrumPattern& p) { EXPECT_EQ(p.bars, 1); }},
        {"100001 bars give 100000", [](DrumPattern& p) { p.setBars(100001); },
         [](const DrumPattern& p) { EXPECT_EQ(p.bars, 100000); }},
        {"growing to two bars leaves the second empty; shrinking drops the tail",
         [](DrumPattern& p) {
             p = patternOf({"Kick"});
             // Step 0 is on before the pattern grows, which shows that the old bar keeps its hits
             // while the added one starts silent.
             p.toggle(p.tracks[0].id, 0);
             p.setBars(2);
         },
         [](const DrumPattern& p) { EXPECT_EQ(barsText(p.tracks[0]), "x...............|................"); }},
        {"a step at totalSteps or -1 changes nothing",
         [](DrumPattern& p) {
             p = patternOf({"Kick"});
             // One bar has the steps 0 to 15, so 16 is the first index past the end. Bad indices
             // and unknown track ids are ignored without an exception.
             p.toggle(p.tracks[0].id, 16);
             p.toggle(p.tracks[0].id, -1);
             p.toggle("no such track", 0);
         },
         [](const DrumPattern& p) { EXPECT_EQ(barsText(p.tracks[0]), std::string(16, '.')); }},
        {"the current sample keeps the history; the 21st replacement drops the oldest",
         [](DrumPattern& p) {
             p = patternOf({"Kick"});
             const std::string id = p.tracks[0].id;
             // The track already plays sample 1, so this is no replacement and must not use up a
             // place in the history.
             p.replaceSample(id, 1);
             EXPECT_TRUE(p.tracks[0].history.empty());
             // Each replacement stores the sample it pushes out: 100 stores 1, 101 stores 100, and
             // finally 120 stores 119. That makes 21 entries for 20 places, so the oldest, 1,
             // falls out.
             for (std::int64_t s = 100; s < 121; ++s) p.replaceSample(id, s);
         },
         [](const DrumPattern& p) {
             const auto& history = p.tracks[0].history;
             ASSERT_EQ(history.size(), 20u);
             EXPECT_EQ(history.front(), 100);  // 1, the first replaced, is gone
             EXPECT_EQ(history.back(), 119);
             EXPECT_EQ(p.tracks[0].sampleID, 120);
         }},
        {"stepping back walks the history to its end",
         [](DrumPattern& p) {
             p = patternOf({"Kick"});
             const std::string id = p.tracks[0].id;
             // The newest entry is at the back, so 9 comes before 5. Stepping back removes the
             // entry it returns and does not store the sample it leaves, otherwise sample 1 would
             // appear in the history and the walk would not end.
             p.tracks[0].history = {5, 9};
             EXPECT_EQ(p.restorePreviousSample(id), 9);
             EXPECT_EQ(p.tracks[0].history, (std::vector<std::int64_t>{5}));
             EXPECT_EQ(p.restorePreviousSample(id), 5);
             EXPECT_EQ(p.restorePreviousSample(id), std::nullopt);
             EXPECT_EQ(p.restorePreviousSample("no such track"), std::nullopt);
         },
         [](const DrumPattern& p) { EXPECT_EQ(p.tracks[0].sampleID, 5); }},
        {"flags, volume, label and alternatives change one named track",
         [](DrumPattern& p) {
             p = patternOf({"Kick", "Snare"});
             // The id is copied out first and names the track in every call below. The first track
             // stays untouched and is checked for flags that spilled over.
             const std::string id = p.tracks[1].id;
             p.toggleMuted(id);
             p.toggleSolo(id);
             p.toggleLocked(id);
             // The setter keeps 3.5 as given; bringing a volume down to 1 is left to sanitized().
             p.setVolume(3.5f, id);
             p.setLabel("Rimshot", id);
             p.addAlternative(4, id);
             // Adding the same alternative again has no effect, so the list holds 4 once.
             p.addAlternative(4, id);
         },
         [](const DrumPattern& p) {
             const auto& t = p.tracks[1];
             EXPECT_TRUE(t.muted && t.solo && t.locked);
             EXPECT_FLOAT_EQ(t.volume, 3.5f);
             EXPECT_EQ(t.label, "Rimshot");
             EXPECT_EQ(t.alternatives, (std::vector<std::int64_t>{4}));
             EXPECT_FALSE(p.tracks[0].muted || p.tracks[0].solo || p.tracks[0].locked);
         }},
        {"clearing turns every step off and keeps the length; removing takes the named track",
         [](DrumPattern& p) {
             p.setBars(2);
             p.addTrack(1, "Kick", "Kick");
             p.addTrack(2, "Hi-hat", "Hi-hat");
             // Clearing comes before removal, so the track that is left has been cleared too: 32
             // steps, all off.
             p.clearHits();
             p.removeTrack(p.tracks[0].id);
         },
         [](const DrumPattern& p) {
             ASSERT_EQ(p.tracks.size(), 1u);
             EXPECT_EQ(p.tracks[0].sampleID, 2);
             EXPECT_EQ(barsText(p.tracks[0]), everyBar(std::string(16, '.'), 2));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new pattern for each case keeps edits from leaking into the next one. Cases that add a
        // track straight away rely on the default being empty and one bar long.
        DrumPattern pattern;
        c.edit(pattern);
        c.check(pattern);
    }
}

// Copying a pattern must stay cheap at the greatest length, where a track has 100000 × 16 =
// 1,600,000 steps. Copies hold the same step storage until one of them is edited, and then only
// the edited track gets its own.
TEST(DrumPattern, CopiesShareStepsUntilATrackIsEdited) {
    DrumPattern original({}, 0, DrumPattern::maxBars);
    const std::vector<std::string> labels = {"Kick", "Snare", "Clap", "Hi-hat", "Cymbal", "Tom", "Percussion", "Bass"};
    for (const auto& label : labels) ASSERT_TRUE(original.addTrack(1, label, label));
    ASSERT_EQ(original.tracks[0].hits().size(), 1'600'000u);

    DrumPattern copy = original;
    for (std::size_t t = 0; t < labels.size(); ++t) {
        EXPECT_TRUE(copy.tracks[t].sharesHitsWith(original.tracks[t]));
        // Equal addresses prove that there is one vector, which equal contents alone would not.
        EXPECT_EQ(&copy.tracks[t].hits(), &original.tracks[t].hits());
    }
    EXPECT_EQ(copy, original);

    // The last valid index is one below 1,600,000. The original must keep its old value there, or
    // an edit to a copy would reach every other holder of the steps.
    copy.toggle(copy.tracks[2].id, 1'599'999);
    EXPECT_NE(copy, original);
    EXPECT_FALSE(original.tracks[2].hits()[1'599'999]);
    EXPECT_TRUE(copy.tracks[2].hits()[1'599'999]);
    for (std::size_t t = 0; t < labels.size(); ++t)
        if (t != 2) {
            EXPECT_TRUE(copy.tracks[t].sharesHitsWith(original.tracks[t]));
        }

    // Toggling back restores the values but not the sharing. Equality therefore has to compare
    // steps, not storage.
    copy.toggle(copy.tracks[2].id, 1'599'999);
    EXPECT_FALSE(copy.tracks[2].sharesHitsWith(original.tracks[2]));
    EXPECT_EQ(copy, original);  // equal steps, held apart
}

TEST(DrumPattern, SanitizedKeepsEightTracksAndBringsValuesIntoRange) {
    // Sample ids 1 to 10 mark the order, so finding 8 at index 7 shows that the first eight tracks
    // stay and the last two go.
    std::vector<DrumTrack> tracks(10);
    for (std::size_t i = 0; i < tracks.size(); ++i) tracks[i].sampleID = std::int64_t(i + 1);
    tracks[0].volume = 7;
    tracks[1].volume = -1;
    // NaN has no nearest limit, so it becomes the 0.9 a new track starts with, while 7 and -1 go
    // to 1 and 0.
    tracks[2].volume = std::numeric_limits<float>::quiet_NaN();
    // With one bar, 20 steps are cut to 16, and the 3 steps of the next track are filled up with
    // rests.
    tracks[3].setHits(DrumTrack::Hits(20, true));
    tracks[4].setHits(DrumTrack::Hits(3, true));
    // The entries 0 to 24 are five too many. The oldest go first, leaving 5 to 24.
    for (std::int64_t s = 0; s < 25; ++s) tracks[5].history.push_back(s);

    // Swing is held between -0.5 and 0.5, but an infinite value becomes 0 and not the nearer
    // limit.
    const struct {
        double swing;
        double expected;
    } swings[] = {{0.8, 0.5}, {-0.7, -0.5}, {std::numeric_limits<double>::infinity(), 0}, {0.2, 0.2}};
    for (const auto& s : swings) {
        const DrumPattern clean = DrumPattern(tracks, s.swing, 1).sanitized();
        EXPECT_EQ(clean.swing, s.expected);
        ASSERT_EQ(clean.tracks.size(), 8u);
        EXPECT_EQ(clean.tracks[7].sampleID, 8);
        EXPECT_FLOAT_EQ(clean.tracks[0].volume, 1);
        EXPECT_FLOAT_EQ(clean.tracks[1].volume, 0);
        EXPECT_FLOAT_EQ(clean.tracks[2].volume, 0.9f);
        EXPECT_EQ(barsText(clean.tracks[3]), std::string(16, 'x'));
        EXPECT_EQ(barsText(clean.tracks[4]), "xxx" + std::string(13, '.'));
        EXPECT_EQ(clean.tracks[5].history.size(), 20u);
        EXPECT_EQ(clean.tracks[5].history.front(), 5);
    }
}

// The extra text lands directly before the closing brace, so it must bring its own leading comma.
// The keys "locked" and "history" are left out by default, and the id is in lower case to show
// that reading changes it to upper case.
std::string trackJson(const std::string& extra, bool withVolume = true) {
    return std::string(R"({"id":"6a1f6a0e-3b4c-4d5e-8f70-1a2b3c4d5e6f","sampleID":4,"label":"Kick",)") +
           R"("hits":[true,false],)" + (withVolume ? R"("volume":0.5,)" : "") +
           R"("muted":false,"solo":true,"alternatives":[7])" + extra + "}";
}

TEST(DrumPattern, JsonKeepsOptionalKeysOptionalAndRefusesTheRest) {
    const DrumPattern read = DrumPattern::fromJson(R"({"tracks":[)" + trackJson("") + R"(],"swing":0.25})");
    EXPECT_EQ(read.bars, 1);
    ASSERT_EQ(read.tracks.size(), 1u);
    const DrumTrack& track = read.tracks[0];
    EXPECT_EQ(track.id, "6A1F6A0E-3B4C-4D5E-8F70-1A2B3C4D5E6F");
    EXPECT_FALSE(track.locked);
    EXPECT_TRUE(track.history.empty());
    EXPECT_TRUE(track.solo);
    EXPECT_EQ(track.hits(), (std::vector<bool>{true, false}));  // decoding keeps lengths; sanitized() fits them
    // A number of bars outside 1 to 100000 is pulled to the nearer limit instead of being refused.
    EXPECT_EQ(DrumPattern::fromJson(R"({"tracks":[],"swing":0,"bars":0})").bars, 1);
    EXPECT_EQ(DrumPattern::fromJson(R"({"tracks":[],"swing":0,"bars":250000})").bars, 100000);

    // Each entry pairs one defect with the error it must raise. The track with the bad id also
    // lacks its other keys, so expecting wrongType there means the id has to be checked before
    // those keys are missed. An array at the top level counts as invalidJSON, not as a wrong type.
    const struct {
        const char* name;
        std::string json;
        RecordCodingError::Case expected;
    } refused[] = {
        {"no volume", R"({"tracks":[)" + trackJson("", false) + R"(],"swing":0})", RecordCodingError::Case::missingField},
        {"no swing", R"({"tracks":[]})", RecordCodingError::Case::missingField},
        {"no tracks", R"({"swing":0})", RecordCodingError::Case::missingField},
        {"a text for a Boolean", R"({"tracks":[)" + trackJson(R"(,"locked":"yes")") + R"(],"swing":0})",
         RecordCodingError::Case::wrongType},
        {"a fraction for a sample", R"({"tracks":[)" + trackJson(R"(,"history":[1.5])") + R"(],"swing":0})",
         RecordCodingError::Case::wrongType},
        {"a bad id", R"({"tracks":[{"id":"kick"}],"swing":0})", RecordCodingError::Case::wrongType},
        {"no object", "[1,2]", RecordCodingError::Case::invalidJSON},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.name);
        try {
            DrumPattern::fromJson(r.json);
            // Reached only if decoding did not throw, which would otherwise pass unnoticed.
            ADD_FAILURE() << "decoded";
        } catch (const RecordCodingError& error) {
            EXPECT_EQ(error.which(), r.expected);
        }
    }
}

TEST(DrumPattern, WrittenPatternsReadBackEqualAndNumbersMustBeFinite) {
    DrumPattern pattern({}, -0.125, 2);
    pattern.addTrack(3, "Kick", "Kick", {4, 5});
    pattern.addTrack(6, "Hi-hat", "Hi-hat");
    pattern.setVolume(0.9f, pattern.tracks[1].id);
    // Gives the second track a history holding sample 6, so the round trip also covers a key that
    // may be absent.
    pattern.replaceSample(pattern.tracks[1].id, 8);
    pattern.toggleLocked(pattern.tracks[0].id);
    EXPECT_EQ(DrumPattern::fromJson(pattern.toJson()), pattern);
    // A float of 0.9 widened to double prints as about 0.89999998. The text must have the short
    // form.
    EXPECT_NE(pattern.toJson().find("\"volume\":0.9,"), std::string::npos);

    // Each copy carries a single value that is not finite, one in a track and one in the pattern,
    // so both places are tested separately.
    DrumPattern notANumber = pattern;
    notANumber.setVolume(std::numeric_limits<float>::quiet_NaN(), notANumber.tracks[0].id);
    DrumPattern infiniteSwing = pattern;
    infiniteSwing.setSwing(std::numeric_limits<double>::infinity());
    for (const DrumPattern* refused : {&notANumber, &infiniteSwing}) {
        try {
            (void)refused->toJson();
            ADD_FAILURE() << "written";
        } catch (const RecordCodingError& error) {
            EXPECT_EQ(error.which(), RecordCodingError::Case::notFinite);
        }
        // The same pattern can be written once sanitized() has replaced the value.
        EXPECT_NO_THROW((void)refused->sanitized().toJson());
    }
}

// Only labels that occur more than once get a number, counted from 1 in track order, so the lone
// "Snare" stays plain.
TEST(DrumPattern, DisplayLabelsNumberRepeatedLabels) {
    EXPECT_EQ(patternOf({"Kick", "Snare", "Kick"}).displayLabels(),
              (std::vector<std::string>{"Kick #1", "Snare", "Kick #2"}));
    EXPECT_EQ(patternOf({"Clap", "Snare", "Kick", "Kick", "Kick"}).displayLabels(),
              (std::vector<std::string>{"Clap", "Snare", "Kick #1", "Kick #2", "Kick #3"}));
}

TEST(DrumDropTarget, MiddlesReplaceAndEdgesInsert) {
    // The rows touch at 40. Positions 38 and 41 lie on either side of that line and both mean the
    // gap between the rows, insert(1). Above the first row gives insert(0), and below the last
    // gives insert(2), the number of rows.
    const std::vector<ClosedRange> rows = {{0, 40}, {40, 80}};
    const struct {
        double y;
        DrumDropTarget expected;
    } cases[] = {
        {20, DrumDropTarget::replace(0)}, {5, DrumDropTarget::insert(0)},   {38, DrumDropTarget::insert(1)},
        {41, DrumDropTarget::insert(1)},  {100, DrumDropTarget::insert(2)}, {60, DrumDropTarget::replace(1)},
        {-10, DrumDropTarget::insert(0)},
    };
    for (const auto& c : cases) EXPECT_EQ(DrumDropTarget::resolve(c.y, rows, 0.28), c.expected) << "y " << c.y;
    // Without rows there is nothing to replace, so the result is an insertion at the start.
    EXPECT_EQ(DrumDropTarget::resolve(20, {}, 0.28), DrumDropTarget::insert(0));
}

}  // namespace
}  // namespace velk
