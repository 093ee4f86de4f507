#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "VelkCore/Features/Music/Editor/SampleEditorDrawer.hpp"
#include "VelkCore/Model/Editing/SampleEdit.hpp"

namespace velk {

// What the sample editor panel shows, from the drawer, the focused sample and
// the model: the header, the hint, the body, and the trim, edit, cue and tag
// panels' texts and rules. Plain values; the widgets only draw them.
namespace SampleEditorPanelValues {

// Each tool's and display's look: title (the accessible name and the menus'
// entry), icon, tooltip and, for a tool, the hint while the instructions show.
struct ToolLook {
    WaveformTool tool;
    std::string_view title;
    std::string_view symbol;
    std::string_view help;
    std::string_view hint;
};
struct DisplayLook {
    WaveformDisplay display;
    std::string_view title;
    std::string_view symbol;
    std::string_view help;
};
const std::array<ToolLook, 3>& toolLooks();
const ToolLook& look(WaveformTool tool);
const std::array<DisplayLook, 2>& displayLooks();
const DisplayLook& look(WaveformDisplay display);

inline constexpr std::string_view compactTitle = "Sample Editor";
inline constexpr std::string_view compactSymbol = "waveform.path.badge.plus";
inline constexpr std::string_view compactNote = "Select a sample to edit it here.";
inline constexpr std::string_view closeTitle = "Close Sample Editor";
inline constexpr std::string_view closeHelp = "Close the sample editor";
inline constexpr std::string_view instructionsHelp = "Show the editor's instructions";
inline constexpr std::string_view playHelp = "Play the sample";
inline constexpr std::string_view stopHelp = "Stop the sample";
inline constexpr std::string_view placeholderText = "Select a sample to edit.";

// What the panel reads.
struct PanelFacts {
    SampleEditorDrawer::Presentation presentation = SampleEditorDrawer::Presentation::compact;
    std::optional<WaveformTool> tool;
    WaveformDisplay display = WaveformDisplay::waveform;
    bool helpExpanded = false;
    // The focused id names a record of the sample table.
    bool hasSample = false;
    bool fieldRecording = false;
    std::string name;
    // Records of the several-samples detail; 0 without one.
    std::size_t selectedRecords = 0;
    bool anythingPlays = false;
    bool canZoomIn = false;
    bool canZoomOut = false;
};

enum class Body { editor, placeholder };
std::string_view toString(Body body);  // "editor", "placeholder"

struct ZoomButton {
    std::string_view title;
    std::string_view symbol;
    std::string_view help;
    bool enabled;
    bool operator==(const ZoomButton&) const = default;
};

struct Header {
    bool playEnabled = false;
    std::string_view playSymbol;
    bool displaysEnabled = false;
    WaveformDisplay display = WaveformDisplay::waveform;
    std::vector<WaveformTool> tools;
    // The tool whose toggle is on: the drawer's, when offered.
    std::optional<WaveformTool> toolOn;
    bool zoomEnabled = false;
    std::array<ZoomButton, 3> zoom;
    std::optional<std::string> name;
    bool instructionsButton = false;
};

// Trim and cue always; tag for a focused field recording.
std::vector<WaveformTool> availableTools(bool hasSample, bool fieldRecording);
// The hint under the waveform: none while the instructions are folded.
std::optional<std::string_view> toolHint(const PanelFacts& facts);
Header header(const PanelFacts& facts);
Body body(const PanelFacts& facts);

// The trim panel.
struct FadePreset {
    std::string_view title;
    double seconds;
};
const std::array<FadePreset, 5>& fadePresets();
// The preset nearest a fade-out; on a tie the earlier one.
std::size_t nearestFadePreset(double fadeOut);
// "0:00.250 – 0:01.500" and "(1.25s of 2.00s)".
std::string trimRange(const SampleTrim& trim);
std::string trimPortion(const SampleTrim& trim, double duration);
// "Whole sound · 2.00s", or "Whole sound" without a length.
std::string wholeSound(double duration);
// The header's line, with a trim or without.
std::string trimLine(const std::optional<SampleTrim>& trim, double duration);
inline constexpr std::array<std::string_view, 3> trimButtons{"Remove Trim", "Copy To…", "Add to Drum Machine"};
inline constexpr int fadePickerWidth = 90;

// The cue panel.
std::string addCueTitle(std::optional<std::int64_t> startMarkerFrame, double rate);
enum class CueBadge { selected, plain };  // yellow, orange
CueBadge cueBadge(std::optional<std::int64_t> selectedCueID, std::int64_t cueID);
inline constexpr int rowHeight = 26;
int cueListHeight(std::size_t cues);  // min(26 n, 156)
// A label field commits only a text that differs from the stored label.
bool commitsLabel(std::string_view typed, std::string_view stored);
std::string playCueName(int number);    // "Play cue 2"
std::string removeCueName(int number);  // "Remove Cue 2"
inline constexpr std::string_view noCues = "No cue points yet.";
inline constexpr std::string_view addCueHelp =
    "Add cue at the spot you clicked (M); at the playhead if you haven't clicked";

// The tag panel.
struct SoundLabel {
    std::string title;
    std::string_view symbol;
};
// The sound's display name and symbol.
SoundLabel soundLabel(std::string_view sound);
int tagListHeight(std::size_t tags);  // min(26 n, 150)
std::string_view noTagsNote(std::optional<WaveformTool> tool);
std::string tagRange(double start, double end);
std::string playTagHelp(double start, double end);
inline constexpr std::string_view tagChooserHelp = "The sound for the next tag";

// The edit panel.
enum class TitleColour { primary, accent };
struct EditTitle {
    std::string text;
    TitleColour colour;
};
EditTitle editTitle(const SampleEdit& stored);
// The section opens for a sample whose stored edit is changed.
bool editOpens(const SampleEdit& stored);
// "off" for |value| < 0.05, else the value with one decimal and `unit`.
std::string editValueText(double value, std::string_view unit);
std::string filterText(std::optional<double> hertz);
// The filter sliders run over 0…1, logarithmic over 20…20,000 Hz; none at
// the end where the filter does nothing.
double filterPosition(std::optional<double> hertz, bool lowPass);
std::optional<double> filterHertz(double position, bool lowPass);
// The sliders' integer steps over a range.
inline constexpr int sliderSteps = 10'000;
int sliderStep(double value, ClosedRange range);
double sliderValue(int step, ClosedRange range);
// "Edited" and "Original", then "Copy To…" and "Reset" for a changed edit.
std::vector<std::string_view> editButtons(const SampleEdit& stored);

struct EditRow {
    std::string_view title;
    std::string_view help;
};
inline constexpr EditRow speedRow{"Speed", "Pitch and length together, like a tape: +12 is an octave up and half as long"};
inline constexpr EditRow volumeRow{"Volume", "Louder sounds are clipped at full scale"};
inline constexpr EditRow lowPassRow{"Low-pass", "Removes what is above this frequency"};
inline constexpr EditRow highPassRow{"High-pass", "Removes what is below this frequency"};

}  // namespace SampleEditorPanelValues

}  // namespace velk
