#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "../ModelLibrary.hpp"
#include "VelkCore/Features/Music/Editor/SampleEditorDrawer.hpp"
#include "VelkCore/Features/Music/Editor/WaveformViewport.hpp"
#include "VelkCore/Features/Music/Playback/PlaybackRules.hpp"
#include "VelkCore/State/Editor/EditorState.hpp"
#include "VelkCore/State/Library/SelectionState.hpp"
#include "VelkStudio/Composition/Window/MenuValues.hpp"
#include "VelkStudio/Coordination/AppModelMenus.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/Editor/EditorCoordinator.hpp"
#include "VelkStudio/Coordination/Menus/MenuRegistry.hpp"
#include "VelkStudio/Coordination/Menus/SampleMenuEntries.hpp"
#include "VelkStudio/Coordination/Messages/MessagesCoordinator.hpp"
#include "VelkStudio/Coordination/Playback/PlaybackCoordinator.hpp"

namespace velk {
namespace {

// A library of one long recording and one drum hit, the menus over it, and the
// bar as it reads now.
struct SampleMenuBar {
    test::ModelLibrary library;
    AppModel* model = nullptr;
    std::unique_ptr<MenuModel> menus;

    SampleMenuBar() {
        library.addFiles({"field.wav", "kick.wav"});
        model = &library.open();
        menus = makeAppModelMenus(*model);
    }

    // The item by its command (and argument, for the items an entry stands for).
    std::optional<MenuItem> item(const std::string& command, const std::string& argument = "") const {
        const auto bar =
            MenuRegistry::buildMenuBar(menus->menuFacts(), [&](const std::string& c) { return menus->canPerform(c); });
        std::function<std::optional<MenuItem>(const std::vector<MenuItem>&)> look =
            [&](const std::vector<MenuItem>& items) -> std::optional<MenuItem> {
            for (const auto& one : items) {
                if (one.command == command && one.argument == argument) return one;
                if (auto inner = look(one.items)) return inner;
            }
            return std::nullopt;
        };
        for (const auto& menu : bar)
            if (auto found = look(menu.items)) return found;
        return std::nullopt;
    }

    void choose(const std::string& name) { area<SelectionState>(*model).select(library.idOf(name)); }
    const SampleEditorDrawer& drawer() const { return area<EditorState>(*model).drawer(); }
};

// Each toggle runs what the editor's and status bar's own controls run, and
// its tick follows the state however it changed.
TEST(SampleMenu, TheTogglesRunTheirOperationAndTickWithTheState) {
    SampleMenuBar bar;
    bar.choose("kick");
    struct Case {
        const char* command;
        const char* argument;
        std::function<bool(SampleMenuBar&)> on;
    };
    const Case cases[] = {
        {"loopPlayback", "",
         [](SampleMenuBar& b) { return area<PlaybackCoordinator>(*b.model).playbackMode() == PlaybackMode::loop; }},
        {"showEditor", "", [](SampleMenuBar& b) { return b.drawer().isOpen(); }},
        {"showSpectrogram", "", [](SampleMenuBar& b) { return b.drawer().display == WaveformDisplay::spectrogram; }},
        {"waveformTool", "trim", [](SampleMenuBar& b) { return b.drawer().tool == WaveformTool::trim; }},
        {"waveformTool", "cue", [](SampleMenuBar& b) { return b.drawer().tool == WaveformTool::cue; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.argument);
        const auto before = bar.item(c.command, c.argument);
        ASSERT_TRUE(before.has_value());
        EXPECT_TRUE(before->enabled);
        const bool was = c.on(bar);
        EXPECT_EQ(before->checked, was);

        bar.menus->perform(c.command, c.argument);
        EXPECT_EQ(c.on(bar), !was);
        EXPECT_EQ(bar.item(c.command, c.argument)->checked, !was);
        bar.menus->perform(c.command, c.argument);
        EXPECT_EQ(c.on(bar), was);
        EXPECT_EQ(bar.item(c.command, c.argument)->checked, was);
    }
}

// The status bar's loop switch and the editor's own buttons tick the menu too.
TEST(SampleMenu, TicksFollowChangesMadeElsewhere) {
    SampleMenuBar bar;
    bar.choose("kick");
    area<PlaybackCoordinator>(*bar.model).setPlaybackMode(PlaybackMode::loop);
    area<EditorCoordinator>(*bar.model).showEditor(true);
    area<EditorCoordinator>(*bar.model).toggleSampleEditorTool(WaveformTool::cue);
    EXPECT_EQ(bar.item("loopPlayback")->checked, true);
    EXPECT_EQ(bar.item("showEditor")->checked, true);
    EXPECT_EQ(bar.item("waveformTool", "cue")->checked, true);
    EXPECT_EQ(bar.item("waveformTool", "trim")->checked, false);
    // An unknown tool name does nothing.
    bar.menus->perform("waveformTool", "brush");
    EXPECT_EQ(bar.drawer().tool, WaveformTool::cue);
}

// Zoom In, Zoom Out and Fit act as the editor's zoom buttons and are enabled
// only while there is room to zoom that way.
TEST(SampleMenu, TheTimelineZoomsAsTheEditorButtonsDo) {
    SampleMenuBar bar;
    EXPECT_FALSE(bar.item("zoomIn")->enabled);  // no sample
    bar.choose("field");
    area<EditorCoordinator>(*bar.model).showEditor(true);
    area<EditorState>(*bar.model).setViewport(WaveformViewport(8));
    const auto level = [&] { return area<EditorState>(*bar.model).viewport().zoomLevel(); };

    EXPECT_TRUE(bar.item("zoomIn")->enabled);
    EXPECT_FALSE(bar.item("zoomOut")->enabled);
    EXPECT_FALSE(bar.item("fitTimeline")->enabled);
    bar.menus->perform("zoomIn", "");
    EXPECT_DOUBLE_EQ(level(), 2);
    bar.menus->perform("zoomIn", "");
    EXPECT_DOUBLE_EQ(level(), 4);
    EXPECT_TRUE(bar.item("zoomOut")->enabled);
    EXPECT_TRUE(bar.item("fitTimeline")->enabled);
    bar.menus->perform("zoomOut", "");
    EXPECT_DOUBLE_EQ(level(), 2);
    bar.menus->perform("fitTimeline", "");
    EXPECT_DOUBLE_EQ(level(), 1);
    EXPECT_EQ(area<EditorState>(*bar.model).viewport().visible, (ClosedRange{0, 8}));

    for (int k = 0; k < 6; ++k) bar.menus->perform("zoomIn", "");
    EXPECT_DOUBLE_EQ(level(), WaveformViewport::maximumZoom);
    EXPECT_FALSE(bar.item("zoomIn")->enabled);
}

// Find Similar Sounds searches by the focused sample once the library has a
// searcher, and says why it cannot while the library is not analysed.
TEST(SampleMenu, FindSimilarSearchesByTheFocusedSample) {
    SampleMenuBar bar;
    EXPECT_TRUE(bar.menus->menuFacts().get<SampleMenuFacts>().hasExampleSearcher);
    EXPECT_FALSE(bar.item("findSimilar")->enabled);  // nothing focused
    bar.menus->perform("findSimilar", "");
    EXPECT_EQ(area<MessagesCoordinator>(*bar.model).errorMessage(), std::nullopt);

    bar.choose("kick");
    EXPECT_TRUE(bar.item("findSimilar")->enabled);
    bar.menus->perform("findSimilar", "");
    EXPECT_EQ(area<MessagesCoordinator>(*bar.model).errorMessage(),
              std::optional<std::string>("Finding similar sounds needs the library to be indexed and analyzed."));
}

}  // namespace
}  // namespace velk
