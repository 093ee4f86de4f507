/*
 * Checks how a DescriptorFilter judges sample records and how it describes itself as chips. Most
 * checks change a few fields of a browsingRecord, set one criterion on a fresh filter and look at
 * what matches returns. The chip tests read activeFilters for titles and subjects, and a subject
 * handed to remove takes its criterion away again. No state passes between the tests, so each can
 * run alone and in any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "BrowsingRecords.hpp"
#include "VelkCore/Features/Audio/Descriptors/DescriptorFilter.hpp"
#include "VelkCore/Features/Library/List/Table/SampleTable.hpp"
#include "VelkCore/Model/Vocabulary/SoundCategories.hpp"

using namespace velk;
using velk::test::browsingRecord;
using Kind = DescriptorFilter::Kind;

namespace {

// Keeps the order of activeFilters, so comparing the result checks the order of the chips as well
// as their text.
std::vector<std::string> titles(const DescriptorFilter& filter) {
    std::vector<std::string> out;
    for (const auto& chip : filter.activeFilters()) out.push_back(chip.title);
    return out;
}

}  // namespace

// Two readers with different rules: tonicOf takes names as stored in a record, tonicNamed takes
// what a user types. "Bb" shows the difference, as it gives "B" when stored and "A#" when typed.
TEST(DescriptorFilter, KeyNames) {
    // A stored name yields its leading letter plus a "#" right after it, with the case left alone,
    // so "c" stays "c". A flat sign is not read, and a name that starts with a digit or "#" has no
    // tonic.
    const std::pair<const char*, std::optional<std::string>> stored[] = {
        {"C# minor", "C#"}, {"Am", "A"}, {"Bb", "B"}, {"c", "c"}, {"", std::nullopt}, {"#C", std::nullopt},
        {"1A", std::nullopt}, {"F", "F"},
    };
    for (const auto& [name, tonic] : stored) EXPECT_EQ(DescriptorFilter::tonicOf(name), tonic) << name;

    // Typed names are trimmed, read in either case and spelled with sharps. Flats go down a
    // semitone and wrap, so "Cb" is "B", while "B#" wraps up to "C" and "e#" becomes "F". The
    // Unicode sharp and flat signs work like "#" and "b".
    const std::pair<const char*, std::optional<std::string>> typed[] = {
        {" db ", "C#"}, {"Bbm", "A#"}, {"e#", "F"}, {"B#", "C"}, {"Cb", "B"}, {"A minor", "A"},
        {"H", std::nullopt}, {"", std::nullopt}, {"g\u266F", "G#"}, {"E\u266D", "D#"}, {"f", "F"},
    };
    for (const auto& [name, tonic] : typed) EXPECT_EQ(DescriptorFilter::tonicNamed(name), tonic) << name;
}

TEST(DescriptorFilter, Kinds) {
    auto shot = browsingRecord(1);
    // Its loop flag is left unset. The one-shot filter still accepts such a record, although
    // kindOf reports no kind for it below.
    auto unknown = browsingRecord(2);
    shot.isLoop = false;
    auto loop = browsingRecord(3);
    loop.isLoop = true;
    auto field = browsingRecord(4);
    // The category outranks the loop flag set with it: this record passes as a field recording and
    // not as a loop.
    field.categoryManual = std::string(SoundCategories::fieldRecording);
    field.isLoop = true;
    auto longTake = browsingRecord(5);
    // Length alone is enough here: 300 seconds with no category set makes the record a field
    // recording, not a one-shot.
    longTake.duration = 300;
    auto joined = browsingRecord(6);
    joined.isJoined = true;
    // Being joined outranks the loop flag, so only the joined kind and the any kind accept this
    // record.
    joined.isLoop = true;

    const std::vector<SampleRecord> records{shot, unknown, loop, field, longTake, joined};
    // Each list holds one flag per record, in the order of the records above. Apart from the any
    // kind, the kinds do not overlap: each record passes exactly one of them.
    const std::pair<Kind, std::vector<bool>> cases[] = {
        {Kind::any, {true, true, true, true, true, true}},
        {Kind::oneShot, {true, true, false, false, false, false}},
        {Kind::loop, {false, false, true, false, false, false}},
        {Kind::fieldRecording, {false, false, false, true, true, false}},
        {Kind::joined, {false, false, false, false, false, true}},
    };
    for (const auto& [kind, passes] : cases) {
        DescriptorFilter filter;
        filter.setKind(kind);
        for (std::size_t i = 0; i < records.size(); ++i) {
            EXPECT_EQ(filter.matches(records[i]), passes[i]) << toString(kind) << " record " << i;
        }
    }
    // Agrees with the table above except for the second record: kindOf gives no kind when the loop
    // flag is unset, where the filter lets it through as a one-shot.
    const std::optional<Kind> kinds[] = {Kind::oneShot, std::nullopt, Kind::loop, Kind::fieldRecording,
                                         Kind::fieldRecording, Kind::joined};
    for (std::size_t i = 0; i < records.size(); ++i) EXPECT_EQ(DescriptorFilter::kindOf(records[i]), kinds[i]) << i;
    // Names must survive the round trip through toString. The reader wants the exact name, so the
    // plural "loops" is refused.
    for (const auto kind : DescriptorFilter::allKinds) EXPECT_EQ(descriptorKindFrom(toString(kind)), kind);
    EXPECT_EQ(descriptorKindFrom("loops"), std::nullopt);
}

TEST(DescriptorFilter, TempoLengthKeyCategoryMoods) {
    auto record = browsingRecord(1);
    record.bpm = 100;
    record.duration = 2;
    record.keyName = "A minor";
    record.category = "Kick";
    record.setSounds({"Snare"});
    record.setMoodsAuto({"Dark"});

    // Builds a new filter for each call, so criteria from one check cannot leak into the next.
    const auto passes = [&](auto change, const SampleRecord& r) {
        DescriptorFilter filter;
        change(filter);
        return filter.matches(r);
    };
    EXPECT_TRUE(DescriptorFilter().matches(browsingRecord(2)));
    EXPECT_TRUE(passes([](auto& f) { f.setBPM(100, 100); }, record));  // both ends inclusive
    // The bound is compared as given, without rounding: a tempo of 100 fails a minimum of 100.5.
    EXPECT_FALSE(passes([](auto& f) { f.setBPM(100.5, std::nullopt); }, record));
    EXPECT_FALSE(passes([](auto& f) { f.setBPM(std::nullopt, 200); }, browsingRecord(2)));  // no tempo at all
    // The record's own tempo of 100 would pass 90 to 120, so the failure below can only come from
    // the manual 140.
    auto manual = record;
    manual.bpmManual = 140;
    EXPECT_FALSE(passes([](auto& f) { f.setBPM(90, 120); }, manual));  // the manual tempo wins

    // Zero, negative and NaN durations count as having no length. With only a maximum of 10 set, 0
    // and -1 would pass a plain comparison, yet they must fail.
    for (const double duration : {0.0, -1.0, std::nan("")}) {
        auto silent = record;
        silent.duration = duration;
        EXPECT_FALSE(passes([](auto& f) { f.setLength(std::nullopt, 10); }, silent)) << duration;
    }
    EXPECT_TRUE(passes([](auto& f) { f.setLength(2, 2); }, record));
    EXPECT_FALSE(passes([](auto& f) { f.setLength(3, 1); }, record));  // crossed bounds pass nothing

    EXPECT_TRUE(passes([](auto& f) { f.setTonic("A"); }, record));
    // The stored "A minor" is cut down to "A" and compared exactly. setTonic does not change the
    // case of its argument, so a caller holding typed text has to convert it first.
    EXPECT_FALSE(passes([](auto& f) { f.setTonic("a"); }, record));
    EXPECT_FALSE(passes([](auto& f) { f.setTonic("A"); }, browsingRecord(2)));

    EXPECT_TRUE(passes([](auto& f) { f.setCategory("Kick"); }, record));
    EXPECT_TRUE(passes([](auto& f) { f.setCategory("Snare"); }, record));  // through the sound labels
    EXPECT_FALSE(passes([](auto& f) { f.setCategory("Tom"); }, record));
    // A manual category does not hide the sound labels: the record still matches "Snare" after
    // being marked as a field recording.
    auto field = record;
    field.categoryManual = std::string(SoundCategories::fieldRecording);
    EXPECT_TRUE(passes([](auto& f) { f.setCategory("Snare"); }, field));

    EXPECT_TRUE(passes([](auto& f) { f.setMoods({"Dark", "Happy"}); }, record));  // any of the moods
    // Manual moods replace the automatic ones instead of adding to them, so the automatic "Dark"
    // no longer counts once "Happy" is set by hand.
    auto judgedByManual = record;
    judgedByManual.setMoodsManual(std::vector<std::string>{"Happy"});
    EXPECT_FALSE(passes([](auto& f) { f.setMoods({"Dark"}); }, judgedByManual));
    auto outside = record;
    outside.setMoodsAuto({"Wistful-ish"});
    EXPECT_TRUE(passes([](auto& f) { f.setMoods({"Wistful-ish"}); }, outside));
}

TEST(DescriptorFilter, Chips) {
    DescriptorFilter filter;
    EXPECT_FALSE(filter.isActive());
    EXPECT_TRUE(filter.activeFilters().empty());

    filter.setKind(Kind::loop);
    filter.setBPM(90, 120);
    filter.setTonic("A");
    filter.setMoods({"Happy", "Dark"});
    EXPECT_TRUE(filter.isActive());
    // Chips come out as kind, tempo, key, then moods. The moods are sorted by name, whatever order
    // they were set in.
    EXPECT_EQ(titles(filter), (std::vector<std::string>{"Loops", "90\u2013120 BPM", "Key: A", "Dark", "Happy"}));
    const auto chips = filter.activeFilters();
    // A mood chip carries the mood's name in its subject, because several moods can be active and
    // remove must know which one to drop.
    EXPECT_EQ(chips.back().subject, ActiveFilter::Subject(ActiveFilter::Mood{"Happy"}));

    // Tempo titles show whole numbers within limits: 119.9 is cut to 119, -0.5 shows as 0, 2e9 as
    // 1,000,000 and infinity as 0. A single bound gets a sign instead of a range.
    const std::tuple<std::optional<double>, std::optional<double>, const char*> tempos[] = {
        {90, std::nullopt, "\u2265 90 BPM"},
        {std::nullopt, 119.9, "\u2264 119 BPM"},
        {-0.5, 2e9, "0\u20131,000,000 BPM"},
        {std::numeric_limits<double>::infinity(), std::nullopt, "\u2265 0 BPM"},
    };
    for (const auto& [min, max, text] : tempos) {
        DescriptorFilter tempo;
        tempo.setBPM(min, max);
        EXPECT_EQ(titles(tempo), std::vector<std::string>{text});
    }
    // Length titles keep at most two decimals and drop trailing zeros, so 1.234 reads 1.23 and 2
    // reads 2.
    const std::tuple<std::optional<double>, std::optional<double>, const char*> lengths[] = {
        {0.5, 1.234, "0.5\u20131.23 s"},
        {2, std::nullopt, "\u2265 2 s"},
        {std::nullopt, 1500, "\u2264 1,500 s"},
    };
    for (const auto& [min, max, text] : lengths) {
        DescriptorFilter length;
        length.setLength(min, max);
        EXPECT_EQ(titles(length), std::vector<std::string>{text});
    }
    DescriptorFilter category;
    category.setCategory("Not in the table");
    EXPECT_EQ(titles(category), std::vector<std::string>{"Not in the table"});
}

TEST(DescriptorFilter, RemovingChipsAndScopes) {
    DescriptorFilter filter;
    filter.setCategory("Kick");
    filter.setMoods({"Dark"});
    // The category subject needs no name, since a filter holds one category at most. Removing it
    // must leave the moods alone.
    filter.remove(ActiveFilter::Category{});
    EXPECT_EQ(filter.currentCategory(), std::nullopt);
    EXPECT_EQ(filter.currentMoods(), std::set<std::string>{"Dark"});
    filter.remove(ActiveFilter::Mood{"Dark"});
    EXPECT_FALSE(filter.isActive());
    EXPECT_EQ(filter, DescriptorFilter());  // the mask emptied too

    DescriptorFilter busy;
    busy.setKind(Kind::loop);
    busy.setBPM(90, 120);
    busy.setTonic("A");
    busy.setLength(1, 4);
    busy.setMoods({"Dark"});
    // Switches the kind to field recordings and drops tempo and key, while length and moods carry
    // over.
    const auto scope = busy.fieldRecordingScope();
    EXPECT_EQ(scope.currentKind(), Kind::fieldRecording);
    EXPECT_EQ(scope.currentBPMMin(), std::nullopt);
    EXPECT_EQ(scope.currentBPMMax(), std::nullopt);
    EXPECT_EQ(scope.currentTonic(), std::nullopt);
    EXPECT_EQ(scope.currentLengthMin(), 1);
    EXPECT_EQ(scope.currentLengthMax(), 4);
    EXPECT_EQ(scope.currentMoods(), std::set<std::string>{"Dark"});
    // One tempo or length subject clears both ends of its range. If either end stayed behind, the
    // final comparison with a default filter would fail.
    for (const ActiveFilter::Subject& subject : {ActiveFilter::Subject{ActiveFilter::Kind{}}, {ActiveFilter::Tempo{}},
                                                {ActiveFilter::Length{}}, {ActiveFilter::Key{}},
                                                {ActiveFilter::Mood{"Dark"}}}) {
        busy.remove(subject);
    }
    EXPECT_EQ(busy, DescriptorFilter());
}

TEST(DescriptorFilter, KeepsASound) {
    auto hiddenLoop = browsingRecord(1);
    hiddenLoop.isLoop = true;
    // The only loop in the table is hidden. Hidden records do not count as kept sounds, so the
    // loop filter keeps none.
    hiddenLoop.hidden = true;
    const SampleTable table({hiddenLoop, browsingRecord(2)});
    DescriptorFilter loops;
    loops.setKind(Kind::loop);
    EXPECT_FALSE(loops.keepsASound(table));
    // A filter without criteria answers yes even for an empty table.
    EXPECT_TRUE(DescriptorFilter().keepsASound(SampleTable()));
    DescriptorFilter any;
    // The second record lasts 1 second and is visible, so it alone satisfies this range.
    any.setLength(0.5, 2);
    EXPECT_TRUE(any.keepsASound(table));
}
