#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "VelkCore/Features/Recording/Split/SplitAnalysis.hpp"

namespace velk {

// What the split sheet and its waveform strip show, decided without the
// toolkit: texts, sizes, slider scales, the summary's case and the strip's
// bands. The sheet reads the split state anew on every redraw.

namespace SplitSheetTexts {
inline constexpr std::string_view subtitle = "Cuts each recording at its silences into new WAV files.";
inline constexpr std::string_view couldNotRead = "Could not be read";
inline constexpr std::string_view preview = "Preview";
inline constexpr std::string_view stop = "Stop";
inline constexpr std::string_view previewHelp = "Plays the pieces one after the other until you stop it (Space)";
inline constexpr std::string_view asStored = "Plays as stored, without trims or edits.";
inline constexpr std::string_view fileName = "File name";
inline constexpr std::string_view sensitivity = "Sensitivity";
inline constexpr std::string_view low = "Low";
inline constexpr std::string_view high = "High";
inline constexpr std::string_view sensitivityHelp =
    "Higher counts quieter sounds as sound, so fewer silences are found";
inline constexpr std::string_view minimumSilence = "Minimum silence";
inline constexpr std::string_view minimumSilenceHelp = "A quiet stretch at least this long separates two sounds";
inline constexpr std::string_view secondsUnit = "s";
inline constexpr std::string_view listening = "Listening to the recordings…";
inline constexpr std::string_view noPieces =
    "No separate sounds found. Raise the sensitivity or shorten the minimum silence.";
inline constexpr std::string_view unreadable = "The recordings could not be read.";
inline constexpr std::string_view cancel = "Cancel";
inline constexpr std::string_view chooseFolder = "Choose Folder…";
}  // namespace SplitSheetTexts

namespace SplitSheetMetrics {
inline constexpr int width = 520;
inline constexpr int padding = 20;
inline constexpr int spacing = 14;
inline constexpr int valueWidth = 62;
inline constexpr int rowHeight = 26;
inline constexpr int listMaximum = 112;
inline constexpr double shownRowOpacity = 0.18;
inline constexpr double listOpacity = 0.4;
}  // namespace SplitSheetMetrics

namespace SplitSheetValues {

// "Split Recording" for one recording, else "Split 3 Recordings".
std::string title(std::size_t recordings);
// min(max(n, 1) × 26 + 4, 112): about four rows, then the list scrolls.
int listHeight(std::size_t entries);
bool listScrolls(std::size_t entries);

struct Row {
    enum class Status { measuring, pieces, failed };
    std::string name;
    std::string length;  // empty until measured
    Status status = Status::measuring;
    std::string statusText;  // "3 pieces", "Could not be read", "" while measuring
    bool operator==(const Row&) const = default;
};
Row row(const SplitAnalysis::Entry& entry);
// The entry with that id; none without one.
const SplitAnalysis::Entry* entry(const SplitAnalysis& analysis, const std::optional<std::string>& id);

// The preview button: "Preview" while stopped, "Stop" while running;
// disabled while stopped on a recording without pieces.
std::string_view previewTitle(bool running);
bool previewEnabled(std::size_t shownPieces, bool running);
// "Piece 2 of 3" while a piece sounds; none while stopped or pausing.
std::optional<std::string> pieceLine(std::optional<std::int64_t> playing, std::size_t shownPieces);
// The note for a shown recording with a piece longer than the preview plays.
std::optional<std::string> longPieceNote(const SplitAnalysis& analysis, const std::optional<std::string>& shown);

// The sensitivity slider: (-20 - level) / 60, so -20 dB is 0 and -80 dB is 1.
double sensitivityPosition(float levelDB);
std::string levelText(float levelDB);            // "-50 dB"
std::string levelAccessibleValue(float levelDB);  // "-50 decibels"
// The minimum-silence slider, logarithmic over 0.02 ... 5 s.
double minimumSilencePosition(double seconds);
double minimumSilenceSeconds(double position);
// 0 to 2 fraction digits in the user's locale; a typed text as the locale reads it.
std::string minimumSilenceText(double seconds);
std::optional<double> parseMinimumSilence(std::string_view text);

// "Named Rain walk 01, Rain walk 02, …"
std::string namesLine(std::string_view typedName);

struct Summary {
    enum class Kind { measuring, pieces, noPieces, unreadable };
    Kind kind = Kind::unreadable;
    std::string text;
    std::optional<std::string> warning;  // over 500 pieces
    bool operator==(const Summary&) const = default;
};
Summary summary(const SplitAnalysis& analysis);
bool canChooseFolder(const SplitAnalysis& analysis, bool flowRunning);

// Space: a text field being typed in keeps it; else it toggles the preview
// when the shown recording has pieces or the preview runs.
bool spaceTogglesPreview(bool typingInField, std::size_t shownPieces, bool previewRunning);

}  // namespace SplitSheetValues

// ---- The strip ---------------------------------------------------------------

namespace SplitStripMetrics {
inline constexpr int height = 96;
inline constexpr double cornerRadius = 6;
inline constexpr double waveformInset = 3;
inline constexpr double numberedWidth = 14;
inline constexpr double numberSize = 9;
inline constexpr double numberInsetX = 3;
inline constexpr double numberInsetY = 2;
inline constexpr double backgroundOpacity = 0.4;
}  // namespace SplitStripMetrics

// One piece as the strip draws it.
struct SplitBand {
    double x0 = 0;
    double x1 = 0;
    double fillOpacity = 0;  // accent
    double edgeOpacity = 0;  // accent
    double edgeWidth = 0;
    bool playing = false;    // bold number in the primary colour
    std::optional<std::int64_t> number;  // from 1, when 14 points wide or more
    bool operator==(const SplitBand&) const = default;
};

namespace SplitStrip {
// Nothing without a positive duration.
std::vector<SplitBand> bands(double width, double duration, const std::vector<TimeSpan>& spans,
                             std::optional<std::int64_t> playing);
bool drawsWaveform(bool hasPeaks, double duration);
bool showsSpinner(bool isMeasuring, std::size_t pieces);
// A click plays a piece only with a duration and pieces.
bool clickPlays(double duration, std::size_t pieces);
// The piece under x, else the nearest (the earlier on a tie).
std::int64_t pieceAt(double x, double width, double duration, const std::vector<TimeSpan>& spans);
std::string accessibleLabel(std::string_view name);  // "Waveform of Rain"
std::string accessibleValue(std::size_t pieces);     // "3 pieces"
}  // namespace SplitStrip

}  // namespace velk
