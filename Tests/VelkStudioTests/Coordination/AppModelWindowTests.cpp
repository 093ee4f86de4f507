/*
 * Checks that the menu bar, the status bar and the inspector layout follow the state of the model,
 * and that menu commands change that state. A menu bar is a value built from the facts and
 * permissions of one moment, so the tests build a new one after each change instead of watching an
 * old one. Commands go through the menus object, and their effect is then read both from the area
 * concerned and from a fresh bar. The status bar is computed in the same way from the window's
 * current inputs.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "ModelLibrary.hpp"
#include "VelkCore/Features/Music/Playback/PlaybackRules.hpp"
#include "VelkCore/State/Library/LibraryState.hpp"
#include "VelkCore/State/Library/SelectionState.hpp"
#include "VelkCore/Support/State/Preferences.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Composition/Window/ToolbarValues.hpp"
#include "VelkStudio/Coordination/AppModelMenus.hpp"
#include "VelkStudio/Coordination/Menus/MenuRegistry.hpp"
#include "VelkStudio/Coordination/Menus/SelectionMenuFacts.hpp"
#include "VelkStudio/Coordination/Menus/UndoMenuEntries.hpp"
#include "VelkStudio/Coordination/Undo/UndoCoordinator.hpp"
#include "VelkStudio/Coordination/Splits/SplitState.hpp"
#include "VelkStudio/Coordination/Splits/SplitCoordinator.hpp"
#include "VelkStudio/Coordination/Toolbar/ToolbarCoordinator.hpp"
#include "VelkStudio/Coordination/Window/WindowCoordinator.hpp"
#include "VelkStudio/Coordination/Playback/PlaybackCoordinator.hpp"
#include "VelkStudio/Composition/Window/MainWindowValues.hpp"
#include "VelkStudio/Composition/Window/MenuValues.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"

namespace velk {
namespace {

// The result points into the bar passed in, so it is valid only while that bar lives. A command
// that is in no menu gives null, and if one occurs twice the first wins.
const MenuItem* find(const std::vector<Menu>& bar, const std::string& command) {
    for (const auto& menu : bar)
        for (const auto& item : menu.items)
            if (item.command == command) return &item;
    return nullptr;
}

TEST(AppModelWindow, CtrlIShowsAndHidesTheInspectorAsTheUsersChoice) {
    test::ModelLibrary library;
    AppModel& model = *library.make();
    const auto menus = makeAppModelMenus(model);
    const auto bar = [&] {
        return MenuRegistry::buildMenuBar(menus->menuFacts(),
                                          [&](const std::string& c) { return menus->canPerform(c); });
    };
    area<WindowCoordinator>(model).windowWidthChanged(1200);  // not chosen: a narrow window hides it
    // Kept in a named variable because the item found below points into it.
    const auto before = bar();
    const MenuItem* item = find(before, "toggleInspector");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->title, "Show Inspector");
    EXPECT_TRUE(item->enabled);
    EXPECT_EQ(item->key->text(), "Ctrl+I");

    // The command counts as the user's own choice. At a width of 1200 the inspector comes up
    // floating, and from then on narrowing the window no longer hides it.
    menus->perform("toggleInspector", "");
    EXPECT_EQ(InspectorPlacement::kind(area<WindowCoordinator>(model).inspectorLayout()),
              InspectorPlacement::Kind::floating);
    // A title is fixed when the bar is built, so the new one can only be read from a new bar.
    const auto after = bar();
    EXPECT_EQ(find(after, "toggleInspector")->title, "Hide Inspector");
    area<WindowCoordinator>(model).windowWidthChanged(1000);  // chosen: narrowing keeps it floating
    EXPECT_EQ(InspectorPlacement::kind(area<WindowCoordinator>(model).inspectorLayout()),
              InspectorPlacement::Kind::floating);
    // The floating layout takes the new window width, 1000, and not the 1200 at which it was
    // opened.
    EXPECT_EQ(area<WindowCoordinator>(model).inspectorLayout().width, 1000);
}

// The bar reads the window's selection: choosing a sample enables what acts
// on it, and what names it follows the chosen one.
TEST(AppModelWindow, TheSampleMenuFollowsTheChosenSample) {
    test::ModelLibrary library;
    library.addFiles({"kick.wav", "snare.wav"});
    AppModel& model = library.open();
    const auto menus = makeAppModelMenus(model);
    // A command missing from the bar counts as disabled too. The later loop, which expects true
    // for the same three commands, shows that they are really there.
    const auto enabled = [&](const std::string& command) {
        const auto bar =
            MenuRegistry::buildMenuBar(menus->menuFacts(), [&](const std::string& c) { return menus->canPerform(c); });
        const MenuItem* found = find(bar, command);
        return found && found->enabled;
    };
    for (const char* command : {"buildKit", "setCategory", "addToCollection"}) {
        SCOPED_TRACE(command);
        EXPECT_FALSE(enabled(command));
    }

    area<SelectionState>(model).select(library.idOf("kick"));
    for (const char* command : {"buildKit", "setCategory", "addToCollection"}) {
        SCOPED_TRACE(command);
        EXPECT_TRUE(enabled(command));
    }
    // Held in a local because the reference taken from it on the next line must not outlive it.
    const MenuFacts facts = menus->menuFacts();
    const auto& chosen = facts.get<SelectionMenuFacts>();
    EXPECT_EQ(chosen.focusedID, library.idOf("kick"));
    // Commands act on the targets. With one sample chosen and no wider selection, the focused
    // sample is the single target.
    EXPECT_EQ(chosen.targets, std::vector<std::int64_t>{library.idOf("kick")});
    ASSERT_EQ(chosen.targetRecords.size(), 1u);
}

// Edit > Undo and Redo name the newest steps and run them.
TEST(AppModelWindow, TheEditMenuUndoesAndRedoesTheNewestStep) {
    test::ModelLibrary library;
    AppModel& model = library.open();
    const auto menus = makeAppModelMenus(model);
    // Returns a copy of the item, since the bar it was found in is gone when the lambda ends.
    const auto item = [&](const std::string& command) {
        const auto bar =
            MenuRegistry::buildMenuBar(menus->menuFacts(), [&](const std::string& c) { return menus->canPerform(c); });
        const MenuItem* found = find(bar, command);
        return found ? std::optional<MenuItem>(*found) : std::nullopt;
    };
    std::vector<std::string> ran;
    // The step only notes that it ran, which lets the test check that undo and redo each ran once
    // and in that order.
    area<UndoCoordinator>(model).record(
        {"Rename", [&] { ran.push_back("undo"); }, [&] { ran.push_back("redo"); }});

    ASSERT_TRUE(item("undo").has_value());
    EXPECT_EQ(item("undo")->title, "Undo Rename");
    EXPECT_TRUE(item("undo")->enabled);
    // Nothing has been undone yet, so Redo has no step to name and shows its bare title.
    EXPECT_EQ(item("redo")->title, "Redo");
    // The first argument picks the direction, false for undo and true for redo. The outcome says
    // that the model's undo list handled it.
    EXPECT_EQ(runUndoChain(false, {}, menus->menuFacts().get<UndoMenuFacts>().undoName, *menus), UndoOutcome::list);
    // The step has moved to the other side: Undo is bare again and Redo carries the name.
    EXPECT_EQ(item("undo")->title, "Undo");
    EXPECT_EQ(item("redo")->title, "Redo Rename");
    EXPECT_EQ(runUndoChain(true, {}, menus->menuFacts().get<UndoMenuFacts>().redoName, *menus), UndoOutcome::list);
    EXPECT_EQ(ran, (std::vector<std::string>{"undo", "redo"}));
    EXPECT_EQ(item("undo")->title, "Undo Rename");
}

// Sample > Play Preview plays the chosen sample and reads Stop Preview while
// something plays.
TEST(AppModelWindow, ThePreviewItemFollowsThePlayback) {
    test::ModelLibrary library;
    library.addFiles({"kick.wav"});
    AppModel& model = library.open();
    const auto menus = makeAppModelMenus(model);
    const auto item = [&] {
        const auto bar =
            MenuRegistry::buildMenuBar(menus->menuFacts(), [&](const std::string& c) { return menus->canPerform(c); });
        const MenuItem* found = find(bar, "togglePlayback");
        return found ? std::optional<MenuItem>(*found) : std::nullopt;
    };
    ASSERT_TRUE(item().has_value());
    // Nothing is chosen and nothing plays, so there is neither a sound to start nor one to stop.
    EXPECT_FALSE(item()->enabled);

    area<SelectionState>(model).select(library.idOf("kick"));
    EXPECT_TRUE(item()->enabled);
    EXPECT_EQ(item()->title, "Play Preview");
    EXPECT_NO_THROW(menus->perform("togglePlayback", ""));
    // Lets the work started by the command finish before the playback state is set by hand below.
    library.settle();

    // The state is set directly, so the title is tested without relying on a real player to start
    // the sound.
    PlaybackState playing;
    playing.playing = PlaybackState::Playing{library.idOf("kick"), 0};
    area<PlaybackCoordinator>(model).setPlayback(playing);
    EXPECT_EQ(item()->title, "Stop Preview");
    EXPECT_TRUE(item()->enabled);
}

// File > Add Folder… asks for a folder as the sidebar's row does.
TEST(AppModelWindow, TheFileMenuAddsAFolder) {
    test::ModelLibrary library;
    AppModel& model = library.open();
    const auto menus = makeAppModelMenus(model);
    const auto bar =
        MenuRegistry::buildMenuBar(menus->menuFacts(), [&](const std::string& c) { return menus->canPerform(c); });
    const MenuItem* item = find(bar, "addFolder");
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->enabled);
    menus->perform("addFolder", "");
    // Performing the command must open exactly one panel, the same one the sidebar row opens, as
    // its prompt shows.
    ASSERT_EQ(library.platform->panels.size(), 1u);
    EXPECT_EQ(library.platform->panels[0].prompt, "Index Folder");
}

TEST(AppModelWindow, TheViewMenuTogglesAreTheToolbars) {
    test::ModelLibrary library;
    AppModel& model = *library.make();
    const auto menus = makeAppModelMenus(model);
    const auto item = [&](const std::string& command) {
        const auto bar =
            MenuRegistry::buildMenuBar(menus->menuFacts(), [&](const std::string& c) { return menus->canPerform(c); });
        const MenuItem* found = find(bar, command);
        return found ? std::optional<MenuItem>(*found) : std::nullopt;
    };
    struct Case {
        const char* command;
        SecondaryControlID control;
    };
    for (const Case& c : {Case{"showDrums", SecondaryControlID::drumMachine},
                          Case{"showMelody", SecondaryControlID::melody},
                          Case{"matchLoudness", SecondaryControlID::matchLoudness},
                          Case{"autoplay", SecondaryControlID::autoplay}}) {
        SCOPED_TRACE(c.command);
        // The starting value is read and not assumed, because the four switches need not start
        // alike.
        const bool before = area<ToolbarCoordinator>(model).secondaryControlIsOn(c.control);
        ASSERT_TRUE(item(c.command));
        EXPECT_TRUE(item(c.command)->enabled);
        EXPECT_EQ(item(c.command)->checked, before);
        // Performed twice, the command goes there and back, so each switch ends as it began and
        // the next case starts from an undisturbed toolbar.
        menus->perform(c.command, "");
        EXPECT_EQ(area<ToolbarCoordinator>(model).secondaryControlIsOn(c.control), !before);
        EXPECT_EQ(item(c.command)->checked, !before);
        menus->perform(c.command, "");
        EXPECT_EQ(area<ToolbarCoordinator>(model).secondaryControlIsOn(c.control), before);
    }
}

TEST(AppModelWindow, TheStatusBarReadsTheSplitTheMapSelectionAndTheLoop) {
    test::ModelLibrary library;
    library.addFiles({"a.wav", "b.wav", "c.wav"});
    AppModel& model = library.open();

    SplitState& split = area<SplitCoordinator>(model).state();
    // The flow is stepped in the order a user would go through it: a source opened, a recording
    // queued, the sheet closed and a folder chosen.
    split.modifyFlow([](SplitFlow& flow) {
        flow.open({SplitSource{}}, "Take");
        flow.queue({SplitRecording{"take.wav", {TimeSpan{0, 1}}}});
        flow.sheetClosed();
        flow.folderChosen();
    });
    // Progress is kept beside the flow, and its two numbers appear in the text as (1/4).
    split.setSplitProgress(1, 4);
    auto& window = area<WindowCoordinator>(model);
    auto content = statusBarContent(window.statusBarInputs());
    EXPECT_EQ(content.text, "Splitting recording (1/4)") << toString(content.activity);

    area<LibraryState>(model).setViewMode(ViewMode::map);
    // The map keeps a selection of several samples, and the status bar counts it while the map is
    // shown.
    area<SelectionState>(model).setMapSelection({library.idOf("a"), library.idOf("b")});
    EXPECT_EQ(statusBarContent(window.statusBarInputs()).selectionText, "· 2 selected");

    area<PlaybackCoordinator>(model).setPlaybackMode(PlaybackMode::loop);
    EXPECT_TRUE(statusBarContent(window.statusBarInputs()).loopOn);
    // The mode is written to the preferences as well, so a later start can load it again.
    EXPECT_EQ(PlaybackModes::load(area<Preferences>(model)), PlaybackMode::loop);
}

}  // namespace
}  // namespace velk
