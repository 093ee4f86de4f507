#pragma once

// Release notes as the update prompt and Help > Release Notes show them: the
// change log's small Markdown dialect read into styled lines, and the texts
// of the two alerts. Pure and free of the toolkit; the notes view turns the
// lines into a text document.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "VelkCore/Features/Updates/ChangelogNotes.hpp"
#include "VelkCore/Model/Product/ReleaseVersion.hpp"
#include "VelkStudio/Composition/Window/RootPresentationValues.hpp"

namespace velk {

struct ReleaseUpdate;

namespace UpdateReleaseNotes {

// A stretch of one line in one inline style. Links keep only their text.
struct Run {
    std::string text;
    bool strong = false;
    bool emphasis = false;
    bool code = false;
    bool operator==(const Run&) const = default;
};

enum class LineKind : std::uint8_t { heading, bullet, paragraph };

struct Line {
    LineKind kind = LineKind::paragraph;
    int level = 0;  // headings: 1 to 6
    std::vector<Run> runs;
    // The runs' texts joined.
    std::string text() const;
    bool operator==(const Line&) const = default;
};

// Which of the system's text sizes a line is set in.
enum class FontSize : std::uint8_t { body, title2, title3 };
enum class FontWeight : std::uint8_t { regular, semibold, bold };

// The paragraph and font of a line, in points.
struct LineStyle {
    double spacingBefore = 0;
    double spacingAfter = 0;
    double lineSpacing = 0;
    // Lines after the first start this far in (bullets hang).
    double headIndent = 0;
    FontSize size = FontSize::body;
    FontWeight weight = FontWeight::regular;
    bool operator==(const LineStyle&) const = default;
};

inline constexpr double paragraphSpacing = 6;
inline constexpr double lineSpacing = 2;
inline constexpr double bulletIndent = 14;
inline constexpr double headingSpacing = 4;
inline constexpr double majorHeadingSpacingBefore = 14;  // levels 1 and 2
inline constexpr double minorHeadingSpacingBefore = 8;   // levels 3 to 6

// The label above the notes, and what stands in place of empty notes.
inline constexpr std::string_view title = "Release Notes";
inline constexpr std::string_view unavailable = "Release notes are not available for this update.";
inline constexpr double unavailableWidth = 380;
inline constexpr double unavailableHeight = 36;

// Hard-wrapped lines joined, then each non-empty line read as a heading
// ("## Fixes"), a bullet ("  - item" becomes "  • item") or a paragraph,
// with strong, emphasis and code runs. A line whose marks do not pair up
// keeps them as plain text.
std::vector<Line> formatted(std::string_view notes);
// The inline runs of one line.
std::vector<Run> inlineRuns(std::string_view line);

LineStyle style(const Line& line);
// The heading font: title 2 bold up to level 2, title 3 semibold at 3, body
// semibold from 4.
FontSize headingSize(int level);
FontWeight headingWeight(int level);
// A size in points from the body text's size, as the system's text styles
// scale it.
double pointSize(FontSize size, double bodyPointSize);

// The notes area for a screen's visible frame; none: no screen.
ReleaseNotesLayout size(std::optional<std::pair<double, double>> visibleFrame);

}  // namespace UpdateReleaseNotes

namespace UpdateAlertTexts {
// "A new Tessmere beta is available" or "... update is available".
std::string promptTitle(const ReleaseUpdate& update);
// "Version 1.5.0 is ready."
std::string promptMessage(const ReleaseUpdate& update);
// Update (default), Later (Escape), Skip This Update.
AlertValue prompt(const ReleaseUpdate& update);
inline constexpr std::size_t updateButton = 0;
inline constexpr std::size_t laterButton = 1;
inline constexpr std::size_t skipButton = 2;

// Help > Release Notes: the shipped notes, or the sentence saying they are
// missing; the version line only when a version is known.
AlertValue releaseNotes(const std::optional<std::string>& notes, const std::optional<ReleaseVersion>& version);
// "Tessmere 1.4.0 is the latest version available."
std::string latest(const ReleaseVersion& installed);
// "Could not check for updates. " and the reason.
std::string checkFailed(const std::string& reason);
}  // namespace UpdateAlertTexts

}  // namespace velk
