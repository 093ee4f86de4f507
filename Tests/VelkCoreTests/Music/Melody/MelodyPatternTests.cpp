/*
 * Checks how MelodyPattern clamps its input, settles overlapping notes, sanitizes stored values
 * and turns into JSON text and back. Edits are checked by tables of cases, each on a pattern built
 * afresh, and their results are mostly compared as short texts because note ids are random. Edits
 * and sanitized() bring values within limits, whereas toJson() and fromJson() carry them as found,
 * so a pattern read from text may lie outside the limits until it is sanitized. One bar is 16
 * steps throughout, and 0.25 is the least length a note is raised to.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "VelkCore/Features/Music/Melody/MelodyPattern.hpp"
#include "VelkCore/Model/Records/RecordCoding.hpp"
#include "VelkCore/Support/Text/RandomUUID.hpp"

namespace velk {
namespace {

constexpr double melodyInfinity = std::numeric_limits<double>::infinity();
constexpr double melodyNaN = std::numeric_limits<double>::quiet_NaN();

// Two calls with equal numbers give notes with different ids, so a case that has to name a note
// takes the id from the pattern that stores it.
MelodyNote melodyNote(std::int64_t pitch, double start, double length, float velocity = 1) {
    return MelodyNote{randomUUIDString(), pitch, start, length, velocity};
}

// One track (its id "T") holding the notes, in a pattern of `bars`.
MelodyPattern melodyOfOneTrack(std::vector<MelodyNote> notes, std::int64_t bars = 1) {
    // What is not set here keeps MelodyTrack's defaults. The edits name the track by "T", and the
    // JSON test looks for the sound 5 again.
    MelodyTrack track;
    track.id = "T";
    track.sampleID = 5;
    track.notes = std::move(notes);
    return MelodyPattern({track}, bars);
}

// "pitch@start+length" for each note of the first track, in order.
std::vector<std::string> noteSpans(const MelodyPattern& pattern) {
    std::vector<std::string> out;
    for (const MelodyNote& n : pattern.tracks.at(0).notes) {
        char text[64];
        // %g keeps six significant digits and drops a trailing ".0", so 15.75 prints in full and
        // 4.0 prints as 4. The longest possible text is 48 characters, which fits the buffer.
        std::snprintf(text, sizeof text, "%lld@%g+%g", static_cast<long long>(n.pitch), n.start, n.length);
        out.emplace_back(text);
    }
    return out;
}

// A failed ASSERT inside check leaves only that lambda, so the cases after it still run. The
// loop's SCOPED_TRACE adds the name to any failure.
struct MelodyEditCase {
    const char* name;
    std::function<void()> check;
};

TEST(MelodyPattern, NewNotesAndTracksKeepTheirLimits) {
    const std::vector<MelodyEditCase> cases = {
        {"a new pattern has no tracks and one bar",
         [] {
             const MelodyPattern p;
             EXPECT_TRUE(p.tracks.empty());
             EXPECT_EQ(p.stepCount(), 16);
         }},
        {"bar counts of 0 and -3 give 1, 100001 gives 100000",
         [] {
             // The constructor itself keeps the bar count between 1 and 100000, so these patterns
             // need no later setBars.
             EXPECT_EQ(MelodyPattern({}, 0).bars, 1);
             EXPECT_EQ(MelodyPattern({}, -3).bars, 1);
             EXPECT_EQ(MelodyPattern({}, 100001).bars, 100000);
         }},
        {"a fifth track is refused and the four stay",
         [] {
             MelodyPattern p;
             for (int i = 0; i < 4; ++i) ASSERT_TRUE(p.addTrack(i, "Keys", 60));
             // Comparing with a whole copy shows that the refused call left nothing behind,
             // neither a track nor a changed field.
             const MelodyPattern before = p;
             EXPECT_FALSE(p.addTrack(9, "Bass", 48));
             EXPECT_EQ(p, before);
             EXPECT_FLOAT_EQ(p.tracks[0].volume, 0.9f);
             EXPECT_NE(p.tracks[0].id, p.tracks[1].id);
         }},
        {"a start at the end is refused",
         [] {
             MelodyPattern p = melodyOfOneTrack({});
             // One bar takes starts from 0 up to but not including 16. A refused note and an
             // unknown track both give an empty result.
             EXPECT_FALSE(p.addNote("T", 60, 16, 1, 1));
             EXPECT_FALSE(p.addNote("no such track", 60, 0, 1, 1));
             EXPECT_TRUE(p.tracks[0].notes.empty());
         }},
        {"the end cuts below the minimum length",
         [] {
             MelodyPattern p = melodyOfOneTrack({});
             const auto note = p.addNote("T", 60, 15.9, 4, 1);
             ASSERT_TRUE(note);
             // The cut at the end wins over the minimum of 0.25: 16 - 15.9 leaves about 0.1. The
             // comparison is a near one because 15.9 has no exact binary form.
             EXPECT_NEAR(note->length, 0.1, 1e-9);
             EXPECT_EQ(p.tracks[0].notes, std::vector<MelodyNote>{*note});
         }},
        {"start, length, pitch and velocity are clamped",
         [] {
             MelodyPattern p = melodyOfOneTrack({});
             // Each call uses another pitch, so no note removes an earlier one and every result
             // shows the clamping alone.
             EXPECT_EQ(p.addNote("T", 60, -3, 1, 1)->start, 0);
             EXPECT_EQ(p.addNote("T", 61, 4, 0.1, 1)->length, 0.25);
             EXPECT_EQ(p.addNote("T", 200, 8, 1, 1)->pitch, 127);
             EXPECT_EQ(p.addNote("T", 62, 8, 1, 1.5f)->velocity, 1.0f);
             // addNote turns a start that is not a number into 0, whereas setNotes drops such a
             // note.
             EXPECT_EQ(p.addNote("T", 63, melodyNaN, 1, 1)->start, 0);
         }},
        {"a new note removes the same-pitch note it overlaps, not the one it touches",
         [] {
             MelodyPattern p = melodyOfOneTrack({melodyNote(60, 0, 4), melodyNote(60, 6, 2), melodyNote(61, 0, 4)});
             // The new note covers steps 2 to 6. It removes 60@0+4, which ends at 4, and leaves
             // 60@6+2, which begins just where it ends. It is appended, not sorted in, so it
             // stands last although it starts before the note at 6.
             p.addNote("T", 60, 2, 4, 1);
             EXPECT_EQ(noteSpans(p), (std::vector<std::string>{"60@6+2", "61@0+4", "60@2+4"}));
         }},
        {"a length that is not a number stays one through the edits",
         [] {
             MelodyPattern p = melodyOfOneTrack({});
             const auto note = p.addNote("T", 60, 2, melodyNaN, 1);
             // The limits on length let NaN through both when the note is added and when it is
             // moved. Such a pattern cannot be written until it is sanitized, as toJson() throws
             // on a NaN length.
             EXPECT_TRUE(std::isnan(note->length));
             p.moveNote("T", note->id, 60, 4);
             EXPECT_TRUE(std::isnan(p.tracks[0].notes[0].length));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.check();
    }
}

TEST(MelodyPattern, MovesAreLimitedToThePatternAndSettleOverlaps) {
    const std::vector<MelodyEditCase> cases = {
        {"pitch offsets stop at the pitch range",
         [] {
             MelodyPattern p = melodyOfOneTrack({melodyNote(10, 0, 1), melodyNote(120, 1, 1)});
             const MelodyNoteIDs both{p.tracks[0].notes[0].id, p.tracks[0].notes[1].id};
             // The selection moves as one block, so its highest note limits the rise: 120 can
             // climb 7 to reach 127, and 10 then goes to 17, not 30. The returned movement is what
             // was applied, not what was asked.
             EXPECT_EQ(p.moveNotes("T", both, 20, 0), (MelodyPattern::Movement{7, 0}));
             EXPECT_EQ(noteSpans(p), (std::vector<std::string>{"17@0+1", "127@1+1"}));
             MelodyPattern q = melodyOfOneTrack({melodyNote(10, 0, 1), melodyNote(120, 1, 1)});
             const MelodyNoteIDs same{q.tracks[0].notes[0].id, q.tracks[0].notes[1].id};
             // Downwards the lowest note sets the limit: 10 can fall by 10, so 120 falls by 10 as
             // well.
             EXPECT_EQ(q.transpose("T", same, -20), -10);
         }},
        {"step offsets stop at the start and an infinite one applies nothing",
         [] {
             MelodyPattern p = melodyOfOneTrack({melodyNote(60, 2, 1), melodyNote(62, 9, 1)});
             const MelodyNoteIDs both{p.tracks[0].notes[0].id, p.tracks[0].notes[1].id};
             // The earliest start is 2, so -5 becomes -2 and the notes now start at 0 and 7. The
             // next two calls go on from there.
             EXPECT_EQ(p.moveNotes("T", both, 0, -5), (MelodyPattern::Movement{0, -2}));
             // Pitch and steps are limited apart from each other: the infinite step offset counts
             // as 0 while the pitch still rises by 1.
             EXPECT_EQ(p.moveNotes("T", both, 1, melodyInfinity), (MelodyPattern::Movement{1, 0}));
             // The latest start allowed is 16 - 0.25 = 15.75. The later note stands at 7, so 8.75
             // of the 100 steps are applied.
             EXPECT_EQ(p.moveNotes("T", both, 0, 100).steps, 15.75 - 7);
         }},
        {"nothing applied changes nothing, not even overlaps",
         [] {
             MelodyPattern p = melodyOfOneTrack({melodyNote(60, 0, 4), melodyNote(60, 2, 4)});
             // The two notes overlap from the start, as the constructor does not settle overlaps.
             // A call that moves nothing must leave them so, which the comparison with this copy
             // proves.
             const MelodyPattern before = p;
             EXPECT_EQ(p.moveNotes("T", {p.tracks[0].notes[0].id}, 0, 0), (MelodyPattern::Movement{}));
             EXPECT_EQ(p.moveNotes("T", {"no such note"}, 3, 3), (MelodyPattern::Movement{}));
             EXPECT_EQ(p, before);
         }},
        {"a selection moved onto an unselected note removes it; selected notes overlapping stay",
         [] {
             MelodyPattern p = melodyOfOneTrack({melodyNote(60, 0, 4), melodyNote(60, 1, 4), melodyNote(60, 8, 2)});
             const MelodyNoteIDs selected{p.tracks[0].notes[0].id, p.tracks[0].notes[1].id};
             // The selected notes come to cover 5 to 9 and 6 to 10. The unselected one at 8 to 10
             // is removed, while the overlap inside the selection is kept.
             p.moveNotes("T", selected, 0, 5);
             EXPECT_EQ(noteSpans(p), (std::vector<std::string>{"60@5+4", "60@6+4"}));
         }},
        {"one note moved past the end stops a quarter step before it",
         [] {
             MelodyPattern p = melodyOfOneTrack({melodyNote(60, 0, 4)});
             // The start stops at 15.75, and the length of 4 is then cut to the 0.25 left before
             // the end.
             p.moveNote("T", p.tracks[0].notes[0].id, 60, 100);
             EXPECT_EQ(noteSpans(p), (std::vector<std::string>{"60@15.75+0.25"}));
         }},
        {"a stretched note removes what it comes to overlap",
         [] {
             MelodyPattern p = melodyOfOneTrack({melodyNote(60, 0, 1), melodyNote(60, 4, 1)});
             // Stretched to cover 0 to 5, the note reaches into the one at 4 to 5, which is
             // removed whole rather than shortened.
             p.resizeNote("T", p.tracks[0].notes[0].id, 5);
             EXPECT_EQ(noteSpans(p), (std::vector<std::string>{"60@0+5"}));
             // From a start of 0, a length of 40 is cut at the pattern's end, 16.
             p.resizeNote("T", p.tracks[0].notes[0].id, 40);
             EXPECT_EQ(noteSpans(p), (std::vector<std::string>{"60@0+16"}));
         }},
        {"fewer bars drop notes past the end and cut the ones across it",
         [] {
             MelodyPattern p = melodyOfOneTrack({melodyNote(60, 16, 1), melodyNote(61, 10, 10), melodyNote(62, 2, 1)}, 2);
             // The end moves from step 32 to 16. The note at 16 no longer starts inside and goes,
             // and the one covering 10 to 20 keeps 6 steps. The others keep their order.
             p.setBars(1);
             EXPECT_EQ(noteSpans(p), (std::vector<std::string>{"61@10+6", "62@2+1"}));
             p.setBars(0);
             EXPECT_EQ(p.bars, 1);
         }},
        {"growing to fit never shortens",
         [] {
             MelodyPattern p;
             // The argument counts steps: 33 is one more than two bars hold, so a third is needed.
             p.growBars(33);
             EXPECT_EQ(p.bars, 3);
             MelodyPattern q({}, 4);
             // Four bars already hold 64 steps, so 10 asks for nothing. The infinite value is
             // ignored rather than taken as a wish for the largest bar count.
             q.growBars(10);
             q.growBars(melodyInfinity);
             EXPECT_EQ(q.bars, 4);
         }},
        {"removing notes by id and clearing",
         [] {
             MelodyPattern p = melodyOfOneTrack({melodyNote(60, 0, 1), melodyNote(61, 0, 1), melodyNote(62, 0, 1)});
             // An empty set of ids removes nothing; it does not stand for every note.
             p.removeNotes("T", {});
             p.removeNote("T", p.tracks[0].notes[1].id);
             EXPECT_EQ(noteSpans(p), (std::vector<std::string>{"60@0+1", "62@0+1"}));
             // Clearing empties the tracks but keeps them, so their sounds and settings need not
             // be set up again.
             p.clearNotes();
             EXPECT_TRUE(p.tracks[0].notes.empty());
             EXPECT_EQ(p.tracks.size(), 1u);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.check();
    }
}

TEST(MelodyPattern, SetNotesCleansSortsAndKeepsTheLaterOfOverlaps) {
    struct Case {
        const char* name;
        std::vector<MelodyNote> given;
        std::vector<std::string> stored;
    };
    // An overlapped note is dropped whole, not shortened to end where the next begins: in the
    // second case 60@0+4 goes although half of it lies before step 2. Overlap counts within one
    // pitch only, so 60 and 64 may share step 4.
    const std::vector<Case> cases = {
        {"equal start: the later in the list wins", {melodyNote(60, 0, 4), melodyNote(60, 0, 2)}, {"60@0+2"}},
        {"overlap: the later start wins", {melodyNote(60, 2, 4), melodyNote(60, 0, 4)}, {"60@2+4"}},
        {"stored by start, then pitch",
         {melodyNote(64, 4, 1), melodyNote(62, 0, 1), melodyNote(60, 4, 1)},
         {"62@0+1", "60@4+1", "64@4+1"}},
        {"an infinite length becomes the minimum; starts past the end or not finite are dropped",
         {melodyNote(60, 1, melodyInfinity), melodyNote(60, 16, 1), melodyNote(61, melodyNaN, 1)},
         {"60@1+0.25"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MelodyPattern p = melodyOfOneTrack({});
        // setNotes replaces what the track holds and returns nothing, so the outcome is read back
        // from the pattern.
        p.setNotes("T", c.given);
        EXPECT_EQ(noteSpans(p), c.stored);
    }
    MelodyPattern p = melodyOfOneTrack({});
    // Each field is repaired on its own: pitch 300 becomes 127, start -2 becomes 0, and a velocity
    // that is not a number becomes 0.8. A start before the pattern is moved, while one past its
    // end costs the note.
    p.setNotes("T", {melodyNote(300, -2, 1, std::numeric_limits<float>::quiet_NaN())});
    EXPECT_EQ(p.tracks[0].notes.at(0).velocity, 0.8f);
    EXPECT_EQ(noteSpans(p), (std::vector<std::string>{"127@0+1"}));
}

TEST(MelodyPattern, SanitizedAndSoundsAndSelection) {
    // The fields are filled in directly, past every limit the constructor and the edits would
    // apply, to give sanitized() something to repair.
    MelodyPattern wide;
    for (int i = 0; i < 6; ++i) {
        MelodyTrack track;
        track.id = std::to_string(i);
        wide.tracks.push_back(track);
    }
    wide.bars = 2;
    wide.tracks[0].notes = {melodyNote(60, 1e9, 1), melodyNote(60, 4, melodyInfinity), melodyNote(200, -1, 0, 3)};
    wide.tracks[1].volume = std::numeric_limits<float>::quiet_NaN();
    wide.tracks[2].rootNote = -4;
    const MelodyPattern clean = wide.sanitized();
    ASSERT_EQ(clean.tracks.size(), 4u);
    // Two bars end at 32, so the infinite length at step 4 becomes 28; setNotes would make it
    // 0.25. The note at 1e9 is dropped. The last one has pitch, start and length limited but stays
    // last, as sanitizing does not sort.
    EXPECT_EQ(noteSpans(clean), (std::vector<std::string>{"60@4+28", "127@0+0.25"}));
    EXPECT_EQ(clean.tracks[0].notes[1].velocity, 1.0f);
    EXPECT_EQ(clean.tracks[1].volume, 0.9f);
    EXPECT_EQ(clean.tracks[2].rootNote, 0);
    // A pattern within the limits comes out equal, even one without tracks; sanitizing adds none.
    EXPECT_EQ(MelodyPattern({}, 1).sanitized(), MelodyPattern({}, 1));

    MelodyPattern sounds = melodyOfOneTrack({melodyNote(60, 0, 1)});
    sounds.tracks.push_back(MelodyTrack{"U", 7, "", 60, {}, 0.9f, false, false});
    sounds.tracks.push_back(MelodyTrack{"V", std::nullopt, "", 60, {}, 0.9f, false, false});
    // The predicate is asked by sound id. A track whose sound is refused loses only the reference:
    // the first keeps its notes and just has no sampleID.
    const MelodyPattern kept = sounds.keepingSounds([](std::int64_t id) { return id == 7; });
    EXPECT_EQ(kept.tracks[0].sampleID, std::nullopt);
    EXPECT_EQ(kept.tracks[0].notes, sounds.tracks[0].notes);
    EXPECT_EQ(kept.tracks[1].sampleID, 7);

    // The ids must be known letters here, so the tracks are appended directly instead of through
    // addTrack, which makes its own.
    const MelodyPattern three = [] {
        MelodyPattern p;
        for (const char* id : {"A", "B", "C"}) {
            p.tracks.emplace_back();
            p.tracks.back().id = id;
        }
        return p;
    }();
    const MelodyPattern only = melodyOfOneTrack({});
    // The pattern is given as it is before the removal, since the neighbours of the removed track
    // are read from it. The pointers refer to the two locals above, which outlive the table.
    struct Case {
        const MelodyPattern* pattern;
        const char* removed;
        std::optional<std::string> selected, expected;
    };
    // Removing the selected track selects the next one, or the previous one if it was last, or
    // nothing if it was alone. A selection elsewhere, an empty one and an unknown id are returned
    // unchanged.
    const std::vector<Case> cases = {
        {&three, "B", "B", "C"},     {&three, "C", "C", "B"},        {&only, "T", "T", std::nullopt},
        {&three, "B", "A", "A"},     {&three, "B", std::nullopt, std::nullopt},
        {&three, "X", "X", "X"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.removed);
        EXPECT_EQ(c.pattern->selection(c.removed, c.selected), c.expected);
    }
}

// The notes are written as text, not as JSON values: the text must be what
// one value of the whole pattern would dump, key for key and digit for digit.
TEST(MelodyPattern, JsonTextIsWhatTheWholeValueDumps) {
    MelodyPattern p = melodyOfOneTrack({melodyNote(60, 2.5, 1.25, 0.7f), melodyNote(127, 1.0 / 3, 0.25, 0.1f)}, 3);
    p.tracks.push_back(MelodyTrack{randomUUIDString(), std::nullopt, "Ba\"ss \u00e9\n", 48, {}, 0.55f, true, false});
    p.tracks.push_back(MelodyTrack{randomUUIDString(), 7, "Empty", 60, {}, 1, false, true});
    // ordered_json keeps the keys in the order read. The plain json type would sort them, and the
    // dump would then differ from the text.
    const nlohmann::ordered_json written = nlohmann::ordered_json::parse(p.toJson());
    EXPECT_EQ(written.dump(), p.toJson()) << "one compact text, as a value would dump it";
    EXPECT_EQ(written["tracks"].size(), 3u);
    // A third has no finite decimal form, so equality here shows that enough digits are written to
    // get the same double back.
    EXPECT_EQ(written["tracks"][0]["notes"][1]["start"], 1.0 / 3);
    EXPECT_EQ(written["tracks"][1]["label"], p.tracks[1].label);
    EXPECT_EQ(written["bars"], 3);
    std::vector<std::string> keys, noteKeys;
    // The round trip above would accept any order of keys, so the order is listed here. The first
    // track is used because it has a sound; a track without one has no "sampleID" key.
    for (const auto& [key, value] : written["tracks"][0].items()) keys.push_back(key);
    for (const auto& [key, value] : written["tracks"][0]["notes"][0].items()) noteKeys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "sampleID", "label", "rootNote", "notes", "volume", "muted", "solo"}));
    EXPECT_EQ(noteKeys, (std::vector<std::string>{"id", "pitch", "start", "length", "velocity"}));
    // The velocity is written with the digits of the float, 0.7. Widened to a double first, it
    // would read 0.699999988079071.
    EXPECT_EQ(written["tracks"][0]["notes"][0]["velocity"], 0.7);
}

// Whole numbers and repeated velocities take shortcuts of their own; each
// must still give dump()'s digits, the sign of zero and the exponent forms.
TEST(MelodyPattern, JsonNumbersAreTheDigitsTheirValuesDump) {
    // The list is used forwards for the starts and backwards for the lengths, so each value is
    // written in both places. 9007199254740993 has no double of its own and is stored as
    // 9007199254740992.
    const std::vector<double> numbers = {0.0,    -0.0,   1.0,     -1.0,   3.0,    16.0,   1500.0,  -7.0,
                                         0.25,   1.0 / 3, 2.5,    1e-5,   123456.0, 999999999999999.0,
                                         1e15,   -1e15,  1e16,    9007199254740993.0, 1e300, -2.75, 4.5e-300};
    // 0.0f and -0.0f stand side by side because they compare equal yet are written differently: a
    // shortcut that finds repeats with == would lose the sign. With 21 notes and 11 values, each
    // velocity is used at least once.
    const std::vector<float> velocities = {0.8f, 0.8f, 0.1f, 0.8f, 1.0f, 0.0f, -0.0f, 0.7f, 0.7f, 1e-7f, 3.4e38f};
    std::vector<MelodyNote> notes;
    for (std::size_t i = 0; i < numbers.size(); ++i)
        notes.push_back(MelodyNote{"N" + std::to_string(i), 60, numbers[i], numbers[numbers.size() - 1 - i],
                                   velocities[i % velocities.size()]});
    MelodyPattern p = melodyOfOneTrack(std::move(notes));
    p.tracks[0].volume = 1e-7f;
    // Many of these values lie outside the pattern's limits; writing does not clamp them.
    const std::string text = p.toJson();
    EXPECT_EQ(nlohmann::ordered_json::parse(text).dump(), text);
    EXPECT_NE(text.find("\"start\":-0.0,"), std::string::npos);
    EXPECT_NE(text.find("\"start\":1e+15,"), std::string::npos);
    EXPECT_NE(text.find("\"start\":999999999999999.0,"), std::string::npos);
    // The closing brace ties the match to a velocity, the last key of a note. The track's volume
    // is also 1e-07.
    EXPECT_NE(text.find("\"velocity\":1e-07}"), std::string::npos);
}

TEST(MelodyPattern, JsonKeepsValuesAsFoundAndNeedsEveryKeyButTheSound) {
    MelodyPattern p = melodyOfOneTrack({melodyNote(60, 2.5, 1.25, 0.7f)}, 3);
    p.tracks.push_back(MelodyTrack{randomUUIDString(), std::nullopt, "Bass", 48, {}, 0.5f, true, false});
    p.tracks[0].id = randomUUIDString();
    const std::string json = p.toJson();
    EXPECT_EQ(MelodyPattern::fromJson(json), p);
    // The search begins at the second track's id, the first key of that track, so the first
    // track's "sampleID" cannot be found by mistake.
    EXPECT_EQ(json.find("\"sampleID\"", json.find(p.tracks[1].id)), std::string::npos);
    EXPECT_NE(json.find("\"sampleID\":5"), std::string::npos);

    const std::string id = randomUUIDString();
    // Extra text lands after "muted", inside the track. An empty one leaves out "solo", which the
    // first failing case relies on.
    const auto track = [&](const std::string& extra) {
        return R"({"tracks":[{"id":")" + id + R"(","label":"K","rootNote":300,"notes":[],"volume":2,"muted":false)" +
               extra + "}],\"bars\":0}";
    };
    // Reading does not limit values: root note 300, volume 2 and 0 bars come back as written,
    // though each would be changed by sanitizing.
    const MelodyPattern read = MelodyPattern::fromJson(track(R"(,"solo":true)"));
    EXPECT_EQ(read.tracks.at(0).sampleID, std::nullopt);
    EXPECT_EQ(read.tracks[0].rootNote, 300);
    EXPECT_EQ(read.bars, 0);
    EXPECT_EQ(read.tracks[0].volume, 2.0f);

    struct Case {
        const char* name;
        std::string json;
        RecordCodingError::Case expected;
    };
    const std::vector<Case> failures = {
        {"no solo", track(""), RecordCodingError::Case::missingField},
        {"a text for a sound", track(R"(,"solo":true,"sampleID":"7")"), RecordCodingError::Case::wrongType},
        {"no bars", R"({"tracks":[]})", RecordCodingError::Case::missingField},
        {"not JSON", "{", RecordCodingError::Case::invalidJSON},
    };
    for (const auto& c : failures) {
        SCOPED_TRACE(c.name);
        try {
            MelodyPattern::fromJson(c.json);
            // Reached only if nothing was thrown. An exception of another type is not caught below
            // and fails the test through gtest.
            ADD_FAILURE() << "decoded";
        } catch (const RecordCodingError& error) {
            EXPECT_EQ(error.which(), c.expected);
        }
    }
    // JSON has no form for NaN, and the library's dump would put null in its place, so writing
    // must fail instead of losing the length.
    MelodyPattern unwritable = melodyOfOneTrack({melodyNote(60, 0, melodyNaN)});
    EXPECT_THROW(unwritable.toJson(), RecordCodingError);
}

// A saved melody is written where it is when sanitizing would change nothing,
// so the answer must be exact: any value sanitizing would change counts, and
// a value it keeps (a negative zero among them) does not.
TEST(MelodyPattern, IsSanitizedOnlyWhenSanitizingChangesNoBit) {
    struct Case {
        const char* name;
        std::function<void(MelodyPattern&)> change;
        bool sanitized;
    };
    const std::vector<Case> cases = {
        {"as made", [](MelodyPattern&) {}, true},
        {"a zero start", [](MelodyPattern& p) { p.tracks[0].notes[0].start = 0; }, true},
        {"a negative zero start", [](MelodyPattern& p) { p.tracks[0].notes[0].start = -0.0; }, true},
        {"a start before the pattern", [](MelodyPattern& p) { p.tracks[0].notes[0].start = -1; }, false},
        {"a start past the end", [](MelodyPattern& p) { p.tracks[0].notes[0].start = 16; }, false},
        {"a start that is no number", [](MelodyPattern& p) { p.tracks[0].notes[0].start = melodyNaN; }, false},
        {"a length past the end", [](MelodyPattern& p) { p.tracks[0].notes[0].length = 40; }, false},
        {"a length below the least", [](MelodyPattern& p) { p.tracks[0].notes[0].length = 0.1; }, false},
        {"an endless length", [](MelodyPattern& p) { p.tracks[0].notes[0].length = melodyInfinity; }, false},
        {"a pitch past the highest", [](MelodyPattern& p) { p.tracks[0].notes[0].pitch = 128; }, false},
        {"a loud velocity", [](MelodyPattern& p) { p.tracks[0].notes[0].velocity = 1.5f; }, false},
        {"a velocity that is no number",
         [](MelodyPattern& p) { p.tracks[0].notes[0].velocity = std::numeric_limits<float>::quiet_NaN(); }, false},
        {"a negative zero velocity", [](MelodyPattern& p) { p.tracks[0].notes[0].velocity = -0.0f; }, true},
        {"a quiet track", [](MelodyPattern& p) { p.tracks[0].volume = -0.5f; }, false},
        {"a root below the lowest", [](MelodyPattern& p) { p.tracks[0].rootNote = -1; }, false},
        {"no bars", [](MelodyPattern& p) { p.bars = 0; }, false},
        {"five tracks",
         [](MelodyPattern& p) {
             // The added tracks are plain copies, so the count alone takes the pattern over its
             // limit of four.
             for (int i = 0; i < 4; ++i) p.tracks.push_back(p.tracks[0]);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The second note covers 4 to 16 and ends exactly at the pattern's end, so "as made" also
        // shows that touching the end is allowed.
        MelodyPattern p = melodyOfOneTrack({melodyNote(60, 2, 1.5, 0.8f), melodyNote(64, 4, 12, 1)});
        c.change(p);
        EXPECT_EQ(p.isSanitized(), c.sanitized);
        const MelodyPattern clean = p.sanitized();
        // Checked for each case: one pass must be enough, or a saved pattern would be changed
        // again the next time.
        EXPECT_TRUE(clean.isSanitized());
        if (c.sanitized) {
            // The texts are compared, not the patterns, because == cannot tell -0.0 from 0.0 while
            // the text shows the sign.
            EXPECT_EQ(clean.toJson(), p.toJson());
        }
    }
}

// Texts of plain printable ASCII are quoted as they are, eight bytes at a
// time; a character JSON escapes, or one outside ASCII, must be found
// wherever it falls, in the words or in the bytes after them.
TEST(MelodyPattern, JsonEscapesACharacterWhereverItFalls) {
    // The NUL needs the count constructor, as a literal would end at it and give an empty string.
    // The last entry is two bytes in UTF-8.
    const std::vector<std::string> specials = {"\"", "\\", "\n", std::string(1, '\0'), "\x1f", "\x7f", "\u00e9"};
    for (const std::string& special : specials) {
        // The label has 17 characters, so the position runs from before the first to after the
        // last. With one byte added there are 18: two words of eight and two bytes after them.
        for (std::size_t at = 0; at <= 17; ++at) {
            // The character is shown as a number, since several of them cannot be printed.
            SCOPED_TRACE(testing::Message() << "character " << static_cast<int>(special[0]) << " at " << at);
            std::string label = "Plain label text!";
            label.insert(at, special);
            MelodyPattern p = melodyOfOneTrack({});
            p.tracks[0].label = label;
            const std::string text = p.toJson();
            EXPECT_EQ(nlohmann::ordered_json::parse(text).dump(), text);
            // The round trip alone would also pass for a label that lost the character, so the
            // value itself is compared too.
            EXPECT_EQ(nlohmann::ordered_json::parse(text)["tracks"][0]["label"], label);
        }
    }
}

}  // namespace
}  // namespace velk
