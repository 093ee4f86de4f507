// The sample editor panel without a display: what each presentation and
// selection shows in the header and body, the hint, and the texts and rules
// of the trim, cue, tag and edit panels.

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "VelkStudio/Composition/Editor/SampleEditorPanelValues.hpp"

namespace velk {
namespace {

using namespace SampleEditorPanelValues;
using Presentation = SampleEditorDrawer::Presentation;

// Builds the facts of an open panel around a sample called "kick". The zoom flags, help state,
// selection count and playing flag keep their PanelFacts defaults, so a test sets just the facts
// it varies. The name is filled in even when hasSample is false, which lets the header test prove
// that the header drops the name because the sample is absent, not because the text was empty.
PanelFacts openOn(std::optional<WaveformTool> tool, bool hasSample = true, bool field = false) {
    PanelFacts facts;
    facts.presentation = Presentation::open;
    facts.tool = tool;
    facts.hasSample = hasSample;
    facts.fieldRecording = field;
    facts.name = "kick";
    return facts;
}

TEST(SampleEditorPanelValues, ToolsOnOfferAndTheToggleThatIsOn) {
    using T = WaveformTool;
    // The chosen tool and the tool shown as on are separate columns because they can differ. With
    // tag chosen and a sample that is no field recording, trim and cue are offered and no toggle
    // is on; the header does not fall back to another tool.
    const struct {
        bool hasSample, field;
        std::optional<T> tool;
        std::vector<T> offered;
        std::optional<T> on;
    } cases[] = {
        {false, false, T::trim, {T::trim, T::cue}, T::trim},
        {false, true, T::tag, {T::trim, T::cue}, std::nullopt},  // no sample, no tag tool
        {true, false, T::tag, {T::trim, T::cue}, std::nullopt},  // the drawer keeps tag, none shows on
        {true, true, T::tag, {T::trim, T::cue, T::tag}, T::tag},
        {true, true, std::nullopt, {T::trim, T::cue, T::tag}, std::nullopt},
    };
    for (const auto& c : cases) {
        const Header shown = header(openOn(c.tool, c.hasSample, c.field));
        EXPECT_EQ(shown.tools, c.offered);
        EXPECT_EQ(shown.toolOn, c.on);
        // The header's list and availableTools are held to the same column, so a rule changed in
        // one place alone fails here.
        EXPECT_EQ(availableTools(c.hasSample, c.field), c.offered);
    }
}

TEST(SampleEditorPanelValues, HeaderGroupsFollowTheSampleAndZoom) {
    PanelFacts none = openOn(WaveformTool::trim, false);
    // Both zoom directions are allowed on purpose: zoomEnabled must still come out false, so the
    // absent sample decides and not the zoom limits.
    none.canZoomIn = none.canZoomOut = true;
    const Header empty = header(none);
    EXPECT_FALSE(empty.playEnabled);
    EXPECT_FALSE(empty.displaysEnabled);
    EXPECT_FALSE(empty.zoomEnabled);
    EXPECT_EQ(empty.name, std::nullopt);
    EXPECT_EQ(body(none), Body::placeholder);

    const struct {
        bool canIn, canOut;
        // Fit follows zooming out, not zooming in. In the first row the view is as close as it
        // goes (in false, out true) and Fit is on; in the second nothing wider exists, so Fit is
        // off together with Zoom Out.
        bool in, out, fit;
    } zooms[] = {{false, true, false, true, true}, {true, false, true, false, false}};
    for (const auto& z : zooms) {
        PanelFacts facts = openOn(WaveformTool::cue);
        facts.canZoomIn = z.canIn;
        facts.canZoomOut = z.canOut;
        const Header shown = header(facts);
        EXPECT_TRUE(shown.zoomEnabled);
        // The buttons are read by index, so the order out, in, fit is part of what is tested,
        // although the table lists in before out.
        EXPECT_EQ(shown.zoom[0].title, "Zoom Out");
        EXPECT_EQ(shown.zoom[0].enabled, z.out);
        EXPECT_EQ(shown.zoom[1].title, "Zoom In");
        EXPECT_EQ(shown.zoom[1].enabled, z.in);
        EXPECT_EQ(shown.zoom[2].title, "Fit");
        EXPECT_EQ(shown.zoom[2].enabled, z.fit);
        EXPECT_EQ(shown.name, "kick");
    }

    // The same facts are used twice with one flag changed, so the switch from play to stop can
    // come from anythingPlays alone.
    PanelFacts playing = openOn(std::nullopt);
    EXPECT_EQ(header(playing).playSymbol, "play.fill");
    playing.anythingPlays = true;
    EXPECT_EQ(header(playing).playSymbol, "stop.fill");
}

TEST(SampleEditorPanelValues, BodyIsTheEditorForOneFocusedSample) {
    // A selection of 0 or 1 records still shows the editor when there is a sample; the placeholder
    // starts at 2. Without a sample the placeholder shows even for a selection of 0.
    const struct {
        bool hasSample;
        std::size_t selected;
        Body body;
    } cases[] = {{true, 0, Body::editor}, {true, 1, Body::editor}, {true, 2, Body::placeholder},
                 {false, 0, Body::placeholder}};
    for (const auto& c : cases) {
        PanelFacts facts = openOn(WaveformTool::trim, c.hasSample);
        facts.selectedRecords = c.selected;
        EXPECT_EQ(body(facts), c.body) << c.selected;
    }
}

TEST(SampleEditorPanelValues, HintOnlyWhileTheInstructionsShow) {
    // The hint and the instructions button exclude each other: collapsed help gives no hint and
    // shows the button, expanded help gives a hint and hides it. With no tool chosen the hint
    // names the display, so those two rows differ in the display alone.
    const struct {
        bool expanded;
        std::optional<WaveformTool> tool;
        WaveformDisplay display;
        std::optional<std::string_view> hint;
        bool button;
    } cases[] = {
        {false, WaveformTool::trim, WaveformDisplay::waveform, std::nullopt, true},
        {true, WaveformTool::trim, WaveformDisplay::waveform, "Drag the green markers to trim.", false},
        {true, WaveformTool::tag, WaveformDisplay::waveform, "Drag across the sound to tag it.", false},
        {true, std::nullopt, WaveformDisplay::waveform, "Click the waveform to play from there.", false},
        {true, std::nullopt, WaveformDisplay::spectrogram, "Click the spectrogram to play from there.", false},
    };
    for (const auto& c : cases) {
        // No row here is a field recording, so the tag row passes a tool the header would not show
        // as on. The hint goes by the chosen tool all the same.
        PanelFacts facts = openOn(c.tool);
        facts.helpExpanded = c.expanded;
        facts.display = c.display;
        EXPECT_EQ(toolHint(facts), c.hint);
        EXPECT_EQ(header(facts).instructionsButton, c.button);
    }
}

TEST(SampleEditorPanelValues, LooksOfToolsAndDisplays) {
    EXPECT_EQ(look(WaveformTool::trim).title, "Trim");
    EXPECT_EQ(look(WaveformTool::cue).symbol, "mappin");
    EXPECT_EQ(look(WaveformTool::tag).help,
              "Tag tool: drag across a sound to mark it, drag a mark's ends to adjust it (G)");
    EXPECT_EQ(look(WaveformDisplay::spectrogram).symbol, "chart.bar.xaxis");
    EXPECT_EQ(look(WaveformDisplay::waveform).help, "Show the waveform");
    // Each look has to report the tool or display it was asked for, so an entry placed under the
    // wrong one fails even if its texts are not checked above.
    for (const WaveformTool tool : allWaveformTools) EXPECT_EQ(look(tool).tool, tool);
    for (const WaveformDisplay display : allWaveformDisplays) EXPECT_EQ(look(display).display, display);
}

TEST(SampleEditorPanelValues, NearestFadePresetKeepsTheEarlierOnATie) {
    // Fades are in seconds. 0.6 is 0.35 from 250 ms and 0.4 from 1 s, so 250 ms wins. 0.625 is
    // exactly 0.375 from both, and 2 is exactly 1 from both 1 s and 3 s; each tie goes to the
    // shorter preset. 10 lies past the last preset and takes 3 s.
    const struct {
        double fade;
        std::string_view title;
    } cases[] = {{0.6, "250 ms"}, {0.625, "250 ms"}, {0.1, "50 ms"}, {0.025, "Short"},
                 {2, "1 s"},      {10, "3 s"},       {0, "Short"},   {0.5, "250 ms"}};
    for (const auto& c : cases) EXPECT_EQ(fadePresets()[nearestFadePreset(c.fade)].title, c.title) << c.fade;
}

TEST(SampleEditorPanelValues, TrimLines) {
    // A trim that spans the whole sound is still written as a range; "Whole sound" is kept for no
    // trim at all. Lengths lose a decimal as they grow: 2 reads 2.00s, 10 reads 10.0s.
    EXPECT_EQ(trimLine(SampleTrim(0, 2, 1), 2), "0:00.000 – 0:02.000 (2.00s of 2.00s)");
    EXPECT_EQ(trimLine(SampleTrim(0.25, 1.5, 0), 10), "0:00.250 – 0:01.500 (1.25s of 10.0s)");
    EXPECT_EQ(trimLine(std::nullopt, 2), "Whole sound · 2.00s");
    // A length of 0 is left out instead of being written as 0.00s.
    EXPECT_EQ(trimLine(std::nullopt, 0), "Whole sound");
}

TEST(SampleEditorPanelValues, CueTexts) {
    EXPECT_EQ(addCueTitle(std::nullopt, 44'100), "Add Cue");
    // The position is in frames and is divided by the sample rate: 66,150 / 44,100 = 1.5 seconds.
    // With no position the title names no time.
    EXPECT_EQ(addCueTitle(66'150, 44'100), "Add Cue at 0:01.500");
    const struct {
        std::size_t rows;
        // Both lists take 26 per row until a cap: 3 rows give 78, 5 give 130. Six rows would need
        // 156, which is the cue list's cap, while the tag list already stops at 150. A seventh row
        // adds nothing to either.
        int cues, tags;
    } heights[] = {{0, 0, 0}, {3, 78, 78}, {5, 130, 130}, {6, 156, 150}, {7, 156, 150}};
    for (const auto& h : heights) {
        EXPECT_EQ(cueListHeight(h.rows), h.cues);
        EXPECT_EQ(tagListHeight(h.rows), h.tags);
    }
    // The first argument is the selected cue, if there is one, and the second is the cue being
    // drawn. Having no selection marks no cue.
    EXPECT_EQ(cueBadge(4, 4), CueBadge::selected);
    EXPECT_EQ(cueBadge(4, 5), CueBadge::plain);
    EXPECT_EQ(cueBadge(std::nullopt, 5), CueBadge::plain);
    // Unchanged text is not committed. Empty text counts as a change, so a label can be cleared.
    EXPECT_FALSE(commitsLabel("Drop", "Drop"));
    EXPECT_TRUE(commitsLabel("Drop 2", "Drop"));
    EXPECT_TRUE(commitsLabel("", "Drop"));
    EXPECT_EQ(playCueName(1), "Play cue 1");
    EXPECT_EQ(removeCueName(1), "Remove Cue 1");
}

TEST(SampleEditorPanelValues, TagTexts) {
    EXPECT_EQ(noTagsNote(WaveformTool::trim), "No tags yet. Choose the Tag tool to add one.");
    // Having no tool chosen reads like having another tool chosen: the note sends the user to the
    // Tag tool first, and the dragging advice waits until that tool is active.
    EXPECT_EQ(noTagsNote(std::nullopt), "No tags yet. Choose the Tag tool to add one.");
    EXPECT_EQ(noTagsNote(WaveformTool::tag), "No tags yet. Drag across the sound to tag it.");
    // Whole minutes are carried over: 65.25 seconds is 1 minute and 5.25 seconds, with the seconds
    // padded to two digits.
    EXPECT_EQ(tagRange(65.25, 70), "1:05.250 – 1:10.000");
    EXPECT_EQ(playTagHelp(1.5, 2), "Play from 0:01.500 to 0:02.000");
    EXPECT_EQ(soundLabel("Birds").title, "Birds");
}

TEST(SampleEditorPanelValues, EditTitleValuesAndButtons) {
    // A default SampleEdit means nothing was changed. The title's text and colour, whether the
    // section opens, and the two extra buttons must all agree on that, so the tests below put the
    // same default and the same +2 edit through each.
    EXPECT_EQ(editTitle({}).text, "Edit sound");
    EXPECT_EQ(editTitle({}).colour, TitleColour::primary);
    SampleEdit edited;
    edited.speedSemitones = 2;
    EXPECT_EQ(editTitle(edited).text, "Edit sound: +2.0 st");
    EXPECT_EQ(editTitle(edited).colour, TitleColour::accent);
    EXPECT_TRUE(editOpens(edited));
    EXPECT_FALSE(editOpens({}));
    EXPECT_EQ(editButtons({}), (std::vector<std::string_view>{"Edited", "Original"}));
    EXPECT_EQ(editButtons(edited), (std::vector<std::string_view>{"Edited", "Original", "Copy To…", "Reset"}));

    // A value that would round to 0.0 reads "off", whichever its sign, so no "+0.0" or "-0.0"
    // appears. 0.05 is the first listed value to round to 0.1, and positive values carry a plus
    // sign.
    const struct {
        double value;
        std::string_view text;
    } values[] = {{0.04, "off"}, {-0.04, "off"}, {0.05, "+0.1 st"}, {12, "+12.0 st"}, {-3.5, "-3.5 st"}};
    for (const auto& v : values) EXPECT_EQ(editValueText(v.value, "st"), v.text) << v.value;
}

TEST(SampleEditorPanelValues, FiltersMapLogarithmicallyAndSwitchOffAtTheirFarEnds) {
    // The slider position maps to 20 × 1000^position Hz: 0.5 gives 632 Hz, 0.75 gives about 3,557
    // Hz, shown as 3.6 kHz, and 0.9 gives about 10,024 Hz, shown as 10 kHz without a decimal. A
    // low pass is off from 0.99 up, while 0.989 still filters at 18.5 kHz; a high pass is off at
    // 0.01 and below.
    const struct {
        double position;
        bool lowPass;
        std::optional<std::string_view> text;  // none: off
    } cases[] = {
        {0.99, true, std::nullopt}, {1, true, std::nullopt},     {0.01, false, std::nullopt},
        {0, false, std::nullopt},   {0.5, true, "632 Hz"},        {0.5, false, "632 Hz"},
        {0.9, true, "10 kHz"},      {0.75, false, "3.6 kHz"},     {0.989, true, "18.5 kHz"},
    };
    for (const auto& c : cases) {
        const auto hertz = filterHertz(c.position, c.lowPass);
        EXPECT_EQ(filterText(hertz), c.text ? std::string(*c.text) : "off") << c.position;
    }
    // The unit is chosen before rounding: 999.6 is below 1,000, so it stays in Hz and then rounds
    // up to 1000.
    EXPECT_EQ(filterText(999.6), "1000 Hz");
    // A filter that is off sits at the end where it switches off: the top for a low pass, the
    // bottom for a high pass.
    EXPECT_DOUBLE_EQ(filterPosition(std::nullopt, true), 1);
    EXPECT_DOUBLE_EQ(filterPosition(std::nullopt, false), 0);
    EXPECT_NEAR(filterPosition(632.45553203367592, true), 0.5, 1e-12);
    EXPECT_DOUBLE_EQ(filterPosition(5, false), 0);  // below 20 Hz sits at the bottom
}

TEST(SampleEditorPanelValues, SliderStepsCoverTheRange) {
    // The range's lower end is step 0, and 0 semitones falls exactly on the middle step. 99 is
    // beyond the range and is held at the last step instead of running past it.
    EXPECT_EQ(sliderStep(-24, SampleEdit::speedRange), 0);
    EXPECT_EQ(sliderStep(0, SampleEdit::speedRange), sliderSteps / 2);
    EXPECT_EQ(sliderStep(99, SampleEdit::speedRange), sliderSteps);
    EXPECT_DOUBLE_EQ(sliderValue(sliderSteps, SampleEdit::gainRange), 12);
    EXPECT_DOUBLE_EQ(sliderValue(0, SampleEdit::gainRange), -24);
    // Turning a step into a value and back must give the same step, or a slider would shift when
    // its own value is written back. Division can leave the value a hair below the step, so
    // cutting off the fraction instead of rounding could lose one.
    for (const int step : {0, 1, 4'999, 7'500, sliderSteps})
        EXPECT_EQ(sliderStep(sliderValue(step, SampleEdit::gainRange), SampleEdit::gainRange), step);
}

}  // namespace
}  // namespace velk
