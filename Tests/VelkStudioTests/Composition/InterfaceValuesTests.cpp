/*
 * Checks the small values behind the studio window: time and date texts, search field wording,
 * column cells, preset sizes of the sidebar and toolbar, a query cache and the take-over of
 * earlier preferences. Tests built on EnglishLocale change ICU's process-wide default locale for
 * their own duration, while the plain tests run under whatever locale is set. interfaceSample()
 * supplies a fresh record that a test alters field by field, and cell() then reads the text one
 * library column gives for it. Most tests walk a table of cases and pass the input along, so that
 * a failure names the row that broke.
 */
#include <gtest/gtest.h>

#include <unicode/locid.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>

#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/Support/State/Preferences.hpp"
#include "VelkStudio/Composition/Format.hpp"
#include "VelkStudio/Composition/InterfaceValues.hpp"
#include "VelkStudio/Composition/Library/LibraryColumn.hpp"
#include "VelkStudio/Composition/PreferencesMigration.hpp"
#include "VelkStudio/Composition/Window/WindowLayout.hpp"

using namespace velk;

namespace {

// Texts for the eye depend on the locale: these tests read them in en_US.
class EnglishLocale : public testing::Test {
protected:
    // The old default is saved before the new one is set, because TearDown puts it back. A failed
    // ASSERT here keeps the test body from running, so no text is compared under the wrong locale.
    void SetUp() override {
        previous_ = icu::Locale::getDefault();
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale("en_US"), status);
        ASSERT_TRUE(U_SUCCESS(status));
    }
    void TearDown() override {
        // ICU calls return at once when they are handed a status that already holds an error, so
        // the status has to start at U_ZERO_ERROR each time.
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(previous_, status);
    }

private:
    icu::Locale previous_;
};

// Fields not named here keep the values of an empty record. Several tests lean on that: with no
// play count, sample rate or channels set, the cells must show their text for "nothing known".
SampleRecord interfaceSample() {
    SampleRecord record{};
    record.id = 1;
    record.rootID = 1;
    record.rootPath = "/music/Field";
    record.relPath = "Birds/wren.wav";
    record.name = "wren";
    record.ext = "wav";
    record.status = SampleStatus::ok;
    return record;
}

TEST(FormatTest, TimeTexts) {
    struct Case {
        double seconds;
        const char* duration;
        const char* timestamp;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The duration has three styles: two decimals below 10 s, one decimal below 60 s, and a clock
    // from there on. The style is picked before rounding, so 9.999 gives "10.00s" and 59.96 gives
    // "60.0s". Zero, negative and NaN lengths have no duration text, yet their timestamp is still
    // "0:00". The timestamp drops the fraction, so 59.96 reads "0:59".
    const Case cases[] = {
        {0, "", "0:00"},         {-4, "", "0:00"},         {nan, "", "0:00"},           {0.07, "0.07s", "0:00"},
        {2.5, "2.50s", "0:02"},  {9.999, "10.00s", "0:09"}, {12.34, "12.3s", "0:12"},   {59.96, "60.0s", "0:59"},
        {60, "1:00", "1:00"},    {187, "3:07", "3:07"},     {3599.9, "59:59", "59:59"}, {3600, "1:00:00", "1:00:00"},
        {3723, "1:02:03", "1:02:03"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Format::duration(c.seconds), c.duration) << c.seconds;
        EXPECT_EQ(Format::timestamp(c.seconds), c.timestamp) << c.seconds;
    }
    // Milliseconds are rounded before minutes and seconds are split off.
    EXPECT_EQ(Format::clock(0.0004), "0:00.000");
    // 1.0625 s is 1062.5 ms, which a double holds exactly, so this pins that a half goes up to
    // 1063.
    EXPECT_EQ(Format::clock(1.0625), "0:01.063");
    EXPECT_EQ(Format::clock(61.5), "1:01.500");
    // 59.9996 s rounds to 60000 ms, which then splits into 1 minute and 0 seconds. Splitting first
    // would leave 60.000 seconds in minute 0.
    EXPECT_EQ(Format::clock(59.9996), "1:00.000");
}

TEST_F(EnglishLocale, DatesAndListeningLine) {
    // The current time is passed in, so the relative texts do not depend on when the test runs.
    const double now = 1'700'000'000;
    EXPECT_EQ(Format::date(std::nullopt, now), "never");
    EXPECT_EQ(Format::date(now - 86400, now), "yesterday");
    // 3 * 7 * 86400 s is 21 days, which must be told in weeks and not in days.
    EXPECT_EQ(Format::date(now - 3 * 7 * 86400, now), "3 weeks ago");
    EXPECT_EQ(Format::date(now + 2 * 86400, now), "in 2 days");

    auto record = interfaceSample();
    record.lastPlayed = now - 86400;
    EXPECT_EQ(Format::playLine(record, now), "Never heard");  // a count of 0 wins over a date
    // One play has its own wording, "once". Higher counts use a number with the locale's grouping,
    // so 1204 becomes "1,204".
    record.playCount = 1;
    EXPECT_EQ(Format::playLine(record, now), "Heard once \u00B7 last heard yesterday");
    record.playCount = 1204;
    EXPECT_EQ(Format::playLine(record, now), "Heard 1,204 times \u00B7 last heard yesterday");
}

TEST_F(EnglishLocale, SearchFieldTexts) {
    EXPECT_EQ(SearchFocus::prompt(true), "Search or describe a sound");
    EXPECT_EQ(SearchFocus::prompt(false), "Search by name");
    EXPECT_EQ(SearchFocus::help({}), "Search by name, or describe a sound");
    EXPECT_EQ(SearchFocus::label({}), "Search");
    // The searched words are quoted one by one and joined as an English list, with a comma before
    // "and".
    EXPECT_EQ(SearchFocus::label({"rain", "wind", "a storm"}),
              "Search. Also searched for \u201Crain\u201D, \u201Cwind\u201D, and \u201Ca storm\u201D.");
    EXPECT_EQ(SearchFocus::help({"rain"}), "Search by name, or describe a sound. Also searched for \u201Crain\u201D.");
    // The flag adds its sentence only when the list of words is empty. With "rain" in the list, or
    // with the flag false, the text is the same as without the flag.
    EXPECT_EQ(SearchFocus::help({}, true),
              "Search by name, or describe a sound. The language model found nothing to add to this description.");
    EXPECT_EQ(SearchFocus::help({"rain"}, true), SearchFocus::help({"rain"}));
    EXPECT_EQ(SearchFocus::help({}, false), SearchFocus::help({}));
}

TEST(CaptionCacheTest, KeepsTheNewestSixtyFourQueries) {
    CaptionCache cache;
    // These 64 different queries fill the cache exactly, so the next new one has to push one out.
    for (int i = 0; i < 64; ++i) cache.keep({"caption"}, "query " + std::to_string(i));
    // Storing an existing query again replaces its captions but not its turn.
    cache.keep({"new"}, "query 0");
    EXPECT_EQ(cache.byText.at("query 0"), std::vector<std::string>{"new"});
    // The 65th query drops "query 0", the first one stored, even though its captions were just
    // replaced. The order and the map must lose it together, or their sizes would drift apart.
    cache.keep({"caption"}, "query 64");
    EXPECT_EQ(cache.order.size(), 64u);
    EXPECT_EQ(cache.byText.size(), 64u);
    EXPECT_FALSE(cache.byText.contains("query 0"));
    EXPECT_EQ(cache.order.front(), "query 1");
    EXPECT_EQ(cache.order.back(), "query 64");
}

TEST(SettingsTabTest, RawValues) {
    // The raw value of the species tab is "birds", so the enumerator's own name is not accepted.
    // Matching also minds the case: "General" finds nothing.
    EXPECT_EQ(settingsTabFrom("birds"), SettingsTab::species);
    EXPECT_EQ(settingsTabFrom("species"), std::nullopt);
    EXPECT_EQ(settingsTabFrom("General"), std::nullopt);
    for (const auto tab : {SettingsTab::general, SettingsTab::sidebar, SettingsTab::devices, SettingsTab::species,
                           SettingsTab::models, SettingsTab::privacy, SettingsTab::advanced}) {
        // Turning a tab into its raw value and back must give the same tab, which would fail if
        // two of them shared a raw value.
        EXPECT_EQ(settingsTabFrom(rawValue(tab)), tab);
    }
}

TEST(PanelAccessibilityTest, OnlyScreenshotRunsOverride) {
    const auto environment = [](std::map<std::string, std::string> values) {
        // The map is captured by copy because the returned lookup outlives the argument it was
        // made from. A missing name gives nullopt, which keeps "not set" apart from "set to an
        // empty text".
        return [values](std::string_view name) -> std::optional<std::string> {
            const auto found = values.find(std::string(name));
            return found == values.end() ? std::nullopt : std::optional<std::string>(found->second);
        };
    };
    const std::string_view variable = "TESSMERE_SNAPSHOT_REDUCE_TRANSPARENCY";
    // Without TESSMERE_SNAPSHOT the variable is ignored and the value passed as second argument
    // comes back.
    EXPECT_FALSE(PanelAccessibilityPolicy::override(variable, false, environment({{std::string(variable), "1"}})));
    // TESSMERE_SNAPSHOT only has to be present, its text does not matter. The variable then
    // decides, and "1" means true.
    EXPECT_TRUE(PanelAccessibilityPolicy::override(
        variable, false, environment({{"TESSMERE_SNAPSHOT", ""}, {std::string(variable), "1"}})));
    // A value other than "1" means false, so "true" here turns off a setting that was on.
    EXPECT_FALSE(PanelAccessibilityPolicy::override(
        variable, true, environment({{"TESSMERE_SNAPSHOT", "1"}, {std::string(variable), "true"}})));
    // In a screenshot run without the variable there is nothing to override, and the passed value
    // stays.
    EXPECT_TRUE(PanelAccessibilityPolicy::override(variable, true, environment({{"TESSMERE_SNAPSHOT", "1"}})));
}

TEST(DropZoneTest, EqualZonesHashAlikeAndCasesDiffer) {
    const DropZone collection{DropZone::Collection{7}};
    EXPECT_EQ(collection, (DropZone{DropZone::Collection{7}}));
    // Equal zones have to hash alike for any hashed container to find them. Different zones may
    // share a hash, so only their inequality is checked below.
    EXPECT_EQ(collection.hashValue(), (DropZone{DropZone::Collection{7}}).hashValue());
    // Both hold 7, so the kind of zone must take part in the comparison and not just its payload.
    EXPECT_NE(collection, (DropZone{DropZone::DrumInsert{7}}));
    EXPECT_NE((DropZone{DropZone::DrumTrack{"a"}}), (DropZone{DropZone::MelodyTrack{"a"}}));
}

TEST_F(EnglishLocale, RemovalTitle) {
    // The title counts the entries and does not show them: {4} is one sample.
    EXPECT_EQ((SampleRemovalRequest{{4}, std::nullopt}).title(), "Remove 1 not found sample from the Library?");
    EXPECT_EQ((SampleRemovalRequest{{4, 5}, std::nullopt}).title(), "Remove 2 not found samples from the Library?");
}

TEST(ProductIdentityTest, NoEarlierIdentityMeansNoMigration) {
    EXPECT_EQ(ProductIdentity::name, "Tessmere");
    EXPECT_TRUE(ProductIdentity::predecessors().empty());
    EXPECT_EQ(ProductIdentity::installable(), std::vector<AppIdentity>{ProductIdentity::current()});

    InMemoryPreferences preferences;
    // Records whether the reader was called, because a run without earlier identities must not
    // even look at another preferences domain.
    bool read = false;
    const auto domain = [&read](const AppIdentity&) -> std::optional<PreferencesMigration::Domain> {
        read = true;
        return PreferencesMigration::Domain{{"volume", 0.5}};
    };
    EXPECT_EQ(PreferencesMigration::run(preferences, ProductIdentity::predecessors(), domain), std::nullopt);
    EXPECT_FALSE(read);
    // A run with nothing to do leaves no mark, so a later run that does have an earlier identity
    // can still migrate, as the next steps show.
    EXPECT_FALSE(preferences.contains(PreferencesMigration::migratedKey));

    // With an earlier identity, its values fill only what is not set, once.
    preferences.set("volume", 0.9);
    const std::vector<AppIdentity> earlier{{"Old", "org.example.old"}};
    // The result is the identifier of the identity whose values were taken. The stored 0.5 is
    // offered, but the volume of 0.9 set before stays.
    EXPECT_EQ(PreferencesMigration::run(preferences, earlier, domain), "org.example.old");
    EXPECT_EQ(preferences.number("volume"), 0.9);
    // The reader would still offer its values here. The second run declines because the first one
    // has already been done on these preferences.
    EXPECT_EQ(PreferencesMigration::run(preferences, earlier, domain), std::nullopt);
}

// Column cells.

std::string cell(std::string_view id, const SampleRecord& record) {
    // at() throws for an unknown id, so a mistyped column fails the test instead of comparing some
    // default text.
    return LibraryColumn::byID().at(std::string(id))->text(record);
}

TEST_F(EnglishLocale, CountCells) {
    struct Case {
        int count;
        const char* cues;
        const char* times;
    };
    // At zero the cue cell stays empty while uses and plays show a dash. Above zero those two add
    // a multiplication sign, and from 1,000 on all three group their digits.
    const Case cases[] = {{0, "", "\u2013"}, {3, "3", "3\u00D7"}, {999, "999", "999\u00D7"}, {1000, "1,000", "1,000\u00D7"}};
    for (const auto& c : cases) {
        auto record = interfaceSample();
        record.cueCount = c.count;
        record.useCount = c.count;
        record.playCount = c.count;
        EXPECT_EQ(cell("cues", record), c.cues);
        EXPECT_EQ(cell("uses", record), c.times);
        EXPECT_EQ(cell("plays", record), c.times);
    }
    EXPECT_EQ(cell("lastPlayed", interfaceSample()), "Never");
}

TEST_F(EnglishLocale, FileCells) {
    auto record = interfaceSample();
    EXPECT_EQ(cell("rate", record), "");
    EXPECT_EQ(cell("channels", record), "");
    record.sampleRate = 22050;
    record.channels = 6;
    // Kilohertz drop needless zeros: 22050 gives 22.05, while 48000 gives 48.
    EXPECT_EQ(cell("rate", record), "22.05 kHz");
    EXPECT_EQ(cell("channels", record), "6 ch");
    record.sampleRate = 48000;
    record.channels = 2;
    EXPECT_EQ(cell("rate", record), "48 kHz");
    EXPECT_EQ(cell("channels", record), "Stereo");
    EXPECT_EQ(cell("format", record), "WAV");
    EXPECT_EQ(cell("folder", record), "Birds");
    record.relPath = "wren.wav";
    EXPECT_EQ(cell("folder", record), "Field");  // at the top of its root: the root's name
    record.size = 1'500'000;
    // Sizes count in powers of ten: 1,500,000 / 1,000,000 is 1.5. Powers of two would give about
    // 1.43.
    EXPECT_EQ(cell("size", record), "1.5 MB");
    record.mtime = 1'700'000'000;  // 14 November 2023
    EXPECT_EQ(cell("modified", record), "Nov 14, 2023");
}

TEST(SampleTextsTest, Measures) {
    struct Case {
        std::optional<double> measured, manual, loudness, centroid;
        const char* bpm;
        const char* level;
        const char* bright;
    };
    // A manual tempo wins over the measured one and is marked with an asterisk. A level of -0.04
    // dB rounds to zero and must not keep its minus sign. The brightness unit is chosen before
    // rounding, so 999.6 reads "1000 Hz" and 1000 reads "1.0 kHz". Missing, infinite and NaN
    // values, and a centroid of 0, give no text.
    const Case cases[] = {
        {119.7, 120, -0.04, 999.6, "120*", "0.0 dB", "1000 Hz"},
        {92.5, std::nullopt, -0.05, 1000, "92.5", "-0.1 dB", "1.0 kHz"},
        {119.96, std::nullopt, -12.34, 2449, "120.0", "-12.3 dB", "2.4 kHz"},
        {std::nullopt, std::nullopt, std::nullopt, 0, "", "", ""},
        {std::numeric_limits<double>::infinity(), std::nullopt, std::numeric_limits<double>::quiet_NaN(), 850.4, "", "",
         "850 Hz"},
    };
    for (const auto& c : cases) {
        auto record = interfaceSample();
        record.bpm = c.measured;
        record.bpmManual = c.manual;
        record.loudnessDB = c.loudness;
        record.centroidHz = c.centroid;
        EXPECT_EQ(SampleTexts::bpmText(record), c.bpm);
        EXPECT_EQ(SampleTexts::levelText(record), c.level);
        EXPECT_EQ(SampleTexts::brightnessText(record), c.bright);
    }
}

TEST(LibraryColumnTest, EveryColumnOnceInSortOrder) {
    const auto& all = LibraryColumn::all();
    // This has to stop the test on a mismatch, since the loop uses one index for both lists.
    ASSERT_EQ(all.size(), std::size(LibrarySortChoice::allColumns));
    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i].sort, LibrarySortChoice::allColumns[i]);
        // The lookup by id must lead back to the same column, which would fail if two columns
        // shared an id.
        EXPECT_EQ(LibraryColumn::byID().at(std::string(all[i].id()))->sort, all[i].sort);
        // Name to Last Heard start shown, the rest hidden.
        EXPECT_EQ(all[i].hiddenByDefault, i >= 12) << all[i].id();
    }
    EXPECT_EQ(all[13].title, "Folder");
    EXPECT_TRUE(all[13].truncatesHead);
}

// Window layout.

TEST(InspectorLayoutTest, HidesWhenNarrowAndReturnsWhenWide) {
    InspectorLayout layout(true, false);
    // The result tells whether this width changed what is shown. The inspector hides at 1289 and
    // is still hidden at 1300, but is back at 1330. That gap keeps it from flickering while the
    // window is dragged around one width.
    EXPECT_TRUE(layout.windowWidthChanged(1289));
    EXPECT_FALSE(layout.isShown());
    EXPECT_FALSE(layout.windowWidthChanged(1289));
    EXPECT_FALSE(layout.windowWidthChanged(1300));
    EXPECT_FALSE(layout.isShown());
    EXPECT_TRUE(layout.windowWidthChanged(1330));
    EXPECT_TRUE(layout.isShown());

    InspectorLayout wide(true, false);
    // Half a point more than 1289 is already enough to keep the inspector, so fractions of the
    // width count.
    EXPECT_FALSE(wide.windowWidthChanged(1289.5));
    EXPECT_TRUE(wide.isShown());

    // A choice of the user's is never undone by the window, and floats when narrow.
    wide.userSet(true);
    EXPECT_FALSE(wide.windowWidthChanged(1000));
    EXPECT_TRUE(wide.isShown());
    EXPECT_TRUE(wide.isFloating());
    // A layout that starts hidden gets true as the second part of its state, although false was
    // passed.
    EXPECT_EQ(InspectorLayout(false, false).state, (InspectorLayout::State{false, true}));
}

TEST(InspectorLayoutTest, WidestSidebar) {
    InspectorLayout docked;
    docked.windowWidthChanged(1300);
    InspectorLayout floating(true, true);
    floating.windowWidthChanged(1000);
    InspectorLayout hidden(false, true);
    struct Case {
        // Holds a reference, so the layouts have to be declared before the table and live as long
        // as it does.
        const InspectorLayout& layout;
        std::optional<double> window;
        double widest;
    };
    // A hidden or floating inspector leaves 750 beside the sidebar (1000 - 250, 990 - 240), a
    // docked one 1050 (1300 - 250). At 1500 that sum would allow 450, but 340 is the most, and it
    // also holds when the window width is unknown.
    const Case cases[] = {{docked, 1300, 250},   {docked, 1500, 340}, {floating, 1000, 250},
                          {hidden, 990, 240},    {hidden, std::nullopt, 340}};
    for (const auto& c : cases) EXPECT_EQ(c.layout.sidebarMaximumWidth(c.window), c.widest);
}

TEST(MainToolbarFitTest, SearchWidthAndSecondaryControls) {
    // The field never gets narrower than 240 here, even in a window of 300. In a window of 1000, a
    // wish for 900 is cut to 500.
    EXPECT_EQ((MainToolbarFit{1000}).searchFieldWidth(100), 240);
    EXPECT_EQ((MainToolbarFit{1000}).searchFieldWidth(900), 500);
    EXPECT_EQ((MainToolbarFit{300}).searchFieldWidth(900), 240);
    // The limit of 1400 itself still shows the controls.
    EXPECT_TRUE((MainToolbarFit{1400}).showsSecondaryControls());
    EXPECT_FALSE((MainToolbarFit{1399.5}).showsSecondaryControls());
}

}  // namespace
