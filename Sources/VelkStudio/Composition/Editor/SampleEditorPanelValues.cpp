/*
 * Computes what the sample editor panel displays: header state, hints, trim, cue and tag texts,
 * list heights and slider positions. Everything follows from the arguments and a few constant
 * tables, so nothing here has to be called in a set order. The title, the opening state and the
 * buttons of the edit section all hang on whether the stored edit is neutral. The filter and
 * slider conversions come in opposite pairs that must be changed together.
 */
#include "VelkStudio/Composition/Editor/SampleEditorPanelValues.hpp"

#include <algorithm>
#include <cmath>

#include "VelkCore/Model/Vocabulary/SoundCategories.hpp"
#include "VelkCore/Support/Text/NumberText.hpp"
#include "VelkStudio/Composition/Format.hpp"

namespace velk::SampleEditorPanelValues {

namespace {

// look() uses the enum value as an index, so the rows must stand in the order of WaveformTool's
// values, and a new tool needs a row of its own.
constexpr std::array<ToolLook, 3> tools{{
    {WaveformTool::trim, "Trim", "scissors",
     "Trim tool: drag the markers to choose where the sound starts and ends (T)", "Drag the green markers to trim."},
    {WaveformTool::cue, "Cue", "mappin",
     "Cue tool: click to add a cue point, click a cue to remove it, drag to move it (C)",
     "Click to add a cue or remove one. Drag a cue to move it."},
    {WaveformTool::tag, "Tag", "tag", "Tag tool: drag across a sound to mark it, drag a mark's ends to adjust it (G)",
     "Drag across the sound to tag it."},
}};

// Indexed by enum value as well, so the same rule holds for WaveformDisplay.
constexpr std::array<DisplayLook, 2> displays{{
    {WaveformDisplay::waveform, "Waveform", "waveform", "Show the waveform"},
    {WaveformDisplay::spectrogram, "Spectrogram", "chart.bar.xaxis", "Show the spectrogram"},
}};

constexpr std::array<FadePreset, 5> fades{{{"Short", 0}, {"50 ms", 0.05}, {"250 ms", 0.25}, {"1 s", 1}, {"3 s", 3}}};

constexpr int cueListLimit = 156;
constexpr int tagListLimit = 150;
constexpr double offBelow = 0.05;
constexpr double lowestHertz = 20;
constexpr double highestHertz = 20'000;
constexpr double lowPassOffFrom = 0.99;
constexpr double highPassOffTo = 0.01;

// The limit is applied before narrowing to int, so a long list ends at the limit and an empty one
// has height 0.
int listHeight(std::size_t rows, int limit) {
    return static_cast<int>(std::min<std::size_t>(rows * rowHeight, static_cast<std::size_t>(limit)));
}

}  // namespace

const std::array<ToolLook, 3>& toolLooks() { return tools; }
const ToolLook& look(WaveformTool tool) { return tools[static_cast<std::size_t>(tool)]; }
const std::array<DisplayLook, 2>& displayLooks() { return displays; }
const DisplayLook& look(WaveformDisplay display) { return displays[static_cast<std::size_t>(display)]; }

std::string_view toString(Body body) { return body == Body::editor ? "editor" : "placeholder"; }

// Tag is the one tool with a condition: it needs a sample that is a field recording. The others
// are offered even with no sample.
std::vector<WaveformTool> availableTools(bool hasSample, bool fieldRecording) {
    std::vector<WaveformTool> offered;
    for (const WaveformTool tool : allWaveformTools)
        if (tool != WaveformTool::tag || (hasSample && fieldRecording)) offered.push_back(tool);
    return offered;
}

std::optional<std::string_view> toolHint(const PanelFacts& facts) {
    if (!facts.helpExpanded) return std::nullopt;
    // A chosen tool's hint wins over the display's, which appears only when no tool is on.
    if (facts.tool) return look(*facts.tool).hint;
    return facts.display == WaveformDisplay::spectrogram ? "Click the spectrogram to play from there."
                                                         : "Click the waveform to play from there.";
}

Header header(const PanelFacts& facts) {
    Header shown;
    shown.playEnabled = facts.hasSample;
    shown.playSymbol = facts.anythingPlays ? "stop.fill" : "play.fill";
    shown.displaysEnabled = facts.hasSample;
    shown.display = facts.display;
    shown.tools = availableTools(facts.hasSample, facts.fieldRecording);
    // A tool can still be chosen after the sound changes to one that does not offer it, such as
    // Tag; it is then not passed on as the lit button.
    if (facts.tool && std::find(shown.tools.begin(), shown.tools.end(), *facts.tool) != shown.tools.end())
        shown.toolOn = facts.tool;
    shown.zoomEnabled = facts.hasSample;
    // Fit shares Zoom Out's condition, because both can only show more of the recording.
    shown.zoom = {{{"Zoom Out", "minus.magnifyingglass", "Show more of the recording", facts.canZoomOut},
                   {"Zoom In", "plus.magnifyingglass", "Show a shorter part of the recording", facts.canZoomIn},
                   {"Fit", "arrow.left.and.right", "Fit the whole recording in the waveform", facts.canZoomOut}}};
    if (facts.hasSample) shown.name = facts.name;
    shown.instructionsButton = !facts.helpExpanded;
    return shown;
}

Body body(const PanelFacts& facts) {
    // Selecting two or more records brings up the placeholder even when a sample is present.
    return facts.hasSample && facts.selectedRecords < 2 ? Body::editor : Body::placeholder;
}

const std::array<FadePreset, 5>& fadePresets() { return fades; }

std::size_t nearestFadePreset(double fadeOut) {
    std::size_t best = 0;
    // The strict comparison keeps the earlier preset on a tie: a fade of 2 s is equally far from 1
    // s and 3 s and gets "1 s".
    for (std::size_t k = 1; k < fades.size(); ++k)
        if (std::abs(fades[k].seconds - fadeOut) < std::abs(fades[best].seconds - fadeOut)) best = k;
    return best;
}

std::string trimRange(const SampleTrim& trim) { return Format::clock(trim.start) + " – " + Format::clock(trim.end); }

std::string trimPortion(const SampleTrim& trim, double duration) {
    return "(" + Format::duration(trim.end - trim.start) + " of " + Format::duration(duration) + ")";
}

std::string wholeSound(double duration) {
    return duration > 0 ? "Whole sound · " + Format::duration(duration) : std::string("Whole sound");
}

std::string trimLine(const std::optional<SampleTrim>& trim, double duration) {
    return trim ? trimRange(*trim) + " " + trimPortion(*trim, duration) : wholeSound(duration);
}

std::string addCueTitle(std::optional<std::int64_t> startMarkerFrame, double rate) {
    if (!startMarkerFrame) return "Add Cue";
    // The rate is in frames per second and must not be zero: frame 96,000 at 48,000 reads as 2
    // seconds.
    return "Add Cue at " + Format::clock(static_cast<double>(*startMarkerFrame) / rate);
}

CueBadge cueBadge(std::optional<std::int64_t> selectedCueID, std::int64_t cueID) {
    // An empty selection equals no id, so every cue is then plain.
    return selectedCueID == cueID ? CueBadge::selected : CueBadge::plain;
}

int cueListHeight(std::size_t cues) { return listHeight(cues, cueListLimit); }

// The comparison is exact, so a change of case or spacing alone counts as an edit.
bool commitsLabel(std::string_view typed, std::string_view stored) { return typed != stored; }

std::string playCueName(int number) { return "Play cue " + std::to_string(number); }
std::string removeCueName(int number) { return "Remove Cue " + std::to_string(number); }

SoundLabel soundLabel(std::string_view sound) {
    return {SoundCategories::displayName(sound), SoundCategories::symbol(sound)};
}

int tagListHeight(std::size_t tags) { return listHeight(tags, tagListLimit); }

std::string_view noTagsNote(std::optional<WaveformTool> tool) {
    return tool == WaveformTool::tag ? "No tags yet. Drag across the sound to tag it."
                                     : "No tags yet. Choose the Tag tool to add one.";
}

std::string tagRange(double start, double end) { return Format::clock(start) + " – " + Format::clock(end); }
std::string playTagHelp(double start, double end) {
    return "Play from " + Format::clock(start) + " to " + Format::clock(end);
}

EditTitle editTitle(const SampleEdit& stored) {
    if (stored.isNeutral()) return {"Edit sound", TitleColour::primary};
    return {"Edit sound: " + stored.summary(), TitleColour::accent};
}

bool editOpens(const SampleEdit& stored) { return !stored.isNeutral(); }

std::string editValueText(double value, std::string_view unit) {
    // Sizes under 0.05 would round to a signed zero at one decimal, so −0.04 reads "off".
    if (std::abs(value) < offBelow) return "off";
    return NumberText::signedFixed(value, 1) + " " + std::string(unit);
}

std::string filterText(std::optional<double> hertz) { return hertz ? SampleEdit::hertz(*hertz) : "off"; }

double filterPosition(std::optional<double> hertz, bool lowPass) {
    // No filter sits at the end of the track where that filter cuts nothing: the top for a low
    // pass, the bottom for a high pass.
    if (!hertz) return lowPass ? 1 : 0;
    // The scale is logarithmic, so each octave takes the same travel: 20 Hz is 0, about 632 Hz is
    // 0.5 and 20 kHz is 1. Lower frequencies are lifted to 20 Hz, which keeps the logarithm from
    // going negative.
    return std::log(std::max(*hertz, lowestHertz) / lowestHertz) / std::log(highestHertz / lowestHertz);
}

std::optional<double> filterHertz(double position, bool lowPass) {
    // The last hundredth at the inactive end means no filter, so the user need not hit the exact
    // end. A low pass at 0.995 gives none, while 0.5 gives about 632 Hz.
    if (lowPass ? position >= lowPassOffFrom : position <= highPassOffTo) return std::nullopt;
    return lowestHertz * std::pow(highestHertz / lowestHertz, position);
}

int sliderStep(double value, ClosedRange range) {
    const double span = range.upperBound - range.lowerBound;
    // An empty, reversed or NaN span returns 0 before it can be divided by.
    if (!(span > 0)) return 0;
    // Values outside the range stick to its ends. In a range of −12 to 12, 6 lies at 0.75 of the
    // track.
    const double at = std::clamp((value - range.lowerBound) / span, 0.0, 1.0);
    return static_cast<int>(std::lround(at * sliderSteps));
}

double sliderValue(int step, ClosedRange range) {
    // The cast prevents an integer division. Since sliderStep rounds, a value that goes there and
    // back can shift by up to half a step.
    const double at = std::clamp(static_cast<double>(step) / sliderSteps, 0.0, 1.0);
    return range.lowerBound + at * (range.upperBound - range.lowerBound);
}

// The extra buttons are appended, so "Edited" and "Original" keep positions 0 and 1 in both cases.
std::vector<std::string_view> editButtons(const SampleEdit& stored) {
    std::vector<std::string_view> shown{"Edited", "Original"};
    if (!stored.isNeutral()) {
        shown.push_back("Copy To…");
        shown.push_back("Reset");
    }
    return shown;
}

}  // namespace velk::SampleEditorPanelValues
