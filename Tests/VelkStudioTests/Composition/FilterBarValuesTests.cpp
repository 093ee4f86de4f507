// The filter bar's decisions without a display: each control as an edit of
// the browse filter stored through the library state, the titles, menus and
// rows by state, the number fields, the layout, shuffling, the record
// control and the example strip.

#include <gtest/gtest.h>

#include <unicode/locid.h>
#include <unicode/uloc.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "VelkCore/Features/Library/List/Filtering/ExampleQuery.hpp"
#include "VelkCore/State/Library/LibraryState.hpp"
#include "VelkStudio/Composition/Library/FilterBarValues.hpp"
#include "VelkStudio/Composition/Window/MenuValues.hpp"

namespace velk {
namespace {

using Kind = DescriptorFilter::Kind;
using std::nullopt;

// A library state that counts the rebuilds its edits ask for.
struct CountingState {
    // Starts with a default filter, whose kind is "All" and which has neither bounds nor key,
    // category or moods.
    LibraryState state;
    int rebuilds = 0;
    CountingState() {
        // The callback holds the address of this object, so a CountingState must be used where it
        // was built. A copy's edits could count into the original.
        state.onInputsChanged([this] { ++rebuilds; });
    }
    // Passes on the answer of apply: true when the edit changed the stored filter, false when it
    // left it as it was. The tests read it next to rebuilds, which must not grow on false.
    bool edit(const FilterEdits::Edit& change) { return FilterEdits::apply(state, change); }
    const DescriptorFilter& filter() const { return state.descriptorFilterValue(); }
};

// Keeps the order of filterChips, so a comparison with this list checks the order of the chips as
// well as their wording.
std::vector<std::string> chipTitles(const DescriptorFilter& filter) {
    std::vector<std::string> titles;
    for (const auto& chip : filterChips(filter).chips) titles.push_back(chip.title);
    return titles;
}

// The ICU default locale for one test.
class ScopedICULocale {
public:
    // The old name is copied into a string before the body replaces the default. The name belongs
    // to the locale object that getDefault refers to and may not outlive the change.
    explicit ScopedICULocale(const char* name) : previous_(icu::Locale::getDefault().getName()) {
        // ICU functions return without doing anything when the status they are given already holds
        // an error, so it has to start at U_ZERO_ERROR.
        UErrorCode status = U_ZERO_ERROR;
        uloc_setDefault(name, &status);
    }
    // The default locale belongs to the whole process. Restoring it here also covers a test that
    // leaves early through an ASSERT, so later tests still read numbers in their usual format.
    ~ScopedICULocale() {
        UErrorCode status = U_ZERO_ERROR;
        uloc_setDefault(previous_.c_str(), &status);
    }

private:
    std::string previous_;
};

// An edit that yields the filter already stored must not ask for a rebuild, so the test counts
// rebuilds beside checking values.
TEST(FilterEditsTest, KindAndKeyEditsStoreOnlyRealChanges) {
    CountingState s;
    // Every pass but the one for the starting kind stores something new, which is why the count
    // below is one less than the number of kinds.
    for (const Kind kind : DescriptorFilter::allKinds) {
        s.edit([&](DescriptorFilter f) { return FilterEdits::chooseKind(std::move(f), kind); });
        EXPECT_EQ(s.filter().currentKind(), kind);
    }
    EXPECT_EQ(s.rebuilds, 4);  // "All" was already chosen
    s.edit([](DescriptorFilter f) { return FilterEdits::chooseKind(std::move(f), Kind::any); });
    EXPECT_TRUE(chipTitles(s.filter()).empty());  // choosing "All" takes the kind chip away

    // Counting from here keeps the key checks independent of how many kind edits ran above.
    const int before = s.rebuilds;
    for (const auto& tonic : DescriptorFilter::tonics()) {
        // Each tonic differs from the one before it, so all twelve passes are real changes.
        EXPECT_TRUE(s.edit([&](DescriptorFilter f) { return FilterEdits::chooseKey(std::move(f), tonic); }));
        EXPECT_EQ(FilterBarTexts::keyTitle(s.filter()), "Key: " + tonic);
    }
    // "B" is the last tonic of the loop above and therefore still set.
    EXPECT_FALSE(s.edit([](DescriptorFilter f) { return FilterEdits::chooseKey(std::move(f), "B"); }));
    EXPECT_EQ(s.rebuilds, before + 12);  // the key already set rebuilt nothing
    EXPECT_TRUE(s.edit([](DescriptorFilter f) { return FilterEdits::anyKey(std::move(f)); }));
    EXPECT_EQ(s.filter().currentTonic(), nullopt);
    EXPECT_EQ(FilterBarTexts::keyTitle(s.filter()), "Any key");
}

// Removing a chip is tested against a filter with every part set, so that an edit which touches a
// neighboring part shows up as a second missing title.
TEST(FilterEditsTest, AChipTakesAwayOnlyItsPartAndClearAllEverything) {
    DescriptorFilter full;
    full.setKind(Kind::loop);
    full.setBPM(90, 120);
    full.setLength(1, 4);
    full.setTonic("A");
    full.setCategory("Kick");
    // The moods come back as Epic, Dark, Happy in the chips: neither the order written here nor
    // the alphabetical order of a set.
    full.setMoods({"Happy", "Dark", "Epic"});
    // Stops the test on a mismatch, because every expected list below is this one with a single
    // title taken out.
    ASSERT_EQ(chipTitles(full),
              (std::vector<std::string>{"Loops", "90\u2013120 BPM", "1\u20134 s", "Key: A", "Kick", "Epic", "Dark",
                                        "Happy"}));

    struct Case {
        // The chip's identity and not its title: a mood also carries its name, since several mood
        // chips can stand side by side.
        ActiveFilter::Subject subject;
        std::vector<std::string> left;
    };
    const std::vector<Case> cases{
            {ActiveFilter::Kind{}, {"90\u2013120 BPM", "1\u20134 s", "Key: A", "Kick", "Epic", "Dark", "Happy"}},
            {ActiveFilter::Tempo{}, {"Loops", "1\u20134 s", "Key: A", "Kick", "Epic", "Dark", "Happy"}},
            {ActiveFilter::Length{}, {"Loops", "90\u2013120 BPM", "Key: A", "Kick", "Epic", "Dark", "Happy"}},
            {ActiveFilter::Key{}, {"Loops", "90\u2013120 BPM", "1\u20134 s", "Kick", "Epic", "Dark", "Happy"}},
            {ActiveFilter::Category{}, {"Loops", "90\u2013120 BPM", "1\u20134 s", "Key: A", "Epic", "Dark", "Happy"}},
            {ActiveFilter::Mood{"Dark"}, {"Loops", "90\u2013120 BPM", "1\u20134 s", "Key: A", "Kick", "Epic", "Happy"}},
    };
    for (const auto& c : cases) {
        // The result is a new filter and full keeps its eight chips, so the cases don't depend on
        // their order.
        const DescriptorFilter left = FilterEdits::removeChip(full, c.subject);
        EXPECT_EQ(chipTitles(left), c.left);
    }
    // The mood mask follows: the filter equals one built with the two moods left.
    DescriptorFilter twoMoods = full;
    // Equality of whole filters reaches further than titles: a removal that dropped the name but
    // left derived data behind would pass the title check and fail here.
    twoMoods.setMoods({"Happy", "Epic"});
    EXPECT_EQ(FilterEdits::removeChip(full, ActiveFilter::Mood{"Dark"}), twoMoods);

    CountingState s;
    s.state.setDescriptorFilter(full);
    // clearAll fits the Edit signature and is passed as it is. Comparing with a default filter
    // proves that nothing is left over, even in a part that has no chip.
    s.edit(FilterEdits::clearAll);
    EXPECT_EQ(s.filter(), DescriptorFilter());
}

// The bounds are stored unrounded and unsorted; only the title shortens them. 120.7 is stored in
// full but titled 120, and a minimum of 150 with a maximum of 100 stays that way round.
TEST(FilterEditsTest, TempoBoundsAreStoredAsEnteredAndTitledByTheChipRule) {
    struct Step {
        FilterEdits::Edit edit;
        // The bounds expected in the state after the step, including one that an earlier step set
        // and this one must leave alone.
        std::optional<double> min, max;
        std::string title;  // the button's and, but for "Tempo", the chip's
    };
    // The steps share one state and must run in this order. For example, the maximum of 100 set in
    // the sixth step is still expected in the three after it.
    const std::vector<Step> steps{
            {[](DescriptorFilter f) { return FilterEdits::tempoMin(f, TempoField::committed("120", nullopt)); }, 120,
             nullopt, "\u2265 120 BPM"},
            {[](DescriptorFilter f) { return FilterEdits::tempoMin(f, TempoField::committed("120.7", 120)); }, 120.7,
             nullopt, "\u2265 120 BPM"},
            {[](DescriptorFilter f) { return FilterEdits::tempoRange(f, 90, 110); }, 90, 110, "90\u2013110 BPM"},
            {[](DescriptorFilter f) { return FilterEdits::anyTempo(f); }, nullopt, nullopt, "Tempo"},
            {[](DescriptorFilter f) { return FilterEdits::tempoMin(f, TempoField::committed("150", nullopt)); }, 150,
             nullopt, "\u2265 150 BPM"},
            {[](DescriptorFilter f) { return FilterEdits::tempoMax(f, TempoField::committed("100", nullopt)); }, 150,
             100, "150\u2013100 BPM"},
            {[](DescriptorFilter f) { return FilterEdits::tempoMin(f, TempoField::committed("fast", 150)); }, 150, 100,
             "150\u2013100 BPM"},
            {[](DescriptorFilter f) { return FilterEdits::tempoMin(f, TempoField::committed(" ", 150)); }, nullopt,
             100, "\u2264 100 BPM"},
            {[](DescriptorFilter f) {
                 // Twenty digits are still a finite number and are stored as the nearest double.
                 // The title alone stops at 1,000,000.
                 return FilterEdits::tempoMin(f, TempoField::committed("12345678901234567890", nullopt));
             },
             12345678901234567890.0, 100, "1,000,000\u2013100 BPM"},
    };
    CountingState s;
    for (const auto& step : steps) {
        s.edit(step.edit);
        EXPECT_EQ(s.filter().currentBPMMin(), step.min) << step.title;
        EXPECT_EQ(s.filter().currentBPMMax(), step.max) << step.title;
        EXPECT_EQ(FilterBarTexts::tempoTitle(s.filter()), step.title);
        const auto chips = chipTitles(s.filter());
        // With no bound set the button falls back to its plain name, and there is no chip to
        // compare it with.
        if (step.title == "Tempo") {
            EXPECT_TRUE(chips.empty());
        } else {
            EXPECT_EQ(chips, std::vector<std::string>{step.title});
        }
    }
    // Nine steps give eight rebuilds. "fast" returns the current 150, which is already stored,
    // whereas going from 120 to 120.7 counts although the title stays the same.
    EXPECT_EQ(s.rebuilds, 8);  // the unreadable entry changed nothing
}

// The second argument of committed is the value the field had before. An unreadable entry returns
// it, while an empty one returns no value and so removes the bound.
TEST(FilterEditsTest, TempoFieldsReadOnlyAWholeFiniteLocaleNumber) {
    // An expected 7 means the text was refused. "1,000" is read with its grouping comma, but "1,5"
    // is not a well-formed group and is refused; "1e400" is too large for a double. A negative
    // number such as -3 is accepted here, unlike in the seconds fields.
    const std::vector<std::pair<std::string, std::optional<double>>> cases{
            {"120", 120},    {" 98.5 ", 98.5}, {"1,000", 1000}, {"-3", -3},       {"", nullopt},
            {"120 bpm", 7},  {"1,5", 7},       {"1e400", 7},    {"0x10", 7},      {"NaN", 7},
            {"\u221e", 7},   {"12a", 7},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(TempoField::committed(text, 7), expected) << text;
    EXPECT_EQ(TempoField::text(nullopt), "");
    // The field shows the fraction that the button title leaves out, so the user sees what is
    // really stored.
    EXPECT_EQ(TempoField::text(120.7), "120.7");
    EXPECT_EQ(TempoField::text(1500), "1,500");
    EXPECT_EQ(tempoPresets[1].title(), "90\u2013110");
}

// Each length edit replaces one bound and must carry the other over. Entries below zero are raised
// to zero.
TEST(FilterEditsTest, LengthFieldsKeepTheOtherBoundAndNeverGoNegative) {
    CountingState s;
    s.edit([](DescriptorFilter f) { return FilterEdits::lengthMin(f, SecondsField::committed("2", nullopt)); });
    s.edit([](DescriptorFilter f) { return FilterEdits::lengthMax(f, SecondsField::committed("10.5", nullopt)); });
    EXPECT_EQ(chipTitles(s.filter()), std::vector<std::string>{"2\u201310.5 s"});
    // An empty minimum removes that bound only; the 10.5 entered as maximum has to survive, which
    // turns the chip into a one-sided one.
    s.edit([](DescriptorFilter f) { return FilterEdits::lengthMin(f, SecondsField::committed("", 2)); });
    EXPECT_EQ(s.filter().currentLengthMax(), 10.5);
    EXPECT_EQ(chipTitles(s.filter()), std::vector<std::string>{"\u2264 10.5 s"});

    struct Case {
        std::string text;
        // The value before the entry, and the value that committed must return for it.
        std::optional<double> current, stored;
        std::string shown;
    };
    // The comma is read by its place: "1,5" has a decimal comma and gives 1.5, "1,234" is a group
    // of thousands and gives 1234. "nan" gives 0, whereas "inf" keeps the current 4. 2.349 is
    // stored in full and only shown as 2.35.
    const std::vector<Case> cases{
            {"-3", 4, 0.0, "0"},          {"abc", 4, 4.0, "4"},       {"", 4, nullopt, ""},
            {"  2.349\n", nullopt, 2.349, "2.35"}, {"1,5", nullopt, 1.5, "1.5"}, {"1,234", nullopt, 1234.0, "1,234"},
            {"nan", 4, 0.0, "0"},         {"inf", 4, 4.0, "4"},       {"-0", nullopt, 0.0, "0"},
            {"1,234.5", nullopt, 1234.5, "1,234.5"},
    };
    for (const auto& c : cases) {
        const auto stored = SecondsField::committed(c.text, c.current);
        EXPECT_EQ(stored, c.stored) << c.text;
        // Needed beside the check of the number for "-0": negative zero equals 0.0, so only the
        // text can tell that no minus sign is shown.
        EXPECT_EQ(SecondsField::text(stored), c.shown) << c.text;
    }

    // A step up from an empty field counts from zero, but a step down leaves it empty instead of
    // creating a bound of zero. From 0.5 a step down would reach -0.5 and stops at 0.
    EXPECT_EQ(SecondsField::stepped(nullopt, 1), 1.0);
    EXPECT_EQ(SecondsField::stepped(nullopt, -1), nullopt);
    EXPECT_EQ(SecondsField::stepped(0.5, -1), 0.0);
    EXPECT_EQ(SecondsField::stepped(2.5, 1), 3.5);
}

TEST(FilterEditsTest, SecondsFollowTheUsersLocale) {
    // The object needs a name to live to the end of the test; an unnamed temporary would restore
    // the old locale before the first check.
    ScopedICULocale german("de_DE");
    EXPECT_EQ(SecondsField::text(2.5), "2,5");
    // Point and comma trade places against the English format, both when a value is shown and when
    // it is read back.
    EXPECT_EQ(SecondsField::text(1234.5), "1.234,5");
    EXPECT_EQ(SecondsField::committed("2,25", nullopt), 2.25);
    EXPECT_EQ(SecondsField::committed("1.234,5", nullopt), 1234.5);
    EXPECT_EQ(TempoField::committed("98,5", nullopt), 98.5);
}

// The mood is set first, then a category is chosen and removed again. The mood must come through
// both edits.
TEST(FilterMenusTest, CategoryAndMoodNeverClearEachOther) {
    CountingState s;
    s.edit([](DescriptorFilter f) { return FilterEdits::switchMood(f, "Dark", true); });
    s.edit([](DescriptorFilter f) { return FilterEdits::chooseCategory(f, "Kick"); });
    EXPECT_EQ(FilterBarTexts::categoryTitle(s.filter()), "Kick");
    EXPECT_EQ(s.filter().currentMoods(), (std::set<std::string>{"Dark"}));
    const int before = s.rebuilds;
    // Choosing the category that is already set is no way to switch it off: it stays and nothing
    // is rebuilt.
    EXPECT_FALSE(s.edit([](DescriptorFilter f) { return FilterEdits::chooseCategory(f, "Kick"); }));
    EXPECT_EQ(s.rebuilds, before);
    s.edit([](DescriptorFilter f) { return FilterEdits::anyCategory(f); });
    EXPECT_EQ(FilterBarTexts::categoryTitle(s.filter()), "Category");
    EXPECT_EQ(chipTitles(s.filter()), std::vector<std::string>{"Dark"});
    s.edit([](DescriptorFilter f) { return FilterEdits::anyMood(f); });
    // The line above has removed the last mood, so this second call finds nothing to change.
    EXPECT_FALSE(s.edit([](DescriptorFilter f) { return FilterEdits::anyMood(f); }));
    EXPECT_EQ(FilterBarTexts::moodTitle(s.filter()), "Mood");
}

TEST(FilterMenusTest, TheMoodTitleNamesOneOrTwoAndCountsFromThree) {
    const std::vector<std::pair<std::set<std::string>, std::string>> cases{
            {{}, "Mood"},
            {{"Dark"}, "Dark"},
            {{"Happy", "Dark"}, "Dark and Happy"},  // vocabulary order, not the set's
            {{"Happy", "Dark", "Epic"}, "3 moods"},
    };
    // A new filter for each case keeps moods of the case before out of the title.
    for (const auto& [moods, title] : cases) {
        DescriptorFilter filter;
        filter.setMoods(moods);
        EXPECT_EQ(FilterBarTexts::moodTitle(filter), title);
    }
}

TEST(FilterMenusTest, MenusListTheCountsWithTheirDividersAndChecks) {
    // Flattens a menu to strings so that order, dividers and check marks are compared in one go: a
    // divider becomes "---" and a checked item ends in " *".
    const auto titles = [](const std::vector<FilterMenuItem>& items) {
        std::vector<std::string> out;
        for (const auto& item : items) {
            out.push_back(item.role == FilterMenuItem::Role::divider ? "---"
                                                                     : item.title + (item.checked ? " *" : ""));
        }
        return out;
    };
    // Field recording stands apart between two dividers, and the other categories keep the order
    // they were given in. Counts are grouped, 1200 as 1,200.
    EXPECT_EQ(titles(categoryMenu({{"Field recording", 3}, {"Kick", 1200}, {"Bass", 2}})),
              (std::vector<std::string>{"Any category", "---", "Field recording (3)", "---", "Kick (1,200)",
                                        "Bass (2)"}));
    // Without field recordings the second divider goes too, so no two dividers meet.
    EXPECT_EQ(titles(categoryMenu({{"Kick", 1}, {"Bass", 2}})),
              (std::vector<std::string>{"Any category", "---", "Kick (1)", "Bass (2)"}));
    // The name stays free of the count shown in the title, because it is the value that identifies
    // the category.
    EXPECT_EQ(categoryMenu({{"Kick", 1}}).back().name, "Kick");

    DescriptorFilter filter;
    filter.setMoods({"Epic"});
    // The check mark comes from the filter and not from the counts: both moods have sounds, but
    // only the chosen one is marked.
    EXPECT_EQ(titles(moodMenu({{"Epic", 1}, {"Happy", 4}}, filter)),
              (std::vector<std::string>{"Any mood", "---", "Epic (1) *", "Happy (4)"}));

    const auto keys = keyMenu();
    // "Any key", a divider and the twelve tonics make 14. The fixed indexes below rely on this
    // size.
    ASSERT_EQ(keys.size(), 14u);
    EXPECT_EQ(titles(keys).front(), "Any key");
    EXPECT_EQ(keys[1].role, FilterMenuItem::Role::divider);
    // Indexes 0 and 1 are "Any key" and the divider, so the tonics start at 2 and index 3 is the
    // second of them.
    EXPECT_EQ(keys[3].name, "C#");
}

// The bar offers its own "clear all" from two chips on, as a single chip can be removed directly.
// The popover's button is enabled from the first active part.
TEST(FilterBarTest, ChipsClearAllAndPopoverRowsByState) {
    DescriptorFilter none;
    EXPECT_EQ(filterChips(none), FilterChips{});
    EXPECT_FALSE(popoverClearAllEnabled(none));

    DescriptorFilter one;
    one.setKind(Kind::loop);
    EXPECT_EQ(filterChips(one).chips.size(), 1u);
    EXPECT_FALSE(filterChips(one).clearAll);
    EXPECT_TRUE(popoverClearAllEnabled(one));
    one.setBPM(90, 120);
    EXPECT_TRUE(filterChips(one).clearAll);
    EXPECT_EQ(FilterBarTexts::removeChipLabel("Loops"), "Remove the Loops filter");

    using R = FilterRow;
    // The two flags decide on the category row and the mood row, in that order. The view mode
    // decides on type, tempo and key.
    EXPECT_EQ(filterRows(ViewMode::library, true, true),
              (std::vector<R>{R::type, R::tempo, R::key, R::length, R::category, R::mood}));
    EXPECT_EQ(filterRows(ViewMode::places, true, true), (std::vector<R>{R::length, R::category, R::mood}));
    // Length is the one row left in this mode when both flags are off.
    EXPECT_EQ(filterRows(ViewMode::places, false, false), std::vector<R>{R::length});
    EXPECT_EQ(filterRows(ViewMode::map, false, true), (std::vector<R>{R::type, R::tempo, R::key, R::length, R::mood}));
}

// The second number is the width that one row needs. A bar of exactly that width still fits; one
// unit less, 599 against 600, breaks it into two rows.
TEST(FilterBarTest, ANarrowBarTakesTwoRowsAndShowsTheChipsOnTheSecond) {
    EXPECT_EQ(filterBarLayout(800, 600, true), (FilterBarLayout{1, false, false}));
    EXPECT_EQ(filterBarLayout(600, 600, true), (FilterBarLayout{1, false, false}));
    EXPECT_EQ(filterBarLayout(599, 600, true), (FilterBarLayout{2, true, true}));
    // Without chips the bar still breaks, but the field that follows the chips stays false.
    EXPECT_EQ(filterBarLayout(300, 600, false), (FilterBarLayout{2, false, true}));
}

// A list whose order carries a meaning, such as most used, can't be shuffled, and neither can the
// results of a text or example search.
TEST(ShuffleTest, ShufflingNeedsRowsNoSearchAndAnUnorderedList) {
    struct Case {
        bool rows;
        std::string text;
        bool example;
        SmartFilter smart;
        bool can;
    };
    const std::vector<Case> cases{
            {true, "", false, SmartFilter::all, true},
            {false, "", false, SmartFilter::all, false},
            {true, " \t ", false, SmartFilter::favorites, true},
            {true, " kick ", false, SmartFilter::all, false},
            {true, "\n", false, SmartFilter::all, false},  // only spaces and tabs are blank here
            {true, "", true, SmartFilter::all, false},
            {true, "", false, SmartFilter::mostUsed, false},
            {true, "", false, SmartFilter::recentlyGrabbed, false},
            {true, "", false, SmartFilter::notPlayedRecently, false},
            {true, "", false, SmartFilter::neverPlayed, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(canShuffle(c.rows, c.text, c.example, c.smart), c.can) << c.text << toString(c.smart);
    }

    // In the map and places modes no button shows, whatever the other flags say.
    EXPECT_EQ(shuffleButtons(ViewMode::map, true, true, true), ShuffleButtons{});
    EXPECT_EQ(shuffleButtons(ViewMode::places, true, true, false), ShuffleButtons{});
    // A set seed alone shows nothing: the second argument has to be true as well.
    EXPECT_EQ(shuffleButtons(ViewMode::library, false, false, true), ShuffleButtons{});
    // Before a seed is set there is nothing to go back from, so only the first button shows.
    EXPECT_EQ(shuffleButtons(ViewMode::library, true, true, false), (ShuffleButtons{true, false, false}));
    EXPECT_EQ(shuffleButtons(ViewMode::library, true, true, true), (ShuffleButtons{true, true, true}));
    // A search hides "Shuffle"; the way back stays while a seed is set.
    EXPECT_EQ(shuffleButtons(ViewMode::library, true, false, true), (ShuffleButtons{false, false, true}));
    EXPECT_NE(shuffleHelp().find("(Ctrl+R)"), std::string::npos);
}

TEST(ShuffleTest, SeedsRunFromOneToTheLargestValue) {
    constexpr std::uint64_t largest = std::numeric_limits<std::uint64_t>::max();
    // The two ends of the range show the shift by one: 0 becomes 1 and the largest value minus one
    // becomes the largest. Zero is left out as a seed.
    EXPECT_EQ(shuffleSeed(0), 1u);
    EXPECT_EQ(shuffleSeed(largest - 1), largest);
    // The fixed start value makes the two draws the same in every run, so the comparison can't
    // fail by chance.
    std::mt19937_64 generator(7);
    EXPECT_NE(drawShuffleSeed(generator), drawShuffleSeed(generator));
}

// The phases are built through the calls that lead to them, each from a copy of the one before, so
// idle and asking remain usable in the checks.
TEST(SoundSearchTest, TheRecordControlFollowsThePhaseAndTheModel) {
    RecordingPhase idle;
    RecordingPhase asking;
    asking.beginStarting();
    RecordingPhase recording = asking;
    recording.started();
    using F = RecordControl::Form;
    EXPECT_EQ(recordControl(idle, false), RecordControl{});
    EXPECT_EQ(recordControl(idle, true), (RecordControl{F::button, true}));
    // The button stays visible while the start is pending but is disabled, so a second press can't
    // start another recording.
    EXPECT_EQ(recordControl(asking, true), (RecordControl{F::button, false}));
    // A running recording keeps its control even when the model flag is false.
    EXPECT_EQ(recordControl(recording, false), (RecordControl{F::capsule, true}));

    // The meter is 60 wide and not linear: a level of 0.25 fills 30, where a linear scale would
    // give 15. Levels above 1 stop at 60; negative, NaN and infinite levels give 0.
    const std::vector<std::pair<double, double>> fills{
            {0.25, 30}, {1, 60}, {4, 60}, {0, 0}, {-0.1, 0}, {std::nan(""), 0},
            {std::numeric_limits<double>::infinity(), 0},
    };
    for (const auto& [level, width] : fills) EXPECT_DOUBLE_EQ(meterFill(level), width) << level;
    EXPECT_EQ(elapsedText(3), "3.0 s");
    // Rounding to one decimal may carry into the next digit: 9.96 becomes 10.0, not 9.10 or 9.9.
    EXPECT_EQ(elapsedText(9.96), "10.0 s");
}

TEST(SoundSearchTest, TheExampleStripShowsRefiningOnlyWithTextSearch) {
    ExampleQuery example("Kick.wav", {}, {}, std::nullopt, std::nullopt);
    EXPECT_EQ(exampleBar(example, false, true), (ExampleBarState{"Like Kick.wav", false, false, false}));
    // The text search flag alone isn't enough; refining is offered only when both flags are true.
    EXPECT_EQ(exampleBar(example, true, false).refinement, false);
    EXPECT_EQ(exampleBar(example, true, true), (ExampleBarState{"Like Kick.wav", true, false, false}));
    // Words and the refining state are both set before the check, which turns the last two fields
    // from false to true.
    example.setWords("dark");
    example.beginRefining();
    EXPECT_EQ(exampleBar(example, true, true), (ExampleBarState{"Like Kick.wav", true, true, true}));
    EXPECT_EQ(readyMadeWords().size(), 14u);
}

}  // namespace
}  // namespace velk
