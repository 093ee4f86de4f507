/*
 * Derives what the main window shows from plain inputs: the main area, inspector placement, panel
 * looks and status bar are each computed afresh by functions that keep nothing between calls.
 * Where several states hold at once, the order of the tests decides which one is shown.
 * TabReadiness is the exception: it keeps state and uses the main queue to delay a mode's content,
 * with a shared generation number telling a current wait from an outdated one.
 */
#include "VelkStudio/Composition/Window/MainWindowValues.hpp"

#include <algorithm>

#include "VelkCore/Features/Library/Export/ExportNaming.hpp"
#include "VelkCore/Features/Library/List/Table/SampleTable.hpp"
#include "VelkCore/Support/Concurrency/MainQueue.hpp"
#include "VelkCore/Support/Text/ByteCountText.hpp"
#include "VelkCore/Support/Text/Plural.hpp"
#include "VelkStudio/Composition/Window/MenuValues.hpp"
#include "VelkCore/Model/Product/ProductIdentity.hpp"

namespace velk {

std::string_view toString(MainAreaContent content) {
    switch (content) {
    case MainAreaContent::blank: return "blank";
    case MainAreaContent::emptyLibrary: return "emptyLibrary";
    case MainAreaContent::driveBrowser: return "driveBrowser";
    case MainAreaContent::library: return "library";
    }
    // Reached only by a value outside the enumerators; leaving the switch without a default lets
    // compilers warn when a new enumerator has no name.
    return "blank";
}

// A selected drive area wins over the library, but only while devices exist; without them the
// selection is ignored and the roots decide. The filter bar and collection header stay off outside
// the library, and there tableEnabled keeps its default of true even when frozen.
MainAreaLayout mainAreaLayout(const MainAreaInputs& in) {
    MainAreaLayout out;
    out.viewMode = in.viewMode;
    if (in.driveAreaSelected && in.hasDevices) {
        out.content = MainAreaContent::driveBrowser;
    } else if (in.hasRoots) {
        out.content = MainAreaContent::library;
        out.filterBar = true;
        out.collectionHeader = in.viewMode == ViewMode::library && in.collectionChosen && in.collectionFound;
        out.tableEnabled = !in.frozen;
    } else {
        // Having no roots counts as an empty library only once the opening phase is over; until
        // then the area stays blank.
        out.content = in.phase == LibraryPhase::State::opening ? MainAreaContent::blank : MainAreaContent::emptyLibrary;
    }
    // The blank area shows nothing, not even the card.
    out.floatingInspector = in.inspectorFloats && out.content != MainAreaContent::blank;
    return out;
}

namespace InspectorPlacement {

std::string_view toString(Kind kind) {
    switch (kind) {
    case Kind::docked: return "docked";
    case Kind::floating: return "floating";
    case Kind::hidden: return "hidden";
    }
    return "hidden";
}

bool showInspector(const InspectorLayout& layout) { return layout.isShown(); }

// Works on its own copy, so the caller must store the returned layout for the choice to take
// effect.
InspectorLayout settingShowInspector(InspectorLayout layout, bool show) {
    layout.userSet(show);
    return layout;
}

// While the layout has no width, the chosen state answers instead of isFloating(). A shown
// inspector with a width is docked exactly when it does not float.
bool dockedInspector(const InspectorLayout& layout) {
    if (!layout.isShown()) return false;
    if (!layout.width) return layout.state.chosen;
    return !layout.isFloating();
}

InspectorLayout settingDockedInspector(InspectorLayout layout, bool docked) {
    if (!docked && layout.isFloating()) return layout;
    layout.userSet(docked);
    return layout;
}

// Docked is tested first so that the result agrees with dockedInspector(). A layout that is
// neither docked nor floating reads as hidden, even if isShown() is true.
Kind kind(const InspectorLayout& layout) {
    if (dockedInspector(layout)) return Kind::docked;
    if (layout.isFloating()) return Kind::floating;
    return Kind::hidden;
}

InspectorLayout toggled(InspectorLayout layout) {
    layout.userSet(!layout.isShown());
    return layout;
}

std::string_view commandTitle(const InspectorLayout& layout) {
    return layout.isShown() ? "Hide Inspector" : "Show Inspector";
}

}  // namespace InspectorPlacement

TabReadiness::TabReadiness(MainQueue& queue) : queue_(queue), generation_(std::make_shared<std::uint64_t>(0)) {}

TabReadiness::~TabReadiness() {
    // A wait still queued finds a newer generation and does nothing.
    ++*generation_;
}

// Each call outdates the waits before it. With calls at 0 and 10 ms, the first wait ends at 16 ms
// holding number 1, finds 2 and returns; the second ends at 26 ms and makes the content ready.
// Calling again with the same mode also returns to the placeholder.
void TabReadiness::appear(ViewMode mode) {
    mode_ = mode;
    ready_ = false;
    const std::uint64_t mine = ++*generation_;
    std::weak_ptr<std::uint64_t> generation = generation_;
    // The raw `this` is touched only after the generation check. The lock keeps the counter alive,
    // not this object, so the callback and the destructor have to run on the same thread.
    queue_.postAfter(delay, [this, generation, mine] {
        const auto current = generation.lock();
        if (!current || *current != mine) return;
        ready_ = true;
        // Runs after ready_ is set, so a handler that asks isReady() gets true.
        if (onReady) onReady();
    });
}

SkeletonFill skeletonFill(ViewMode mode) {
    return mode == ViewMode::library ? SkeletonFill::windowBackground : SkeletonFill::mapBackground;
}

DrawerPlayFace drawerPlayFace(bool isPlaying, bool isEnabled, const std::string& playHelp, const std::string& stopHelp) {
    if (isPlaying) return DrawerPlayFace{"Stop", "stop.fill", isEnabled, stopHelp};
    return DrawerPlayFace{"Play", "play.fill", isEnabled, playHelp};
}

namespace FileNameTemplate {
std::string appending(const std::string& current, std::string_view token) {
    return current + "{" + std::string(token) + "}";
}
std::string reset() { return std::string(ExportNaming::defaultTemplate); }
}  // namespace FileNameTemplate

AccessibilityPreferences AccessibilityPreferences::fromPortal(const PortalRead& read) {
    AccessibilityPreferences result;
    if (!read) return result;
    result.increaseContrast = read("org.freedesktop.appearance", "contrast") == 1;
    const auto motion = read("org.freedesktop.appearance", "reduced-motion");
    const auto animations = read("org.gnome.desktop.interface", "enable-animations");
    // An explicit reduced-motion value outranks the animation setting: 0 there with animations off
    // leaves motion on. Animations count only when the first key gives no value.
    result.reduceMotion = motion == 1 || (!motion && animations == 0);
    return result;
}

// Reads the same two variables as the overload below, which passes no environment; a change to the
// rule belongs in both.
bool panelSurfaceIsOpaque(const AccessibilityPreferences& preferences,
                          const PanelAccessibilityPolicy::Environment& environment) {
    return PanelAccessibilityPolicy::override("TESSMERE_SNAPSHOT_REDUCE_TRANSPARENCY", preferences.reduceTransparency,
                                              environment) ||
           PanelAccessibilityPolicy::override("TESSMERE_SNAPSHOT_INCREASE_CONTRAST", preferences.increaseContrast,
                                              environment);
}

bool panelSurfaceIsOpaque(const AccessibilityPreferences& preferences) {
    return PanelAccessibilityPolicy::override("TESSMERE_SNAPSHOT_REDUCE_TRANSPARENCY", preferences.reduceTransparency) ||
           PanelAccessibilityPolicy::override("TESSMERE_SNAPSHOT_INCREASE_CONTRAST", preferences.increaseContrast);
}

EmptyLibraryContent emptyLibraryContent(bool demoBusy) {
    EmptyLibraryContent content;
    content.sentence = "Point " + std::string(ProductIdentity::name) + " at your sample folder";
    content.demoEnabled = !demoBusy;
    return content;
}

std::string_view toString(StatusBarContent::Activity activity) {
    using A = StatusBarContent::Activity;
    switch (activity) {
    case A::join: return "join";
    case A::splitSpinner: return "splitSpinner";
    case A::splitBar: return "splitBar";
    case A::demoVerifying: return "demoVerifying";
    case A::demoDownloading: return "demoDownloading";
    case A::indexingProgress: return "indexingProgress";
    case A::indexingMessage: return "indexingMessage";
    case A::opening: return "opening";
    case A::refreshing: return "refreshing";
    case A::countLine: return "countLine";
    }
    return "countLine";
}

namespace {

using Content = StatusBarContent;

// Sets the fields common to every activity, keeping the button's title in step with its action. A
// new action is titled "Cancel" unless it gets its own case, and none leaves the title empty.
void activity(Content& out, Content::Activity kind, Content::Indicator indicator, Content::Action action,
              std::string text) {
    out.activity = kind;
    out.indicator = indicator;
    out.action = action;
    switch (action) {
    case Content::Action::none: break;
    case Content::Action::stopIndexing: out.buttonTitle = "Stop"; break;
    default: out.buttonTitle = "Cancel"; break;
    }
    out.text = std::move(text);
}

// Holds the bar within its range when the counts disagree: 12 done of 10 gives 1.2 and is drawn as
// 1.
void bar(Content& out, double width, double value) {
    out.barWidth = width;
    out.barValue = std::clamp(value, 0.0, 1.0);
}

std::string lld(std::int64_t n, std::string_view locale) { return Plural::grouped(n, locale); }

}  // namespace

// The first matching branch takes the line: joining, splitting, demo, indexing, library phase,
// then the count. Failures, the last message, the pattern problem and the demo retry are filled
// only with the count line, so running work hides them. Selection, undo and loop are set after the
// chain and accompany every activity.
StatusBarContent statusBarContent(const StatusBarInputs& in) {
    using A = Content::Activity;
    using I = Content::Indicator;
    using C = Content::Action;
    Content out;
    if (in.joinRunning) {
        activity(out, A::join, I::spinner, C::cancelJoin, "Joining samples…");
    } else if (in.splitRunning) {
        // The bar needs a total of at least 1, which also keeps the division below from dividing
        // by zero; otherwise a spinner shows.
        if (in.splitProgress && in.splitProgress->second >= 1) {
            const auto [done, total] = *in.splitProgress;
            activity(out, A::splitBar, I::bar, C::cancelSplit,
                     "Splitting recording (" + lld(done, in.locale) + "/" + lld(total, in.locale) + ")");
            bar(out, 160, static_cast<double>(done) / static_cast<double>(total));
        } else {
            activity(out, A::splitSpinner, I::spinner, C::cancelSplit, "Splitting recording…");
        }
    } else if (in.demoProgress) {
        const auto& demo = *in.demoProgress;
        if (demo.verifying) {
            activity(out, A::demoVerifying, I::spinner, C::cancelDemo, "Checking the demo sounds…");
        } else {
            activity(out, A::demoDownloading, I::bar, C::cancelDemo,
                     "Downloading demo sounds (" + fileSizeText(demo.bytes, in.locale) + " of " +
                         fileSizeText(demo.total, in.locale) + ")");
            // An unknown or zero total draws an empty bar, unlike indexing, where a total of zero
            // draws a full one.
            bar(out, 80, demo.total < 1 ? 0 : static_cast<double>(demo.bytes) / static_cast<double>(demo.total));
        }
    } else if (in.indexingProgress && in.isIndexing) {
        // Progress left over after indexing ends is ignored, because the branch asks for
        // isIndexing too.
        const auto& progress = *in.indexingProgress;
        activity(out, A::indexingProgress, I::bar, C::stopIndexing,
                 "Listening to samples (" + lld(progress.done, in.locale) + "/" + lld(progress.total, in.locale) + ")");
        bar(out, 160, progress.total == 0 ? 1.0 : static_cast<double>(progress.done) / static_cast<double>(progress.total));
        out.secondaryText = progress.currentName;
    } else if (in.isIndexing) {
        // With no progress yet, the status message is the main text; on the count line the same
        // input becomes the secondary messageText.
        activity(out, A::indexingMessage, I::spinner, C::stopIndexing, in.statusMessage);
    } else if (in.phase == LibraryPhase::State::opening) {
        activity(out, A::opening, I::spinner, C::none, "Opening library…");
    } else if (in.phase == LibraryPhase::State::refreshing) {
        activity(out, A::refreshing, I::spinner, C::none, "Updating library…");
    } else {
        // A ranked list says so: its count alone reads like the whole library.
        std::string count = SampleCount::summary(in.shown, in.listTotal, in.locale);
        if (in.rankedBySound && in.shown > 0) count += ", best matches first";
        activity(out, A::countLine, I::none, C::none, std::move(count));
        if (in.failedCount >= 1) out.failedText = "· " + lld(in.failedCount, in.locale) + " couldn't be read";
        // An operation that ended says so here, or the user cannot tell it ran.
        if (!in.statusMessage.empty()) out.messageText = "· " + in.statusMessage;
        if (!in.patternSaveProblem.empty()) out.patternProblem = in.patternSaveProblem;
        out.demoRetry = in.demoRetry;
    }
    // The map has its own selection count; every other mode uses the list's. A single selected
    // sound is not mentioned, as the text starts at 2.
    const std::size_t selected = in.viewMode == ViewMode::map ? in.mapSelectedCount : in.selectedCount;
    if (selected >= 2) out.selectionText = "· " + lld(static_cast<std::int64_t>(selected), in.locale) + " selected";
    if (in.undoName) out.undoTitle = "Undo " + *in.undoName;
    out.loopOn = in.loop;
    const std::string key = menuKey("L", true, true).text();
    out.loopTooltip = in.loop ? "Playback loops until stopped (" + key + ")" : "Playback plays once (" + key + " loops it)";
    return out;
}

// For example, "Done. \r\n\n  3 files" becomes "Done. 3 files". Only spaces and tabs touching a
// break are dropped; those inside a line, or at the very start or end of the text, stay. The
// characters compared are all ASCII, so multi-byte UTF-8 passes through whole.
std::string statusLine(std::string_view text) {
    std::string line;
    line.reserve(text.size());
    bool broken = false;
    for (const char c : text) {
        if (c == '\n' || c == '\r') {
            while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.pop_back();
            broken = true;
            continue;
        }
        // The space waits for the next visible character, so a run of breaks adds just one and a
        // trailing break adds none. Breaks at the start add none either, since the line is still
        // empty.
        if (broken) {
            if (c == ' ' || c == '\t') continue;
            if (!line.empty()) line += ' ';
            broken = false;
        }
        line += c;
    }
    return line;
}

}  // namespace velk
