/*
 * Checks the values that decide what the main window shows, by passing input structs to functions
 * and comparing what comes back. The larger tests walk a table of cases in which a small helper
 * starts from a ready state and changes a few fields, and a label names the failing case. Objects
 * that remember something, such as the tab wait and the indexing watch, are driven through a
 * sequence of calls, so the order of lines in those tests is part of what they check. Time,
 * environment variables and desktop settings are all supplied by the tests themselves.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>

#include "VelkCore/Support/Concurrency/MainQueue.hpp"
#include "VelkStudio/Composition/Window/MainWindowValues.hpp"

namespace velk {
namespace {

using namespace std::chrono_literals;
using Phase = LibraryPhase::State;

// The content is chosen first and limits the rest. The filter bar goes with the library content,
// and the collection header also needs a chosen collection, its record, and the list as view mode.
TEST(MainAreaLayout, ChoosesTheContentAndWhatStandsAboveIt) {
    struct Case {
        const char* what;
        MainAreaInputs in;
        MainAreaContent content;
        bool filterBar, header;
    };
    const auto with = [](auto change) {
        MainAreaInputs in;
        // Default inputs are still in the opening phase, which gives the blank area when there are
        // no folders. Starting from ready lets a case name just the fields it is about.
        in.phase = Phase::ready;
        change(in);
        return in;
    };
    // Without folders, the opening phase alone gives the blank area; ready, refreshing and failed
    // all give the invitation. Selecting the drive area changes nothing until a device is present.
    const Case cases[] = {
        {"no folder while opening", with([](auto& i) { i.phase = Phase::opening; }), MainAreaContent::blank, false, false},
        {"no folder, ready", with([](auto&) {}), MainAreaContent::emptyLibrary, false, false},
        {"no folder, refreshing", with([](auto& i) { i.phase = Phase::refreshing; }), MainAreaContent::emptyLibrary, false, false},
        {"no folder, failed", with([](auto& i) { i.phase = Phase::failed; }), MainAreaContent::emptyLibrary, false, false},
        {"folders", with([](auto& i) { i.hasRoots = true; }), MainAreaContent::library, true, false},
        {"drive area without devices, folders",
         with([](auto& i) { i.hasRoots = true; i.driveAreaSelected = true; }), MainAreaContent::library, true, false},
        {"drive area without devices, no folder", with([](auto& i) { i.driveAreaSelected = true; }),
         MainAreaContent::emptyLibrary, false, false},
        {"drive browser hides bar and header",
         with([](auto& i) {
             i.hasRoots = true; i.driveAreaSelected = true; i.hasDevices = true;
             // The collection is chosen and found on purpose: that would bring up the header over
             // the list, so the case proves that the drive browser takes precedence.
             i.collectionChosen = true; i.collectionFound = true;
         }),
         MainAreaContent::driveBrowser, false, false},
        {"collection in the list",
         with([](auto& i) { i.hasRoots = true; i.collectionChosen = true; i.collectionFound = true; }),
         MainAreaContent::library, true, true},
        {"collection without its record", with([](auto& i) { i.hasRoots = true; i.collectionChosen = true; }),
         MainAreaContent::library, true, false},
        {"collection in the map",
         with([](auto& i) {
             // Differs from the list case in the view mode alone, which is enough to take the
             // header away while the filter bar stays.
             i.hasRoots = true; i.collectionChosen = true; i.collectionFound = true; i.viewMode = ViewMode::map;
         }),
         MainAreaContent::library, true, false},
        {"collection in places",
         with([](auto& i) {
             i.hasRoots = true; i.collectionChosen = true; i.collectionFound = true; i.viewMode = ViewMode::places;
         }),
         MainAreaContent::library, true, false},
    };
    for (const auto& c : cases) {
        const MainAreaLayout layout = mainAreaLayout(c.in);
        EXPECT_EQ(layout.content, c.content) << c.what;
        EXPECT_EQ(layout.filterBar, c.filterBar) << c.what;
        EXPECT_EQ(layout.collectionHeader, c.header) << c.what;
    }
}

TEST(MainAreaLayout, FreezingDisablesOnlyTheTableAndTheCardFloatsOverEveryContentButBlank) {
    MainAreaInputs in;
    in.hasRoots = true;
    in.frozen = true;
    in.inspectorFloats = true;
    // Runs through every view mode, so freezing can't switch the view or hide the floating card in
    // one of them unnoticed.
    for (const ViewMode mode : allViewModes) {
        in.viewMode = mode;
        const auto layout = mainAreaLayout(in);
        EXPECT_FALSE(layout.tableEnabled);
        EXPECT_EQ(layout.viewMode, mode);
        EXPECT_TRUE(layout.floatingInspector);
    }
    in.frozen = false;
    EXPECT_TRUE(mainAreaLayout(in).tableEnabled);

    // Fresh inputs have neither folders nor a ready phase. Setting the phase then moves from the
    // blank area to the empty library, where the card may float.
    MainAreaInputs empty;
    empty.inspectorFloats = true;
    EXPECT_FALSE(mainAreaLayout(empty).floatingInspector);  // opening: the blank area
    empty.phase = Phase::ready;
    EXPECT_TRUE(mainAreaLayout(empty).floatingInspector);
}

InspectorLayout at(bool shown, bool chosen, std::optional<double> width) {
    InspectorLayout layout(shown, chosen);
    // Assigns the field directly instead of calling windowWidthChanged, so a case describes one
    // finished layout and not the outcome of a resize.
    layout.width = width;
    return layout;
}

TEST(InspectorPlacement, DockedFloatingOrHiddenByWidthAndChoice) {
    using K = InspectorPlacement::Kind;
    struct Case {
        InspectorLayout layout;
        K kind;
    };
    // A chosen inspector floats at a width of 1289 and docks at 1289.5, so the half point pins the
    // limit closely. One that isn't shown stays hidden at 1000 and at 1400 alike, whatever the
    // choice.
    const Case cases[] = {
        {at(true, false, std::nullopt), K::hidden},  // before any width: only when chosen
        {at(true, true, std::nullopt), K::docked},
        {at(true, true, 1289), K::floating},
        {at(true, true, 1289.5), K::docked},
        {at(true, false, 1400), K::docked},
        {at(false, true, 1400), K::hidden},
        {at(false, true, 1000), K::hidden},
    };
    for (const auto& c : cases) {
        // The width identifies the failing case, with -1 printed when there is none.
        EXPECT_EQ(InspectorPlacement::kind(c.layout), c.kind) << c.layout.width.value_or(-1);
    }
}

TEST(InspectorPlacement, TheSplitterClosingAFloatingColumnKeepsItShown) {
    const InspectorLayout floating = at(true, true, 1289);
    // A floating inspector has no docked column, so the splitter reporting that column as closed
    // must not count as the user hiding it. The layout comes back unchanged.
    EXPECT_EQ(InspectorPlacement::settingDockedInspector(floating, false), floating);

    const InspectorLayout docked = at(true, false, 1400);
    // At 1400 the column really is docked, so closing it hides the inspector and records that as a
    // choice. The width is carried over untouched.
    const InspectorLayout closed = InspectorPlacement::settingDockedInspector(docked, false);
    EXPECT_FALSE(closed.isShown());
    EXPECT_TRUE(closed.state.chosen);
    EXPECT_EQ(closed.width, 1400);
    // Opening it again restores shown but doesn't take back the choice: the starting layout was
    // unchosen, this one is chosen.
    EXPECT_EQ(InspectorPlacement::settingDockedInspector(closed, true), at(true, true, 1400));
    EXPECT_EQ(InspectorPlacement::settingShowInspector(docked, false), at(false, true, 1400));
}

TEST(InspectorPlacement, AnUnchosenInspectorFollowsTheWidthAndTheToggleMakesItChosen) {
    InspectorLayout layout;  // shown, not chosen, no width
    layout.windowWidthChanged(1289);
    EXPECT_EQ(InspectorPlacement::kind(layout), InspectorPlacement::Kind::hidden);
    EXPECT_EQ(InspectorPlacement::commandTitle(layout), "Show Inspector");
    // An unchosen inspector needs more room than a chosen one. At 1329 it is still hidden, though
    // a chosen one docks from 1289.5, and one more unit of width docks it.
    layout.windowWidthChanged(1329);
    EXPECT_EQ(InspectorPlacement::kind(layout), InspectorPlacement::Kind::hidden);
    layout.windowWidthChanged(1330);
    EXPECT_EQ(InspectorPlacement::kind(layout), InspectorPlacement::Kind::docked);
    EXPECT_EQ(InspectorPlacement::commandTitle(layout), "Hide Inspector");

    layout = InspectorPlacement::toggled(InspectorPlacement::toggled(layout));  // hidden, then shown: chosen
    EXPECT_TRUE(layout.state.chosen);
    // The two toggles look like no change, but they left the inspector chosen. Narrowing to 1200
    // therefore makes it float, where the unchosen one was hidden at 1289.
    layout.windowWidthChanged(1200);
    EXPECT_EQ(InspectorPlacement::kind(layout), InspectorPlacement::Kind::floating);
}

TEST(TabReadiness, ShowsThePlaceholderFor16MillisecondsAfterEverySwitch) {
    // Time on this queue moves when the test advances it, so the 16 millisecond limit can be
    // checked from both sides, at 15 and at 16, without sleeping.
    ManualMainQueue queue;
    TabReadiness readiness(queue);
    int readies = 0;
    readiness.onReady = [&] { ++readies; };
    readiness.appear(ViewMode::library);
    EXPECT_FALSE(readiness.isReady());
    queue.advance(15ms);
    EXPECT_FALSE(readiness.isReady());
    queue.advance(1ms);
    EXPECT_TRUE(readiness.isReady());

    // A switch before the wait is over: only the newest wait counts.
    readiness.appear(ViewMode::map);
    // The switch takes readiness away at once, before the queue moves, so the old tab's ready
    // state can't carry over to the new one.
    EXPECT_FALSE(readiness.isReady());
    queue.advance(10ms);
    readiness.appear(ViewMode::places);
    // Counted from the switch to the map, this is 20 ms. The map's wait would have ended at 16,
    // but the switch to places at 10 replaced it, and the new one ends at 26.
    queue.advance(10ms);
    EXPECT_FALSE(readiness.isReady());
    queue.advance(6ms);
    EXPECT_TRUE(readiness.isReady());
    EXPECT_EQ(readiness.mode(), ViewMode::places);
    // Once for the library and once for places. The map's overtaken wait must not report, or this
    // would be 3.
    EXPECT_EQ(readies, 2);

    EXPECT_EQ(skeletonFill(ViewMode::library), SkeletonFill::windowBackground);
    EXPECT_EQ(skeletonFill(ViewMode::map), SkeletonFill::mapBackground);
    EXPECT_EQ(skeletonFill(ViewMode::places), SkeletonFill::mapBackground);
}

TEST(TabReadiness, AWaitThatOutlivesItsOwnerDoesNothing) {
    ManualMainQueue queue;
    auto readiness = std::make_unique<TabReadiness>(queue);
    bool called = false;
    readiness->onReady = [&] { called = true; };
    readiness->appear(ViewMode::map);
    // The queue outlives the object and its wait is still pending. Advancing by 20 ms passes the
    // 16 at which it would have ended, so a wait that still used its owner would reach a destroyed
    // object here.
    readiness.reset();
    queue.advance(20ms);
    EXPECT_FALSE(called);
}

TEST(IndexingStopWatch, FinishesOnceWhenIndexingStopsAndNeverForTheFirstValue) {
    // The constructor takes the current state as the starting point, so the first call already has
    // something to compare with. Of the four calls, just the step from true to false reports a
    // finish; repeating false doesn't.
    IndexingStopWatch quiet(false);
    EXPECT_FALSE(quiet.changed(false));
    EXPECT_FALSE(quiet.changed(true));
    EXPECT_TRUE(quiet.changed(false));
    EXPECT_FALSE(quiet.changed(false));

    // A watch created in the middle of indexing still reports the end, although it never saw the
    // start.
    IndexingStopWatch busy(true);
    EXPECT_TRUE(busy.changed(false));
}

TEST(SharedPanels, PlayButtonFaceAndFileNameTemplate) {
    EXPECT_EQ(drawerPlayFace(true, false, "Play the pattern", "Stop the pattern"),
              (DrawerPlayFace{"Stop", "stop.fill", false, "Stop the pattern"}));
    EXPECT_EQ(drawerPlayFace(false, true, "Play the pattern", "Stop the pattern"),
              (DrawerPlayFace{"Play", "play.fill", true, "Play the pattern"}));

    std::string name = FileNameTemplate::reset();
    EXPECT_EQ(name, "{name}");
    // Appending wraps the token in braces and puts it at the end. The same token may appear twice,
    // and the text already there isn't parsed: an unclosed brace is kept as it is.
    name = FileNameTemplate::appending(FileNameTemplate::appending(name, "bpm"), "bpm");
    EXPECT_EQ(name, "{name}{bpm}{bpm}");
    EXPECT_EQ(FileNameTemplate::appending("not {checked", "n"), "not {checked{n}");
}

TEST(SharedPanels, SurfacesTurnOpaqueForAccessibilityAndForScreenshotRuns) {
    using Env = std::map<std::string, std::string>;
    struct Case {
        const char* what;
        AccessibilityPreferences system;
        Env env;
        bool opaque;
    };
    const AccessibilityPreferences off;
    const AccessibilityPreferences reduced{true, false, false};
    const AccessibilityPreferences contrast{false, true, false};
    // The two override variables count only when the screenshot variable is present too. In such a
    // run they can work both ways: 1 makes the surface opaque on a system that asked for nothing,
    // and 0 undoes the system's own wish for less transparency.
    const Case cases[] = {
        {"nothing asked", off, {}, false},
        {"reduce transparency", reduced, {}, true},
        {"more contrast", contrast, {}, true},
        {"variables without a screenshot run", off, {{"TESSMERE_SNAPSHOT_REDUCE_TRANSPARENCY", "1"}}, false},
        {"screenshot run forcing opaque", off,
         {{"TESSMERE_SNAPSHOT", ""}, {"TESSMERE_SNAPSHOT_REDUCE_TRANSPARENCY", "1"}}, true},
        {"screenshot run forcing contrast", off,
         {{"TESSMERE_SNAPSHOT", "1"}, {"TESSMERE_SNAPSHOT_INCREASE_CONTRAST", "1"}}, true},
        {"screenshot run overriding the system", reduced,
         {{"TESSMERE_SNAPSHOT", "1"}, {"TESSMERE_SNAPSHOT_REDUCE_TRANSPARENCY", "0"},
          {"TESSMERE_SNAPSHOT_INCREASE_CONTRAST", "0"}},
         false},
    };
    for (const auto& c : cases) {
        // Looks in the case's own map, so variables set on the machine running the tests can't
        // change the outcome. A missing name gives null, which keeps it apart from a variable that
        // is set.
        const auto lookup = [&](std::string_view name) -> std::optional<std::string> {
            const auto found = c.env.find(std::string(name));
            return found == c.env.end() ? std::nullopt : std::optional<std::string>(found->second);
        };
        EXPECT_EQ(panelSurfaceIsOpaque(c.system, lookup), c.opaque) << c.what;
    }
}

TEST(AccessibilityPreferences, ReadFromThePortalsKeys) {
    using Values = std::map<std::string, std::int64_t>;
    // Keys in the map are the namespace and the key joined by a slash. A key that isn't listed
    // reads as null, as if the desktop didn't offer that setting.
    const auto read = [](Values values) {
        return AccessibilityPreferences::fromPortal([values](std::string_view ns, std::string_view key) {
            const auto found = values.find(std::string(ns) + "/" + std::string(key));
            return found == values.end() ? std::nullopt : std::optional<std::int64_t>(found->second);
        });
    };
    EXPECT_EQ(read({}), AccessibilityPreferences{});
    // With no reader at all the result is the same as with a reader that finds nothing: the
    // defaults.
    EXPECT_EQ(AccessibilityPreferences::fromPortal(nullptr), AccessibilityPreferences{});
    EXPECT_TRUE(read({{"org.freedesktop.appearance/contrast", 1}}).increaseContrast);
    EXPECT_FALSE(read({{"org.freedesktop.appearance/contrast", 0}}).increaseContrast);
    EXPECT_TRUE(read({{"org.freedesktop.appearance/reduced-motion", 1}}).reduceMotion);
    // This key has the opposite sense: 0 means animations are off, which counts as a wish for
    // reduced motion.
    EXPECT_TRUE(read({{"org.gnome.desktop.interface/enable-animations", 0}}).reduceMotion);
    // The portal's own key wins over the desktop's.
    EXPECT_FALSE(read({{"org.freedesktop.appearance/reduced-motion", 0},
                       {"org.gnome.desktop.interface/enable-animations", 0}})
                     .reduceMotion);
}

TEST(EmptyLibrary, InvitesByTheProductsNameAndOffersTheDemoUnlessItIsBusy) {
    const auto idle = emptyLibraryContent(false);
    EXPECT_EQ(idle.sentence, "Point Tessmere at your sample folder");
    EXPECT_EQ(idle.chooseTitle, "Choose Folder…");
    EXPECT_EQ(idle.demoTitle, "Add Demo Sounds…");
    EXPECT_TRUE(idle.demoEnabled);
    EXPECT_FALSE(emptyLibraryContent(true).demoEnabled);
}

StatusBarInputs ready() {
    StatusBarInputs in;
    in.phase = Phase::ready;
    // A fixed locale keeps the number texts the same on every machine; the expected "1,234" relies
    // on its grouping.
    in.locale = "en_US";
    return in;
}

TEST(StatusBar, OneActivityByPriority) {
    using A = StatusBarContent::Activity;
    using I = StatusBarContent::Indicator;
    struct Case {
        const char* what;
        StatusBarInputs in;
        A activity;
        I indicator;
        std::string button, text;
        double bar;
    };
    const auto with = [](auto change) {
        StatusBarInputs in = ready();
        change(in);
        return in;
    };
    // Sets both the flag and the progress, 4 of 10 done. Cases reuse it to put a join on top of
    // running indexing, and to clear the flag again and leave stale progress behind.
    const auto indexing = [](StatusBarInputs& in) {
        in.isIndexing = true;
        in.indexingProgress = StatusBarInputs::Indexing{10, 4, "Kick.wav"};
    };
    // When several jobs run, one line wins: a join comes before indexing. A total of 0 is handled
    // per job, as no fraction can be formed: a split falls back to the spinner, the demo download
    // keeps its bar at 0, and indexing shows a full bar. Otherwise the bar is done over total, so
    // 3 of 4 gives 0.75. Progress without the indexing flag is ignored, and a failed phase shows
    // the ordinary count.
    const Case cases[] = {
        {"a join during indexing", with([&](auto& i) { indexing(i); i.joinRunning = true; }), A::join, I::spinner,
         "Cancel", "Joining samples…", 0},
        {"split without progress", with([](auto& i) { i.splitRunning = true; }), A::splitSpinner, I::spinner, "Cancel",
         "Splitting recording…", 0},
        {"split total 0", with([](auto& i) { i.splitRunning = true; i.splitProgress = std::pair{0, 0}; }),
         A::splitSpinner, I::spinner, "Cancel", "Splitting recording…", 0},
        {"split 3 of 4", with([](auto& i) { i.splitRunning = true; i.splitProgress = std::pair{3, 4}; }), A::splitBar,
         I::bar, "Cancel", "Splitting recording (3/4)", 0.75},
        {"demo checking", with([](auto& i) { i.demoProgress = StatusBarInputs::Demo{true, 5, 10}; }),
         A::demoVerifying, I::spinner, "Cancel", "Checking the demo sounds…", 0},
        {"demo total unknown", with([](auto& i) { i.demoProgress = StatusBarInputs::Demo{false, 5000, 0}; }),
         A::demoDownloading, I::bar, "Cancel", "Downloading demo sounds (5 KB of 0 bytes)", 0},
        {"demo half", with([](auto& i) { i.demoProgress = StatusBarInputs::Demo{false, 1'500'000, 3'000'000}; }),
         A::demoDownloading, I::bar, "Cancel", "Downloading demo sounds (1.5 MB of 3 MB)", 0.5},
        {"indexing", with(indexing), A::indexingProgress, I::bar, "Stop", "Listening to samples (4/10)", 0.4},
        {"indexing total 0",
         with([](auto& i) { i.isIndexing = true; i.indexingProgress = StatusBarInputs::Indexing{0, 0, ""}; }),
         A::indexingProgress, I::bar, "Stop", "Listening to samples (0/0)", 1},
        {"progress left after indexing", with([&](auto& i) { indexing(i); i.isIndexing = false; }), A::countLine,
         I::none, "", "0 samples", 0},
        {"indexing without progress", with([](auto& i) { i.isIndexing = true; i.statusMessage = "Mapping sounds"; }),
         A::indexingMessage, I::spinner, "Stop", "Mapping sounds", 0},
        {"opening", with([](auto& i) { i.phase = Phase::opening; }), A::opening, I::spinner, "", "Opening library…", 0},
        {"refreshing", with([](auto& i) { i.phase = Phase::refreshing; }), A::refreshing, I::spinner, "",
         "Updating library…", 0},
        {"failed", with([](auto& i) { i.phase = Phase::failed; i.shown = 3; i.listTotal = 3; }), A::countLine, I::none,
         "", "3 samples", 0},
    };
    for (const auto& c : cases) {
        const auto out = statusBarContent(c.in);
        EXPECT_EQ(out.activity, c.activity) << c.what;
        EXPECT_EQ(out.indicator, c.indicator) << c.what;
        EXPECT_EQ(out.buttonTitle, c.button) << c.what;
        EXPECT_EQ(out.text, c.text) << c.what;
        EXPECT_DOUBLE_EQ(out.barValue, c.bar) << c.what;
    }
    auto listening = with(indexing);
    EXPECT_EQ(statusBarContent(listening).secondaryText, "Kick.wav");
    EXPECT_EQ(statusBarContent(listening).barWidth, 160);
    // With the current name cleared, the text beside the bar is empty as well, while the progress
    // itself stays set.
    listening.indexingProgress->currentName.clear();
    EXPECT_EQ(statusBarContent(listening).secondaryText, "");
    EXPECT_EQ(statusBarContent(with([](auto& i) { i.demoProgress = StatusBarInputs::Demo{}; })).barWidth, 80);
}

TEST(StatusBar, TheCountLineAndWhatStandsBesideIt) {
    StatusBarInputs in = ready();
    in.shown = 12;
    in.listTotal = 1234;
    auto out = statusBarContent(in);
    EXPECT_EQ(out.text, "12 of 1,234 samples");
    in.rankedBySound = true;
    EXPECT_EQ(statusBarContent(in).text, "12 of 1,234 samples, best matches first");
    // The ranking is still switched on here, but with no results there is no order to speak of, so
    // the addition about best matches disappears.
    in.shown = 0;
    EXPECT_EQ(statusBarContent(in).text, "0 of 1,234 samples");
    in.shown = 12;
    in.rankedBySound = false;
    // These checks look at the result of the first call, made before the ranking changed. They
    // show that each extra is absent by default, so the values set next are what bring them out.
    EXPECT_EQ(out.failedText, "");
    EXPECT_FALSE(out.patternProblem);
    EXPECT_FALSE(out.demoRetry);
    EXPECT_EQ(out.selectionText, "");
    EXPECT_FALSE(out.undoTitle);

    in.failedCount = 1;
    in.patternSaveProblem = "Disk full";
    in.demoRetry = true;
    in.selectedCount = 1;
    in.undoName = "Set Category";
    out = statusBarContent(in);
    EXPECT_EQ(out.failedText, "· 1 couldn't be read");
    EXPECT_EQ(out.patternProblem, "Disk full");
    EXPECT_TRUE(out.demoRetry);
    EXPECT_EQ(out.selectionText, "");  // one selected sample says nothing
    EXPECT_EQ(out.undoTitle, "Undo Set Category");

    in.selectedCount = 2;
    EXPECT_EQ(statusBarContent(in).selectionText, "· 2 selected");
    in.viewMode = ViewMode::map;  // the map counts its own selection
    // selectedCount is still 2, so reading the wrong counter would show up as "2 selected" or, in
    // the next check, as text where none is expected.
    in.mapSelectedCount = 3;
    EXPECT_EQ(statusBarContent(in).selectionText, "· 3 selected");
    in.mapSelectedCount = 0;
    EXPECT_EQ(statusBarContent(in).selectionText, "");

    // The count line's extras belong to the count line only.
    in.isIndexing = true;
    out = statusBarContent(in);
    EXPECT_EQ(out.failedText, "");
    EXPECT_FALSE(out.demoRetry);
    // Unlike the failed count and the demo retry, the undo title isn't tied to the count line and
    // stays available while indexing runs.
    EXPECT_EQ(out.undoTitle, "Undo Set Category");
}

// What an operation said when it ended (written where, what was copied)
// stays beside the count line; while a job runs the job's own line shows.
TEST(StatusBar, TheLastMessageStandsBesideTheCountLine) {
    StatusBarInputs in = ready();
    in.shown = 3;
    in.listTotal = 3;
    EXPECT_EQ(statusBarContent(in).messageText, "");
    // The same field serves as the main text while indexing has no progress to show. With no job
    // running it moves beside the count, set off by a dot.
    in.statusMessage = "Saved Loop.wav in /home/me/Music";
    auto out = statusBarContent(in);
    EXPECT_EQ(out.text, "3 samples");
    EXPECT_EQ(out.messageText, "· Saved Loop.wav in /home/me/Music");
    in.joinRunning = true;
    EXPECT_EQ(statusBarContent(in).messageText, "");
}

TEST(StatusBar, TheLoopToggleNamesTheDesktopsKey) {
    StatusBarInputs in = ready();
    auto out = statusBarContent(in);
    EXPECT_FALSE(out.loopOn);
    EXPECT_EQ(out.loopTooltip, "Playback plays once (Ctrl+Shift+L loops it)");
    // The tooltip describes the current state, not what the key would do next, so both texts must
    // change together with the flag. The key is named in either state.
    in.loop = true;
    out = statusBarContent(in);
    EXPECT_TRUE(out.loopOn);
    EXPECT_EQ(out.loopTooltip, "Playback loops until stopped (Ctrl+Shift+L)");
}

}  // namespace
}  // namespace velk

namespace {

// A message of several lines (the split's) went onto the bar as lines and lost
// the last ones under its foot: the bar's text is one line.
TEST(StatusLine, JoinsTheLinesOfAStatusTextWithSingleSpaces) {
    struct Case {
        std::string_view text;
        std::string_view line;
    };
    // A break swallows the spaces around it and any blank lines next to it, leaving one space:
    // "Saved", two breaks and "Loop.wav" become "Saved Loop.wav". A carriage return with a line
    // feed counts as one break, and breaks at either end leave nothing. Double spaces within a
    // line are kept, so this isn't a general whitespace cleanup.
    const Case cases[] = {
        {"", ""},
        {"3 samples", "3 samples"},
        {"Split into 12 sounds.\nThey are in Splits.\nThe original is unchanged.",
         "Split into 12 sounds. They are in Splits. The original is unchanged."},
        {"Saved  \n\n  Loop.wav", "Saved Loop.wav"},
        {"Windows line\r\nends", "Windows line ends"},
        {"\nLeading and trailing\n", "Leading and trailing"},
        {"Kept  inner  spaces", "Kept  inner  spaces"},
    };
    for (const Case& c : cases) EXPECT_EQ(velk::statusLine(c.text), c.line) << c.text;
}

}  // namespace
