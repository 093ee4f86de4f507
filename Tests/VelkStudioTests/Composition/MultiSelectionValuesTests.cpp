// What the inspector of several samples shows and what its controls change:
// shared values, the sound edit rows, tempo, moods, places and tag chips.

#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "VelkCore/Model/Records/FieldRecording.hpp"
#include "VelkStudio/Composition/Library/MultiEditValues.hpp"
#include "VelkStudio/Composition/Library/MultiSelectionValues.hpp"

namespace velk {
namespace {

// A plain sample of 2 seconds that tests change from. The extension is stored as given, in upper
// or lower case, because some tests depend on that difference. Designated initializers must follow
// the order in which SampleRecord declares its fields.
SampleRecord selectedSample(std::int64_t id, const std::string& ext = "wav") {
    return SampleRecord{.id = id, .rootID = 1, .rootPath = "/lib", .relPath = "x." + ext, .name = "x", .ext = ext,
                        .duration = 2, .sampleRate = 48000, .channels = 2, .size = 100, .mtime = 0,
                        .status = SampleStatus::ok, .useCount = 0, .cueCount = 0};
}

// A loop with an automatic tempo and, if given, one set by hand. No value for both stands for a
// loop whose tempo is not known.
SampleRecord loop(std::int64_t id, std::optional<double> bpm, std::optional<double> manual = std::nullopt) {
    SampleRecord record = selectedSample(id);
    record.isLoop = true;
    record.bpm = bpm;
    record.bpmManual = manual;
    return record;
}

// Collects addresses, not copies: the vector passed in must outlive the result and must not grow
// or shrink meanwhile. A temporary vector would do only within the same expression.
MultiSelection::Records pointers(const std::vector<SampleRecord>& records) {
    MultiSelection::Records out;
    for (const SampleRecord& record : records) out.push_back(&record);
    return out;
}

// ---- Sound edits ---------------------------------------------------------------

SampleEdit edit(const std::function<void(SampleEdit&)>& set) {
    // Starts from an edit that changes nothing, so the result differs from neutral only in what
    // the function sets.
    SampleEdit e;
    set(e);
    return e;
}

// Numbers the edits from 1 and adds them directly. This goes past Values::make, so no sample is
// left out for its length and no trim is clamped.
MultiEdit::Values editsOf(const std::vector<SampleEdit>& edits) {
    MultiEdit::Values values;
    for (std::size_t i = 0; i < edits.size(); ++i) values.add(static_cast<std::int64_t>(i + 1), edits[i]);
    return values;
}

TEST(MultiEditValues, OnlySamplesWithLengthTakePartAndTrimsAreClampedToTheFile) {
    std::vector<SampleRecord> samples{selectedSample(1), selectedSample(2), selectedSample(3)};
    // No length: sample 2 drops out, which leaves the ids 1 and 3 below.
    samples[1].duration = 0;
    const SampleEdit louder = edit([](SampleEdit& e) { e.gainDB = 6; });
    // Keyed by sample id. The files last 2 seconds, so 0.5 to 1 lies within the first one, while 5
    // to 6 lies wholly outside the third. Sample 3 still takes part, but with a neutral edit.
    const std::map<std::int64_t, SampleTrim> trims{{1, SampleTrim(0.5, 1, 0, louder)},
                                                   {3, SampleTrim(5, 6, 0, louder)}};  // beyond the file: none
    const auto values = MultiEdit::Values::make(samples, trims);
    EXPECT_EQ(values.ids, (std::vector<std::int64_t>{1, 3}));
    EXPECT_TRUE(values.hasEdits);
    EXPECT_TRUE(values.volume.isMixed());  // 6 dB and, from the trim beyond the file, none
    // Neither edit touches the speed, so both samples share 0 even though their volumes differ.
    EXPECT_EQ(values.speed, Shared<double>::same(0));

    // With no sample left to take part the controls are disabled, and each value checked counts as
    // mixed because there is none to share.
    std::vector<SampleRecord> silent{selectedSample(4)};
    silent[0].duration = 0;
    const auto none = MultiEdit::Values::make(silent, trims);
    EXPECT_TRUE(none.disabled());
    EXPECT_TRUE(none.speed.isMixed());
    EXPECT_TRUE(none.lowPass.isMixed());
}

TEST(MultiEditValues, SharedValuesAndTheRowsTheyShow) {
    using MultiEdit::Setting;
    const auto speeds = editsOf({edit([](SampleEdit& e) { e.speedSemitones = 2; }),
                                 edit([](SampleEdit& e) { e.speedSemitones = -3; })});
    struct Case {
        const char* name;
        MultiEdit::Values values;
        Setting setting;
        // The value under the pointer during a drag. If set, it takes the place of the shared
        // value or of "Mixed", in the text as well as in the position.
        std::optional<double> pending;
        // Title, lowest and highest position, current position, text.
        MultiEdit::Row row;
    };
    const auto noFilters = editsOf({SampleEdit{}, SampleEdit{}});
    // Takes the frequency by value; the inner function runs within edit, before the outer one
    // returns.
    const auto lowPass = [](double hz) { return edit([hz](SampleEdit& e) { e.lowPassHz = hz; }); };
    // Mixed values rest at the neutral position: 0 for speed and volume, but 1 for the low-pass,
    // whose off end is on the right. Filter rows hold a position from 0 to 1 and not a frequency:
    // 2000 Hz is log(2000 / 20) / log(20000 / 20), about 0.667. A drag to 0.04 semitones reads
    // "off" while the row keeps 0.04, so the slider does not jump. In "gains differ" the first
    // edit has only a low-pass, so its gain of 0 meets -3.5.
    const std::vector<Case> cases{
        {"speeds differ", speeds, Setting::speed, std::nullopt, {"Speed", -24, 24, 0, "Mixed"}},
        {"dragged past mixed", speeds, Setting::speed, 1.5, {"Speed", -24, 24, 1.5, "+1.5 st"}},
        {"dragged near zero", speeds, Setting::speed, 0.04, {"Speed", -24, 24, 0.04, "off"}},
        {"gains differ", editsOf({lowPass(500), edit([](SampleEdit& e) { e.gainDB = -3.5; })}), Setting::volume,
         std::nullopt, {"Volume", -24, 12, 0, "Mixed"}},
        {"shared negative gain", editsOf({edit([](SampleEdit& e) { e.gainDB = -3.5; })}), Setting::volume,
         std::nullopt, {"Volume", -24, 12, -3.5, "-3.5 dB"}},
        {"no low-pass is shared", noFilters, Setting::lowPass, std::nullopt, {"Low-pass", 0, 1, 1, "off"}},
        {"no high-pass is shared", noFilters, Setting::highPass, std::nullopt, {"High-pass", 0, 1, 0, "off"}},
        {"low-pass mixed", editsOf({lowPass(2000), SampleEdit{}}), Setting::lowPass, std::nullopt,
         {"Low-pass", 0, 1, 1, "Mixed"}},
        {"low-pass shared", editsOf({lowPass(2000), lowPass(2000)}), Setting::lowPass, std::nullopt,
         {"Low-pass", 0, 1, std::log(100.0) / std::log(1000.0), "2 kHz"}},
        {"low-pass dragged into the off zone", noFilters, Setting::lowPass, 0.99, {"Low-pass", 0, 1, 0.99, "off"}},
        {"low-pass just below the off zone", noFilters, Setting::lowPass, 0.9899, {"Low-pass", 0, 1, 0.9899, "18.7 kHz"}},
        {"high-pass dragged to its off zone", noFilters, Setting::highPass, 0.01, {"High-pass", 0, 1, 0.01, "off"}},
        {"high-pass at 440", noFilters, Setting::highPass, std::log(22.0) / std::log(1000.0),
         {"High-pass", 0, 1, std::log(22.0) / std::log(1000.0), "440 Hz"}},
    };
    for (const Case& c : cases) EXPECT_EQ(MultiEdit::row(c.values, c.setting, c.pending), c.row) << c.name;
}

TEST(MultiEditValues, FilterPositionsMapLogarithmicallyWithOffAtTheOuterEnds) {
    using MultiEdit::Setting;
    // The scale is 20 Hz times 1000 to the power of the position, so it runs from 20 Hz to 20 kHz.
    // The left end is a real frequency for the low-pass; its off zone is at the right.
    EXPECT_EQ(MultiEdit::frequency(Setting::lowPass, 0), 20.0);
    EXPECT_EQ(MultiEdit::frequency(Setting::lowPass, 0.99), std::nullopt);
    // Just outside the off zone: 20 * 1000^0.9899 is about 18652 Hz, within the 50 Hz allowed. The
    // limit of 0.99 itself already means off.
    EXPECT_NEAR(*MultiEdit::frequency(Setting::lowPass, 0.9899), 18700, 50);
    EXPECT_EQ(MultiEdit::frequency(Setting::highPass, 0.01), std::nullopt);
    // The mirror case for the high-pass, off up to and including 0.01: 20 * 1000^0.0101 is about
    // 21.45 Hz.
    EXPECT_NEAR(*MultiEdit::frequency(Setting::highPass, 0.0101), 21.45, 0.01);
    EXPECT_EQ(MultiEdit::position(Setting::highPass, 5.0), 0.0);  // below 20 Hz sits at the left end
    EXPECT_EQ(MultiEdit::position(Setting::lowPass, std::nullopt), 1.0);
    // The middle of a logarithmic scale is the geometric mean: 20 * sqrt(1000) is about 632.46 Hz.
    EXPECT_NEAR(MultiEdit::position(Setting::lowPass, 632.46), 0.5, 1e-4);
}

TEST(MultiEditValues, ChangesSetOneFieldAndKeepTheRest) {
    using MultiEdit::Setting;
    // Sets several fields away from neutral, so a change that touched one of the others by mistake
    // would show up in the comparison.
    const SampleEdit start = edit([](SampleEdit& e) {
        e.reverse = true;
        e.gainDB = -6;
        e.speedSemitones = 2;
        e.lowPassHz = 5000;
        e.highPassHz = 100;
        e.noiseReduction = 0.5;
    });
    struct Case {
        Setting setting;
        double value;
        std::function<void(SampleEdit&)> expected;
    };
    // Filter values are slider positions, so the outer end clears the field: 1.0 removes the
    // low-pass and 0.0 the high-pass. For the low-pass, 0.0 is the lowest frequency, 20 Hz.
    const std::vector<Case> cases{
        {Setting::speed, 1.5, [](SampleEdit& e) { e.speedSemitones = 1.5; }},
        {Setting::volume, 3, [](SampleEdit& e) { e.gainDB = 3; }},
        {Setting::lowPass, 1.0, [](SampleEdit& e) { e.lowPassHz = std::nullopt; }},
        {Setting::highPass, 0.0, [](SampleEdit& e) { e.highPassHz = std::nullopt; }},
        {Setting::lowPass, 0.0, [](SampleEdit& e) { e.lowPassHz = 20.0; }},
    };
    for (const Case& c : cases) {
        SampleEdit changed = start, expected = start;
        // change only returns a function; the edit is altered when that function is called. The
        // expected edit is altered by hand from the same start, and the two are compared as a
        // whole.
        MultiEdit::change(c.setting, c.value)(changed);
        c.expected(expected);
        EXPECT_EQ(changed, expected) << static_cast<int>(c.setting) << " " << c.value;
    }

    // The argument is the state the control shows, not the one wanted. Only "on" turns reverse
    // off; "off" and "mixed" both turn it on for each sample.
    for (const auto& [shown, reversed] : std::vector<std::pair<MixedState, bool>>{
             {MixedState::on, false}, {MixedState::off, true}, {MixedState::mixed, true}}) {
        SampleEdit e = start;
        MultiEdit::reverseChange(shown)(e);
        EXPECT_EQ(e.reverse, reversed);
        EXPECT_EQ(e.gainDB, -6);
    }
    SampleEdit reset = start;
    // Must clear each field set in start, noise reduction included, or the edit would not count as
    // neutral.
    MultiEdit::resetChange()(reset);
    EXPECT_TRUE(reset.isNeutral());
}

TEST(MultiEditValues, ReverseAndResetFollowTheEdits) {
    const SampleEdit reversed = edit([](SampleEdit& e) { e.reverse = true; });
    const SampleEdit cleaned = edit([](SampleEdit& e) { e.noiseReduction = 0.5; });
    // Reverse has three states: mixed as soon as the samples disagree, else on or off for all of
    // them.
    EXPECT_EQ(editsOf({reversed, SampleEdit{}}).reverse, MixedState::mixed);
    EXPECT_EQ(editsOf({reversed, reversed}).reverse, MixedState::on);
    EXPECT_EQ(editsOf({SampleEdit{}, SampleEdit{}}).reverse, MixedState::off);
    EXPECT_FALSE(editsOf({SampleEdit{}, SampleEdit{}}).hasEdits);
    EXPECT_TRUE(editsOf({SampleEdit{}, cleaned}).hasEdits);  // noise reduction alone shows "Reset"
}

// ---- Inspector values -----------------------------------------------------------

TEST(MultiSelectionValues, HeaderTexts) {
    EXPECT_EQ(MultiSelection::countLine(3), "3 samples selected");
    EXPECT_EQ(MultiSelection::countLine(1), "1 sample selected");
    // 125 seconds are 2 minutes and 5 seconds; the seconds are padded to two digits.
    EXPECT_EQ(MultiSelection::lengthLine(125), "2:05 in total");
    // True offers the removal, so title, symbol and help change together.
    EXPECT_EQ(MultiSelection::favoriteButton(true),
              (MultiSelection::FavoriteButton{"Remove from Favorites", "star.fill", "Remove from favorites (F)", true}));
    EXPECT_EQ(MultiSelection::favoriteButton(false).help, "Add to favorites (F)");
}

TEST(MultiSelectionValues, GridRowsShareTypeKeyAndFormat) {
    // The same format in two spellings: it must count as shared and is shown in capitals.
    std::vector<SampleRecord> samples{selectedSample(1, "wav"), selectedSample(2, "WAV")};
    EXPECT_EQ(MultiSelection::sharedFormat(MultiSelection::Gathered(samples)), "WAV");
    // A value that all samples lack is shared as well and shows as a dash. "Mixed" is kept for
    // samples that differ, as when only one of them has a key.
    EXPECT_EQ(MultiSelection::gridText(MultiSelection::sharedKey(MultiSelection::Gathered(samples))), "\u2013");
    EXPECT_EQ(MultiSelection::gridText(MultiSelection::sharedType(MultiSelection::Gathered(samples))), "\u2013");
    samples[0].keyName = "C minor";
    EXPECT_EQ(MultiSelection::gridText(MultiSelection::sharedKey(MultiSelection::Gathered(samples))), "Mixed");
    samples[1].keyName = "C minor";
    EXPECT_EQ(MultiSelection::gridText(MultiSelection::sharedKey(MultiSelection::Gathered(samples))), "C minor");
    samples[0].isLoop = true;
    samples[1].isLoop = false;
    // Types that differ give no value at all, which gridText would turn into "Mixed".
    EXPECT_EQ(MultiSelection::sharedType(MultiSelection::Gathered(samples)), std::nullopt);
    // An empty selection has nothing to share, so it gives no value either.
    EXPECT_EQ(MultiSelection::sharedFormat(MultiSelection::Gathered(std::vector<SampleRecord>{})), std::nullopt);
}

TEST(MultiSelectionValues, CategoryTitleAndMenu) {
    std::vector<SampleRecord> samples{selectedSample(1), selectedSample(2)};
    EXPECT_EQ(MultiSelection::categoryTitle(MultiSelection::Gathered(samples)), "None");
    samples[0].category = "Drums";
    EXPECT_EQ(MultiSelection::categoryTitle(MultiSelection::Gathered(samples)), "Mixed");
    // The first sample has its category automatically and the second by hand. They count as equal,
    // since the category in effect is compared and not where it came from.
    samples[1].categoryManual = "Drums";
    EXPECT_EQ(MultiSelection::categoryTitle(MultiSelection::Gathered(samples)), "Drums");
    EXPECT_EQ(MultiSelection::categoryTitle(MultiSelection::Gathered(std::vector<SampleRecord>{})), "Mixed");

    const auto plain = MultiSelection::categoryEntries(false);
    const auto manual = MultiSelection::categoryEntries(true);
    ASSERT_EQ(manual.size(), plain.size() + 1);
    // This entry carries no category, which tells it from the ones that set one, and it comes
    // last, behind a divider.
    EXPECT_EQ(manual.back(), (MultiSelection::CategoryEntry{"Use automatic", std::nullopt, false}));
    EXPECT_TRUE(manual[manual.size() - 2].dividerAfter);
    // Looks for the first entry with a divider, which has to be the category for field recordings.
    const auto field = std::find_if(plain.begin(), plain.end(), [](const auto& e) { return e.dividerAfter; });
    // Stops the test before the end iterator would be dereferenced.
    ASSERT_NE(field, plain.end());
    EXPECT_EQ(field->category, std::string(FieldRecording::categoryName));
}

TEST(MultiSelectionValues, MoodMarksAndTheChangeAMoodEntryMakes) {
    std::vector<SampleRecord> samples{selectedSample(1), selectedSample(2)};
    samples[0].setMoods({"Dreamy"});
    EXPECT_EQ(MultiSelection::moodSummary(MultiSelection::Gathered(samples)), "Mixed");
    // Reflects the samples as they are now. After the moods change below, the summary is built
    // again; the old one would still tell of a single dreamy sample.
    SelectionSummary summary(samples);
    const auto entries = MultiSelection::moodEntries(summary);
    // Dereferences the result of the search at once, so the mood asked for must be in the list.
    const auto mark = [&](const std::vector<MultiSelection::MoodEntry>& list, const std::string& mood) {
        return std::find_if(list.begin(), list.end(), [&](const auto& e) { return e.mood == mood; })->mark;
    };
    EXPECT_EQ(mark(entries, "Dreamy"), MultiSelection::MoodMark::minus);
    EXPECT_EQ(mark(entries, "Dark"), MultiSelection::MoodMark::none);

    // Only one of the two samples has the mood, so choosing it adds it to the rest. The transform
    // runs on the moods of one sample and leaves a list that already has the mood as it is,
    // without a duplicate.
    const auto add = MultiSelection::moodChange(summary, "Dreamy");
    EXPECT_EQ(add.name, "Add Mood Dreamy");
    EXPECT_EQ(add.transform({"Dark"}), (std::vector<std::string>{"Dark", "Dreamy"}));
    EXPECT_EQ(add.transform({"Dreamy"}), (std::vector<std::string>{"Dreamy"}));

    samples[1].setMoods({"Dreamy"});
    summary = SelectionSummary(samples);
    EXPECT_EQ(MultiSelection::moodSummary(MultiSelection::Gathered(samples)), "Dreamy");
    EXPECT_EQ(mark(MultiSelection::moodEntries(summary), "Dreamy"), MultiSelection::MoodMark::checkmark);
    // Now both have it, so the same call gives the opposite change. The other moods of a sample
    // stay.
    const auto remove = MultiSelection::moodChange(summary, "Dreamy");
    EXPECT_EQ(remove.name, "Remove Mood Dreamy");
    EXPECT_EQ(remove.transform({"Dreamy", "Dark"}), (std::vector<std::string>{"Dark"}));

    samples[0].setMoods({});
    samples[1].setMoods({});
    EXPECT_EQ(MultiSelection::moodSummary(MultiSelection::Gathered(samples)), "None");
    // No value is not the same as an empty list, so going back to automatic moods can be told from
    // setting none.
    EXPECT_EQ(MultiSelection::automaticMoods().transform({"Dreamy"}), std::nullopt);
}

TEST(MultiSelectionValues, TempoFieldShowsOnlyACommonTempo) {
    struct Case {
        const char* name;
        std::vector<SampleRecord> loops;
        std::string text;
    };
    // An empty text stands for no common tempo, whether the loops differ, one has none, or there
    // are no loops. A tempo set by hand wins over the automatic one: 90 with 100 by hand equals a
    // plain 100. Whole numbers are shown without decimals.
    const std::vector<Case> cases{
        {"same", {loop(1, 120), loop(2, 120)}, "120"},
        {"differ", {loop(1, 120), loop(2, 121.5)}, ""},
        {"a half", {loop(1, 99.5), loop(2, 99.5)}, "99.5"},
        {"whole", {loop(1, 100.0)}, "100"},
        {"manual wins", {loop(1, 90, 100), loop(2, 100)}, "100"},
        {"one without", {loop(1, std::nullopt), loop(2, 120)}, ""},
        {"none", {}, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(MultiSelection::tempoText(pointers(c.loops)), c.text) << c.name;

    // Three samples of which two are loops; the plain one must not appear among the loops found.
    const std::vector<SampleRecord> samples{loop(1, 120), selectedSample(2), loop(3, std::nullopt)};
    const auto found = MultiSelection::Gathered(samples).loops;
    ASSERT_EQ(found.size(), 2u);
    // The number of loops comes first, then the tempo of each in turn, with -1 for one that has
    // none: 2, 120, -1.
    EXPECT_EQ(MultiSelection::tempoKey(found), (std::vector<double>{2, 120, -1}));
    EXPECT_EQ(MultiSelection::loopNote(2, 3), "Applies to the 2 loops only");
    EXPECT_EQ(MultiSelection::loopNote(1, 3), "Applies to the 1 loop only");
    // With nothing but loops selected there is nothing to point out, so no note.
    EXPECT_EQ(MultiSelection::loopNote(3, 3), std::nullopt);
    EXPECT_FALSE(MultiSelection::hasManualTempo(found));
    // Kept in a variable because pointers takes the addresses of its elements.
    const std::vector<SampleRecord> manual{loop(1, 90, 100)};
    EXPECT_TRUE(MultiSelection::hasManualTempo(pointers(manual)));
}

TEST(MultiSelectionValues, CommonPlaceOfTheFieldRecordings) {
    const auto here = GeoPoint::make(1.5, 2);
    const auto there = GeoPoint::make(-3, 4);
    // Where the map picker opens when the recordings have no place in common.
    const auto library = GeoPoint::make(10, 20);
    struct Case {
        std::vector<std::optional<GeoPoint>> places;
        std::string title;
        bool reset;
        std::optional<GeoPoint> start;
    };
    // A recording without a place beside one that has it counts as mixed, and the reset is still
    // offered because there is a place to clear. With no places at all there is no reset. A shared
    // place is shown with four decimals and is where the picker starts.
    const std::vector<Case> cases{
        {{here, there}, "Mixed", true, library},
        {{here, std::nullopt}, "Mixed", true, library},
        {{std::nullopt, std::nullopt}, "Choose on Map\u2026", false, library},
        {{here, here}, "1.5000, 2.0000", true, here},
    };
    for (const Case& c : cases) {
        const auto place = MultiSelection::commonPlace(c.places);
        EXPECT_EQ(MultiSelection::placeTitle(place), c.title);
        EXPECT_EQ(MultiSelection::showsPlaceReset(place), c.reset) << c.title;
        EXPECT_EQ(MultiSelection::pickerStart(place, library), c.start) << c.title;
    }
    EXPECT_EQ(MultiSelection::fieldRecordingNote(2, 3), "Applies to the 2 field recordings only");
    EXPECT_EQ(MultiSelection::fieldRecordingNote(2, 2), std::nullopt);

    std::vector<SampleRecord> samples{selectedSample(1), selectedSample(2)};
    // Exactly the minimum length already counts as a field recording; the other sample, with its 2
    // seconds, does not.
    samples[0].duration = FieldRecording::minimumSeconds;
    EXPECT_EQ(MultiSelection::Gathered(samples).recordings.size(), 1u);
}

TEST(MultiSelectionValues, ChipsAndWritableFiles) {
    // A tag on only some of the samples tells its count and has the lower second value; 0.6 is not
    // the share, as 2 of 5 would be 0.4. On all 5 the count is left out and the value is 1.0.
    EXPECT_EQ(MultiSelection::chip({"drums", 2}, 5), (MultiSelection::Chip{"drums (2)", 0.6, "Remove drums"}));
    EXPECT_EQ(MultiSelection::chip({"drums", 5}, 5), (MultiSelection::Chip{"drums", 1.0, "Remove drums"}));

    // Samples 1 and 3 pass, as the extension is matched in either case and "WAVE" counts too.
    // Sample 2 fails by its format, and sample 4 is a wav that the function passed in rules out.
    const std::vector<SampleRecord> samples{selectedSample(1, "wav"), selectedSample(2, "aiff"), selectedSample(3, "WAVE"), selectedSample(4, "wav")};
    EXPECT_EQ(MultiSelection::writableSamples(samples, [](std::int64_t id) { return id == 4; }),
              (std::vector<std::int64_t>{1, 3}));
    // Here the function rules out nothing, so the format alone leaves the list empty.
    EXPECT_TRUE(MultiSelection::writableSamples({selectedSample(5, "aif")}, [](std::int64_t) { return false; }).empty());
}

}  // namespace
}  // namespace velk
