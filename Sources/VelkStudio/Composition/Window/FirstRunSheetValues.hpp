#pragma once

// What the first-run and report sheets show, as values: the welcome sheet,
// the guided tour's card, the crash report sheet and the label-sharing
// prompt. Texts, which controls show and which are enabled.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "VelkCore/Features/App/Diagnostics/CrashReport.hpp"
#include "VelkStudio/Composition/Values/ModelValues.hpp"
#include "VelkStudio/Composition/Window/Onboarding.hpp"

namespace velk {

namespace WelcomeSheetValues {
inline constexpr int width = 520;
inline constexpr std::string_view fallbackSymbol = "waveform.circle";
inline constexpr std::string_view notNow = "Not Now";
inline constexpr std::string_view tryDemo = "Try the Demo Sounds…";
inline constexpr std::string_view chooseFolder = "Choose Folder…";

// "No library yet? Try the 100 demo sounds."
std::string demoLine(std::size_t soundCount);
// Not while the demo sounds are downloaded, checked or copied.
bool demoEnabled(const DemoSetup& setup);
// The application's icon heads the sheet only when the program runs from
// its installed place: "<prefix>/bin/tessmere" beside "<prefix>/share/tessmere".
bool showsApplicationIcon(const std::optional<std::filesystem::path>& program,
                          const std::optional<std::filesystem::path>& resources);
}  // namespace WelcomeSheetValues

namespace TourCardValues {
inline constexpr int width = 400;
inline constexpr int inset = 14;
inline constexpr int cornerRadius = 12;
inline constexpr int symbolColumn = 28;
inline constexpr int shadowRadius = 10;
inline constexpr int shadowOffset = 4;
inline constexpr double shadowOpacity = 0.15;
inline constexpr std::string_view skip = "Skip Tour";

// "Tour, 2 of 3".
std::string accessibleName(const GuidedTour& tour);
// "Skip Tour" shows on every hint but the last.
bool showsSkip(const GuidedTour& tour);
// "Next", or "Done" on the last hint.
std::string_view nextTitle(const GuidedTour& tour);
}  // namespace TourCardValues

namespace CrashReportSheetValues {
inline constexpr int width = 560;
inline constexpr int reportHeight = 260;
inline constexpr std::string_view problemSymbol = "exclamationmark.triangle";
inline constexpr std::string_view reportName = "Report to send";
// A build that never sends says neither "send" nor "don't send".
inline constexpr std::string_view keptReportName = "Crash report";
inline constexpr std::string_view intro =
    "Below is the full report. No file paths, file names, or library data are included.";
inline constexpr std::string_view dontSend = "Don't Send";
inline constexpr std::string_view copyReport = "Copy Report";
inline constexpr std::string_view send = "Send";
inline constexpr std::string_view keepReport = "Keep Report";
inline constexpr std::string_view deleteReport = "Delete Report";

// "Tessmere quit unexpectedly", "Tessmere stopped responding".
std::string title(CrashReport::Kind kind);
// The caption naming the support address Copy Report writes to.
std::string keptCaption(std::string_view supportEmail);
// In a build with no report server: the report stays here, and where.
std::string keptLocallyCaption(std::string_view folder, bool mailsSupport);
// All three buttons wait while the report is on its way.
inline bool buttonsEnabled(bool sending) { return !sending; }
}  // namespace CrashReportSheetValues

namespace ContributionPromptValues {
inline constexpr int width = 460;
inline constexpr std::string_view askingTitle = "Share your labels?";
inline constexpr std::string_view doneTitle = "Labels shared";
inline constexpr std::string_view privacyPolicy = "Privacy Policy";
inline constexpr std::string_view notNow = "Not Now";
inline constexpr std::string_view share = "Share My Labels";
inline constexpr std::string_view done = "Done";
inline constexpr std::string_view notSetUpTitle = "Label sharing";
// A build with no label service: nothing can be shared, and nothing is.
inline constexpr std::string_view notSetUp =
    "Sharing labels is not set up in this build: there is no server to send them to, so nothing is sent. Your "
    "labels stay on this computer.";

enum class Phase { asking, done };
// Asking while no share has ended or the last one failed.
Phase phase(const std::optional<ContributionResult>& result);
// "You have 20 sounds categorized by hand ... stay on this computer."
std::string body(std::int64_t count);
std::string terms();
// The failure sentence shown in red while asking; none otherwise.
std::optional<std::string> failure(const std::optional<ContributionResult>& result);
inline bool shareEnabled(bool running) { return !running; }
}  // namespace ContributionPromptValues

}  // namespace velk
