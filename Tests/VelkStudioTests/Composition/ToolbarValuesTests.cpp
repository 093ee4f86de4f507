// The main toolbar's decisions without widgets: the layout by width, the six
// toggles and their disabling rule, the view picker, the project summary and
// tempo field, and the volume button's face and clicks.

#include <gtest/gtest.h>

#include <unicode/locid.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "VelkStudio/Composition/Window/ToolbarValues.hpp"

namespace velk {
namespace {

using I = ToolbarItem;
using ID = SecondaryControlID;

TEST(ToolbarLayoutTest, FullTogglesFrom1400AndTheMenuBelowOrForNaN) {
    // These four items open the toolbar at any width tested here; only what follows them changes.
    const std::vector<I> lead{I::viewPicker, I::searchField, I::project, I::volume};
    // Copies the shared items before adding the tail, so one call does not affect the next.
    auto with = [&](std::vector<I> tail) {
        std::vector<I> items = lead;
        items.insert(items.end(), tail.begin(), tail.end());
        return items;
    };
    const std::vector<I> wide = with({I::effects, I::drumMachine, I::melody, I::matchLoudness, I::autoplay,
                                      I::sampleEditor});
    struct Case {
        double width;
        bool inspector;
        ToolbarLayout::Kind kind;
        std::vector<I> items;
    };
    // The bound of 1400 belongs to the grouped layout. A comparison with NaN is false, so only a
    // test of the form "at least 1400" sends NaN to the menu; "below 1400" would send it to the
    // full toggles. The inspector toggle comes last in either layout and depends on the flag, not
    // on the width.
    const Case cases[] = {
        {1400, false, ToolbarLayout::Kind::grouped, wide},
        {2000, true, ToolbarLayout::Kind::grouped, with({I::effects, I::drumMachine, I::melody, I::matchLoudness,
                                                         I::autoplay, I::sampleEditor, I::inspectorToggle})},
        {1399.5, false, ToolbarLayout::Kind::menu, with({I::viewOptions})},
        {std::numeric_limits<double>::quiet_NaN(), false, ToolbarLayout::Kind::menu, with({I::viewOptions})},
        {ToolbarLayout::unmeasuredWidth, true, ToolbarLayout::Kind::menu, with({I::viewOptions, I::inspectorToggle})},
    };
    for (const Case& c : cases) {
        const ToolbarLayout layout = toolbarLayout(c.width, c.inspector);
        EXPECT_EQ(layout.kind, c.kind) << c.width;
        EXPECT_EQ(layout.items, c.items) << c.width;
    }
    EXPECT_EQ(toString(ToolbarLayout::Kind::grouped), "grouped");
    EXPECT_EQ(toString(ToolbarLayout::Kind::menu), "menu");
}

TEST(SecondaryControlsTest, RowsMenuOrderAndDisplayShortcuts) {
    struct Row {
        ID id;
        const char* title;
        const char* image;
        bool offWhileBouncing;
        const char* menuText;
    };
    // The menu text is the title, followed by a tab and the shortcut where a control has one.
    // Three controls have none, and their text must then end without a tab.
    const Row rows[] = {
        {ID::effects, "Effects", "slider.horizontal.3", true, "Effects"},
        {ID::drumMachine, "Drum Machine", "square.grid.4x3.fill", true, "Drum Machine\tCtrl+Shift+D"},
        {ID::melody, "Melody", "pianokeys", true, "Melody\tCtrl+Shift+M"},
        {ID::sampleEditor, "Sample Editor", "waveform", false, "Sample Editor\tCtrl+Shift+S"},
        {ID::matchLoudness, "Match Loudness", "dial.medium", false, "Match Loudness"},
        {ID::autoplay, "Autoplay", "play.circle", false, "Autoplay"},
    };
    for (const Row& row : rows) {
        const SecondaryControl& control = SecondaryControls::control(row.id);
        EXPECT_EQ(control.id, row.id);
        EXPECT_EQ(control.title, row.title);
        EXPECT_EQ(control.systemImage, row.image);
        EXPECT_EQ(control.offWhileBouncePanelOpen, row.offWhileBouncing) << row.title;
        EXPECT_EQ(SecondaryControls::menuText(control), row.menuText);
        EXPECT_FALSE(control.help.empty());
    }
    // The menu has an order of its own: Sample Editor comes first here, but last among the toggles
    // in the wide toolbar.
    std::vector<ID> order;
    for (const auto& control : SecondaryControls::menuOrder()) order.push_back(control.id);
    EXPECT_EQ(order, (std::vector<ID>{ID::sampleEditor, ID::effects, ID::melody, ID::drumMachine, ID::matchLoudness,
                                      ID::autoplay}));
}

TEST(SecondaryControlsTest, BouncingDisablesThePanelTogglesAndFreezingAllSix) {
    for (const auto& control : SecondaryControls::menuOrder()) {
        // The three ids are written out instead of read from the control's flag, so the test
        // states the rule independently of the table it checks.
        const bool panel = control.id == ID::effects || control.id == ID::drumMachine || control.id == ID::melody;
        // The four calls cover each combination of the two flags. The first flag reaches the three
        // panel toggles only, the second reaches them all, and with neither set nothing is
        // disabled.
        EXPECT_EQ(SecondaryControls::isDisabled(control, true, false), panel) << control.title;
        EXPECT_TRUE(SecondaryControls::isDisabled(control, false, true)) << control.title;
        EXPECT_TRUE(SecondaryControls::isDisabled(control, true, true)) << control.title;
        EXPECT_FALSE(SecondaryControls::isDisabled(control, false, false)) << control.title;
    }
}

TEST(ViewPickerValuesTest, ADriveAreaWithDrivesShowsNoSegment) {
    // The picker loses its segment only when both flags are set. With just one of them it keeps
    // showing the current view mode.
    EXPECT_EQ(ViewPickerValues::selection(ViewMode::map, true, true), std::nullopt);
    EXPECT_EQ(ViewPickerValues::selection(ViewMode::map, true, false), ViewMode::map);
    EXPECT_EQ(ViewPickerValues::selection(ViewMode::places, false, true), ViewMode::places);
    // Follows the same condition as the empty picker: where no segment is shown, choosing one also
    // selects all samples.
    EXPECT_TRUE(ViewPickerValues::choosingSelectsAllSamples(true, true));
    EXPECT_FALSE(ViewPickerValues::choosingSelectsAllSamples(true, false));
    EXPECT_FALSE(ViewPickerValues::choosingSelectsAllSamples(false, true));
}

TEST(InspectorToggleValuesTest, TextsAndMotion) {
    EXPECT_EQ(InspectorToggleValues::help(true), "Hide the inspector");
    EXPECT_EQ(InspectorToggleValues::help(false), "Show the inspector");
    EXPECT_EQ(InspectorToggleValues::accessibilityValue(true), "Shown");
    EXPECT_EQ(InspectorToggleValues::accessibilityValue(false), "Hidden");
    EXPECT_EQ(InspectorToggleValues::animationMilliseconds(false), 220);
    // With the flag set the duration is 0, so the change happens at once.
    EXPECT_EQ(InspectorToggleValues::animationMilliseconds(true), 0);
}

TEST(ProjectValuesTest, SummaryIsWrittenWithoutTheLocale) {
    struct Case {
        std::optional<double> bpm;
        std::optional<std::string> tonic;
        std::optional<std::string> summary;
    };
    // The separator appears only between two parts. With neither a tempo nor a tonic the summary
    // is absent, not an empty string.
    const Case cases[] = {
        {120, "A", "120 BPM \u00B7 A"},
        {92.5, std::nullopt, "92.5 BPM"},
        {std::nullopt, "C#", "C#"},
        {std::nullopt, std::nullopt, std::nullopt},
    };
    // A German user still reads a point in the toolbar.
    UErrorCode status = U_ZERO_ERROR;
    // ICU's default locale is shared by the whole process, so the earlier one is kept and put back
    // at the end. The checks in between are EXPECT rather than ASSERT, so a failed one does not
    // skip that step.
    const icu::Locale before = icu::Locale::getDefault();
    icu::Locale::setDefault(icu::Locale("de_DE"), status);
    for (const Case& c : cases) {
        ProjectSettings project;
        project.bpm = c.bpm;
        project.tonic = c.tonic;
        EXPECT_EQ(ProjectValues::summary(project), c.summary);
    }
    // Unlike the summary, the field follows the locale in both directions, so the text it shows
    // can be read back as the same tempo. These two checks must run before the locale is restored.
    EXPECT_EQ(ProjectValues::tempoText(92.5), "92,5");
    EXPECT_EQ(ProjectValues::tempoEdit("92,5"), (ProjectValues::TempoEdit{ProjectValues::TempoEdit::Kind::set, 92.5}));
    icu::Locale::setDefault(before, status);
}

TEST(ProjectValuesTest, TheTempoFieldStoresOnlyFiniteTemposAboveZero) {
    using Kind = ProjectValues::TempoEdit::Kind;
    struct Case {
        const char* text;
        Kind kind;
        double bpm;
    };
    // There are three outcomes. A finite number above zero is set, with spaces around it ignored.
    // Empty text, zero and negative numbers clear the tempo. Infinity, a number too large for a
    // double such as 1e400, and text that is not a number as a whole leave the stored tempo alone.
    // For the last two outcomes the bpm is 0.
    const Case cases[] = {
        {"120", Kind::set, 120},  {" 92.5 ", Kind::set, 92.5}, {"", Kind::clear, 0},
        {"  ", Kind::clear, 0},   {"-5", Kind::clear, 0},      {"0", Kind::clear, 0},
        {"-120", Kind::clear, 0}, {"\u221E", Kind::unchanged, 0}, {"1e400", Kind::unchanged, 0},
        {"fast", Kind::unchanged, 0}, {"120bpm", Kind::unchanged, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ProjectValues::tempoEdit(c.text), (ProjectValues::TempoEdit{c.kind, c.bpm})) << c.text;
    }
    EXPECT_EQ(ProjectValues::tempoText(std::nullopt), "");
    EXPECT_EQ(ProjectValues::tempoText(120), "120");
}

TEST(ProjectValuesTest, SelectedTempoPrefersTheManualOneRoundedToOneDecimal) {
    // The second argument wins whenever it is present, even over a 128 in the first, and is
    // rounded: 87.46 becomes 87.5. The first is used only in its absence, and with neither there
    // is no tempo.
    EXPECT_EQ(ProjectValues::selectedTempo(std::nullopt, 87.46), 87.5);
    EXPECT_EQ(ProjectValues::selectedTempo(128, std::nullopt), 128);
    EXPECT_EQ(ProjectValues::selectedTempo(128, 87.46), 87.5);
    EXPECT_EQ(ProjectValues::selectedTempo(std::nullopt, std::nullopt), std::nullopt);
}

TEST(VolumeValuesTest, SymbolsHelpAndPercent) {
    struct Case {
        float level;
        const char* symbol;
    };
    // Levels up to and including 0.0001 count as muted, and 0.00011 is already audible. Above that
    // the range is split into thirds, with the float values nearest to one third and two thirds
    // belonging to the higher symbol.
    const Case cases[] = {
        {0, "speaker.slash.fill"},        {0.0001f, "speaker.slash.fill"},   {0.00011f, "speaker.wave.1.fill"},
        {0.3f, "speaker.wave.1.fill"},    {0.33333334f, "speaker.wave.2.fill"}, {0.5f, "speaker.wave.2.fill"},
        {0.6666667f, "speaker.wave.3.fill"}, {0.7f, "speaker.wave.3.fill"}, {1, "speaker.wave.3.fill"},
    };
    for (const Case& c : cases) EXPECT_EQ(VolumeValues::symbol(c.level), c.symbol) << c.level;
    // With the flag set the text names what a press would do, using the same muted bound as the
    // symbol. Without it the text describes the control.
    EXPECT_EQ(VolumeValues::help(0.0001f, true), "Unmute");
    EXPECT_EQ(VolumeValues::help(0.5f, true), "Mute");
    EXPECT_EQ(VolumeValues::help(0.5f, false), "Volume of previews, the drum machine and the melody");
    // Rounded to the nearest whole percent, not cut: 25.6 becomes 26.
    EXPECT_EQ(VolumeValues::accessibilityValue(0.256f), "26 percent");
    EXPECT_EQ(VolumeValues::accessibilityValue(0), "0 percent");
}

TEST(VolumeValuesTest, TheFirstPressOpensThenPressesMuteAndUnmute) {
    VolumeValues::ButtonState state;
    // press changes the state it is given and returns the level to set. The first press only opens
    // the slider, so it returns no level and the volume stays as it is.
    EXPECT_EQ(VolumeValues::press(state, 0.5f), std::nullopt);
    EXPECT_TRUE(state.sliderShown);
    // Muting returns 0 and remembers the level it was given. The next press, at level 0, returns
    // that level and forgets it, so it cannot come back a second time.
    EXPECT_EQ(VolumeValues::press(state, 0.5f), 0.0f);
    EXPECT_EQ(state.levelBeforeMute, 0.5f);
    EXPECT_EQ(VolumeValues::press(state, 0.0f), 0.5f);
    EXPECT_EQ(state.levelBeforeMute, std::nullopt);

    // Dragged down to nothing with nothing remembered: a full-ish level.
    EXPECT_EQ(VolumeValues::press(state, 0.0f), VolumeValues::restoredLevel);

    // Muted with the button, then dragged to nothing: the remembered level.
    VolumeValues::ButtonState muted{true, std::nullopt};
    // This state starts with the slider shown, so the first press mutes at once. The second is
    // given level 0 and must return the remembered 0.5, not restoredLevel.
    EXPECT_EQ(VolumeValues::press(muted, 0.5f), 0.0f);
    EXPECT_EQ(VolumeValues::press(muted, 0.0f), 0.5f);
}

}  // namespace
}  // namespace velk
