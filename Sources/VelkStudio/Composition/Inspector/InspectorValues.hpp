#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/State/Library/SelectionState.hpp"

namespace velk {

struct FileMetadata;

// What the inspector column decides, without widgets: which of its three
// faces it shows, every text of the one-sample column and the wrapping of
// its chips. The widgets in Views/Inspector only draw these.

// ---- Which face -----------------------------------------------------------

enum class InspectorState { none, one, several };
std::string_view toString(InspectorState state);

struct InspectorChoice {
    InspectorState state = InspectorState::none;
    std::optional<SampleRecord> sample;  // one
    // Several: the detail it was chosen from, valid until the selection or
    // its records next change.
    const SelectionState::Detail* several = nullptr;
};

// A detail of two or more records shows them all; otherwise the focused
// sample when its record is known, else nothing. `find` looks a record up
// by id (null when there is none).
InspectorChoice inspectorChoice(const SelectionState::Detail* detail,
                                std::optional<std::int64_t> selectedID,
                                const std::function<const SampleRecord*(std::int64_t)>& find);

namespace InspectorTexts {
inline constexpr std::string_view noSample = "No sample selected";
inline constexpr std::string_view notFound = "Not found on disk. Put the file back or connect its drive, then Rescan.";
inline constexpr std::string_view play = "Play";
inline constexpr std::string_view stop = "Stop";
inline constexpr std::string_view findSimilar = "Find Similar";
inline constexpr std::string_view findSimilarHelp = "Narrow the list or the map to the sounds closest to this one";
inline constexpr std::string_view buildKit = "Build Kit";
inline constexpr std::string_view buildKitHelp = "Suggest matching drums around this sample";
inline constexpr std::string_view reveal = "Show in File Manager";
}  // namespace InspectorTexts

// ---- Header and transport -------------------------------------------------

// "" below 1 channel, "mono", "stereo", else "6 ch".
std::string channelsText(int channels);
// The facts row: the length (left out when it is empty), the rate in kHz
// ("44.1 kHz") when above 0, the channels when any, the extension in
// upper case.
std::vector<std::string> inspectorFacts(const SampleRecord& record);
// "never used" for no uses, else "last used " and the relative date.
std::string usageText(const SampleRecord& record, std::optional<double> now = std::nullopt);

struct FavoriteFace {
    std::string title;
    std::string symbol;
    std::string help;
    bool operator==(const FavoriteFace&) const = default;
};
FavoriteFace favoriteFace(bool isFavorite);

// The play button reads "Stop" only while this very sample plays.
bool showsStop(std::optional<std::int64_t> playingID, std::int64_t sampleID);

// "Fitted to project: 120 BPM (×1.25) and -2 st"; none for a rate of 1
// and no shift. The tempo part needs the project's tempo.
std::optional<std::string> fitNote(double rate, double semitones, std::optional<double> projectBPM);

// Where a sample's per-device settings come from.
enum class DeviceSettingsPlace {
    stick,      // on a drive whose device keeps per-sample settings
    nothing,    // on a drive whose device keeps none
    perDevice,  // one section per device of the settings
};
// `onDrive`: the sample lies on a connected drive; `driveSettings`: that
// drive was found, and whether its device keeps per-sample settings.
DeviceSettingsPlace deviceSettingsPlace(bool onDrive, std::optional<bool> driveSettings);

// ---- Properties -----------------------------------------------------------

struct PropertyRow {
    std::string label;
    std::string value;
    bool operator==(const PropertyRow&) const = default;
};

// "–" for an empty value.
std::string shownValue(const std::string& value);
// "Field recording, 12 parts" for a field recording, else the type text.
std::string typeValue(const SampleRecord& record, std::int64_t segmentCount);
// The line under "Properties" while nothing was measured ("Measuring…",
// "Not measured yet."); none once the sample has a loudness.
std::optional<std::string> notMeasuredText(const SampleRecord& record, bool isIndexing);
// The grid's rows in order, values as shown: category and moods as their
// menus' labels, the tempo as its field's text (loops only).
std::vector<PropertyRow> propertyRows(const SampleRecord& record, std::int64_t segmentCount);

// The tempo field's text from the tempo in force: "" without one, "120",
// "97.5".
std::string tempoText(const SampleRecord& record);
// The tempo typed into either tempo field, when it is a number from 20 to
// 400: a decimal comma is accepted ("98,5"), spaces and tabs around it are
// not part of it.
std::optional<double> parsedTempo(const std::string& text);
// "Detected: 119.7" or "Detected: none".
std::string detectedTempoHelp(const SampleRecord& record);

// A menu entry as a value: a command (optionally a toggle) or a separator.
struct InspectorMenuEntry {
    enum class Kind { command, toggle, separator };
    Kind kind = Kind::command;
    std::string title;
    bool isOn = false;
    // The category set (none: automatic), or the mood switched.
    std::optional<std::string> value;
    bool operator==(const InspectorMenuEntry&) const = default;
};

// The category menu's label: the display name of the category in force, or "None".
std::string categoryLabel(const SampleRecord& record);
// "Field recording", a separator, the other categories by display name;
// with a manual category a separator and "Use automatic (Kick)".
std::vector<InspectorMenuEntry> categoryMenu(const SampleRecord& record);
// "Detected: Kick" or "Detected: none".
std::string detectedCategoryHelp(const SampleRecord& record);

std::string moodLabel(const SampleRecord& record);
// The detected moods as one localised list.
std::string detectedMoods(const SampleRecord& record);
// A toggle per mood, on for the shown ones; with manual moods a separator
// and "Use automatic (…)".
std::vector<InspectorMenuEntry> moodMenu(const SampleRecord& record);
std::string detectedMoodsHelp(const SampleRecord& record);
// The undo name of switching `mood` on or off: "Add Mood Epic".
std::string moodStepName(const std::string& mood, bool on);
inline constexpr std::string_view automaticMoodsStep = "Use Automatic Moods";
// The shown moods after switching `mood`: appended when on (unless there),
// every occurrence removed when off.
std::vector<std::string> switchedMoods(std::vector<std::string> shown, const std::string& mood, bool on);

// ---- File information -----------------------------------------------------

// The grid's rows of the file's own metadata, empty values left out.
std::vector<PropertyRow> fileInfoRows(const FileMetadata& meta);

// ---- Similar sounds -------------------------------------------------------

// "Available once indexing finishes.", "Not analyzed yet.", "No similar
// samples found." or none.
std::optional<std::string> similarStatus(bool hasSnapshot, bool isIndexing, bool hasResults);
// The bar's value: the score from 0 to 1, negative as 0.
double similarBar(float score);

// ---- Flow layout ----------------------------------------------------------

struct FlowSize {
    double width = 0;
    double height = 0;
    bool operator==(const FlowSize&) const = default;
};
struct FlowPoint {
    double x = 0;
    double y = 0;
    bool operator==(const FlowPoint&) const = default;
};
struct FlowArrangement {
    FlowSize size;
    std::vector<FlowPoint> origins;
};
// Lines the children up left to right, starting a line when the next one
// would pass `maxWidth`; the first child of a line never wraps. Children
// of a line share its top edge.
FlowArrangement flowArrange(double maxWidth, double spacing, const std::vector<FlowSize>& children);
// The width a flow wraps at without a proposed width.
inline constexpr double flowDefaultWidth = 300;

}  // namespace velk
