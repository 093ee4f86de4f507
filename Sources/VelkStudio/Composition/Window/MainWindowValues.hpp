#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "VelkCore/Features/Library/List/Filtering/LibraryPhase.hpp"
#include "VelkCore/Features/Library/List/Filtering/LibraryViewMode.hpp"
#include "VelkStudio/Composition/InterfaceValues.hpp"
#include "VelkStudio/Composition/Window/WindowLayout.hpp"

namespace velk {

class MainQueue;

// ---- The main area: what the detail column shows between the filter bar
// and the drawers.

enum class MainAreaContent : std::uint8_t { blank, emptyLibrary, driveBrowser, library };
std::string_view toString(MainAreaContent content);

struct MainAreaInputs {
    bool hasRoots = false;
    LibraryPhase::State phase = LibraryPhase::State::opening;
    bool driveAreaSelected = false;  // the sidebar names a drive area
    bool hasDevices = false;
    ViewMode viewMode = ViewMode::library;
    bool collectionChosen = false;
    bool collectionFound = false;  // the chosen collection's record exists
    bool frozen = false;
    bool inspectorFloats = false;
};

struct MainAreaLayout {
    MainAreaContent content = MainAreaContent::blank;
    bool filterBar = false;
    bool collectionHeader = false;
    ViewMode viewMode = ViewMode::library;  // the library's content
    bool tableEnabled = true;
    bool floatingInspector = false;
    bool operator==(const MainAreaLayout&) const = default;
};

MainAreaLayout mainAreaLayout(const MainAreaInputs& in);

// ---- The inspector's two switches over the shared layout: shown at all,
// and presented as the split view's column. Neither changes the width.

namespace InspectorPlacement {
enum class Kind : std::uint8_t { docked, floating, hidden };
std::string_view toString(Kind kind);

bool showInspector(const InspectorLayout& layout);
InspectorLayout settingShowInspector(InspectorLayout layout, bool show);
bool dockedInspector(const InspectorLayout& layout);
// Closing the column of a floating inspector keeps it shown: the splitter
// collapses the column on its own while the card floats.
InspectorLayout settingDockedInspector(InspectorLayout layout, bool docked);
Kind kind(const InspectorLayout& layout);
// The View menu's command: hidden becomes shown and shown hidden, both chosen.
InspectorLayout toggled(InspectorLayout layout);
std::string_view commandTitle(const InspectorLayout& layout);
}  // namespace InspectorPlacement

// ---- A view mode's content is built a moment after a plain placeholder
// shows, so switching modes paints at once.

class TabReadiness {
public:
    static constexpr std::chrono::milliseconds delay{16};

    explicit TabReadiness(MainQueue& queue);
    ~TabReadiness();
    TabReadiness(const TabReadiness&) = delete;
    TabReadiness& operator=(const TabReadiness&) = delete;

    // The content for `mode` appears: placeholder now, content after the delay.
    void appear(ViewMode mode);
    bool isReady() const { return ready_; }
    ViewMode mode() const { return mode_; }
    // Called when ready turns true.
    std::function<void()> onReady;

private:
    MainQueue& queue_;
    std::shared_ptr<std::uint64_t> generation_;
    ViewMode mode_ = ViewMode::library;
    bool ready_ = false;
};

// The placeholder's fill: the window's background in the list, the map's
// in the map and places.
enum class SkeletonFill : std::uint8_t { windowBackground, mapBackground };
SkeletonFill skeletonFill(ViewMode mode);

// Indexing that stops finishes the demo set-up; the first value is only taken in.
class IndexingStopWatch {
public:
    explicit IndexingStopWatch(bool initial) : last_(initial) {}
    // True when indexing has just stopped.
    bool changed(bool isIndexing) {
        const bool stopped = last_ && !isIndexing;
        last_ = isIndexing;
        return stopped;
    }

private:
    bool last_;
};

// ---- Shared panel components.

struct DrawerPlayFace {
    std::string title;   // "Play" or "Stop"
    std::string symbol;  // "play.fill" or "stop.fill"
    bool enabled = true;
    std::string help;
    bool operator==(const DrawerPlayFace&) const = default;
};
DrawerPlayFace drawerPlayFace(bool isPlaying, bool isEnabled, const std::string& playHelp, const std::string& stopHelp);

namespace FileNameTemplate {
// The template with "{token}" added at the end; the template is not checked.
std::string appending(const std::string& current, std::string_view token);
std::string reset();
}  // namespace FileNameTemplate

// The desktop's accessibility settings the panels follow; all off when the
// desktop does not say.
struct AccessibilityPreferences {
    bool reduceTransparency = false;
    bool increaseContrast = false;
    bool reduceMotion = false;
    bool operator==(const AccessibilityPreferences&) const = default;

    // From the desktop settings portal's values by namespace and key (none:
    // not set): "org.freedesktop.appearance" "contrast" 1 is more contrast,
    // "reduced-motion" 1 less motion; GNOME's "enable-animations" false is
    // less motion too. No portal key names transparency.
    using PortalRead = std::function<std::optional<std::int64_t>(std::string_view nameSpace, std::string_view key)>;
    static AccessibilityPreferences fromPortal(const PortalRead& read);
};

// Floating panels are opaque when transparency is reduced or contrast raised,
// with screenshot runs able to force either.
bool panelSurfaceIsOpaque(const AccessibilityPreferences& preferences);
bool panelSurfaceIsOpaque(const AccessibilityPreferences& preferences, const PanelAccessibilityPolicy::Environment& environment);

// ---- The empty library.

struct EmptyLibraryContent {
    std::string symbol = "waveform.circle";
    std::string sentence;
    std::string chooseTitle = "Choose Folder…";
    std::string demoTitle = "Add Demo Sounds…";
    bool demoEnabled = true;
    bool operator==(const EmptyLibraryContent&) const = default;
};
// `demoBusy`: downloading, verifying or copying.
EmptyLibraryContent emptyLibraryContent(bool demoBusy);

// ---- The status bar.

struct StatusBarInputs {
    bool joinRunning = false;
    bool splitRunning = false;
    std::optional<std::pair<std::int64_t, std::int64_t>> splitProgress;  // done, total
    struct Demo {
        bool verifying = false;
        std::int64_t bytes = 0, total = 0;
    };
    std::optional<Demo> demoProgress;
    struct Indexing {
        std::int64_t total = 0, done = 0;
        std::string currentName;
    };
    std::optional<Indexing> indexingProgress;
    bool isIndexing = false;
    std::string statusMessage;
    LibraryPhase::State phase = LibraryPhase::State::opening;
    std::int64_t shown = 0, listTotal = 0;
    bool rankedBySound = false;  // the list is ordered by how well sounds match
    std::int64_t failedCount = 0;
    std::string patternSaveProblem;
    bool demoRetry = false;
    ViewMode viewMode = ViewMode::library;
    std::size_t selectedCount = 0, mapSelectedCount = 0;
    std::optional<std::string> undoName;  // the newest undoable step
    bool loop = false;
    std::string locale;  // ICU name; empty: the default
};

struct StatusBarContent {
    enum class Activity : std::uint8_t {
        join, splitSpinner, splitBar, demoVerifying, demoDownloading, indexingProgress, indexingMessage, opening,
        refreshing, countLine
    };
    enum class Indicator : std::uint8_t { none, spinner, bar };
    enum class Action : std::uint8_t { none, cancelJoin, cancelSplit, cancelDemo, stopIndexing };

    static constexpr double height = 36;

    Activity activity = Activity::countLine;
    Indicator indicator = Indicator::none;
    double barWidth = 0;
    double barValue = 0;  // 0...1
    Action action = Action::none;
    std::string buttonTitle;  // "Cancel" or "Stop"
    std::string text;
    std::string secondaryText;  // the file being listened to
    // The count line.
    std::string failedText;
    std::string messageText;  // what the last operation said, once it ended
    std::optional<std::string> patternProblem;  // its tooltip
    bool demoRetry = false;
    // Beside it and at the end.
    std::string selectionText;
    std::optional<std::string> undoTitle;
    bool loopOn = false;
    std::string loopTooltip;

    static constexpr std::string_view patternNotSaved = "Pattern not saved";
    static constexpr std::string_view demoNotAdded = "· The demo sounds were not added.";
    static constexpr std::string_view tryAgain = "Try Again";
    static constexpr std::string_view loopTitle = "Loop Playback";

    bool operator==(const StatusBarContent&) const = default;
};
std::string_view toString(StatusBarContent::Activity activity);

StatusBarContent statusBarContent(const StatusBarInputs& in);

// A status text on the bar's one line: its lines joined by single spaces,
// the spaces around each break dropped. The bar shortens it to its room and
// its tooltip shows the text as it came.
std::string statusLine(std::string_view text);

}  // namespace velk
