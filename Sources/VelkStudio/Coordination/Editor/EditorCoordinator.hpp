#pragma once

#include <string_view>

#include "VelkCore/Features/Music/Editor/SampleEditorDrawer.hpp"
#include "VelkCore/Features/Music/Editor/WaveformViewport.hpp"
#include "VelkStudio/Coordination/Editor/EditorHost.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"

namespace velk {

// The sample editor drawer apart from its pictures: zoom and pan of the
// timeline, tool, display and help, and the drawer's settings.
class EditorCoordinator {
public:
    explicit EditorCoordinator(EditorHost& host) : host_(host) {}
    EditorCoordinator(const EditorCoordinator&) = delete;
    EditorCoordinator& operator=(const EditorCoordinator&) = delete;

    // The drawer's settings, kept between runs.
    static constexpr std::string_view editorOpenKey = "editor.open";
    static constexpr std::string_view editorToolKey = "editor.tool";
    static constexpr std::string_view editorDisplayKey = "editor.display";
    static constexpr std::string_view editorHelpKey = "editor.help";
    static constexpr std::string_view editorHelpFoldedKey = "editor.helpFolded";

    // Timeline zoom and pan; each needs a selected record but panning by points.
    bool canZoomTimelineIn() const;
    bool canZoomTimelineOut() const;
    void zoomTimeline(double factor);
    void zoomTimelineTo(double level, double around);
    void fitTimeline();
    void panTimelineToCenterAt(double seconds);
    void panTimeline(double byPoints, double width);
    // The playhead of the selected sample when it plays inside the view,
    // else the view's middle.
    double timelineZoomAnchor() const;

    // Tool, display, help and the drawer's presentation; each stores the
    // settings when their stored part changed.
    void setDisplay(WaveformDisplay display);
    void toggleSampleEditorTool(WaveformTool tool);
    void editorHelpUsed();
    void showEditor(bool open);
    void storeEditorIfChanged(const SampleEditorDrawer& from);
    void storeSampleEditor();
    void loadSampleEditor();

private:
    EditorHost& host_;
};

VELK_AREA(EditorCoordinator);

}  // namespace velk
