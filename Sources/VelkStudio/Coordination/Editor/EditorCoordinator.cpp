// The sample editor drawer apart from its pictures: zoom and pan of the
// timeline, tool, display and help, and the drawer's settings.

#include "VelkStudio/Coordination/Editor/EditorCoordinator.hpp"

#include <algorithm>
#include <optional>
#include <string>

#include "VelkCore/Features/Music/Playback/SamplePlayer.hpp"
#include "VelkCore/State/Editor/EditorState.hpp"
#include "VelkCore/Support/State/Preferences.hpp"

namespace velk {

// False without a selected sample. The comparison is strict, so zooming in ends exactly at the
// maximum; canZoomTimelineOut mirrors this at the minimum.
bool EditorCoordinator::canZoomTimelineIn() const {
    return host_.selectedRecord() && host_.editorState().viewport().zoomLevel() < WaveformViewport::maximumZoom;
}

bool EditorCoordinator::canZoomTimelineOut() const {
    return host_.selectedRecord() && host_.editorState().viewport().zoomLevel() > WaveformViewport::minimumZoom;
}

void EditorCoordinator::zoomTimeline(double factor) {
    EditorState& editor = host_.editorState();
    // Written as a negated test so that a NaN duration is turned away along with zero and negative
    // ones.
    if (!host_.selectedRecord() || !(editor.viewport().duration > 0)) return;
    const double anchor = timelineZoomAnchor();
    editor.updateViewport([&](WaveformViewport& viewport) { viewport.zoomBy(factor, anchor); });
}

// Zooms to an absolute level around a point the caller picks, where zoomTimeline multiplies the
// level and finds its own anchor.
void EditorCoordinator::zoomTimelineTo(double level, double around) {
    EditorState& editor = host_.editorState();
    if (!host_.selectedRecord() || !(editor.viewport().duration > 0)) return;
    editor.updateViewport([&](WaveformViewport& viewport) { viewport.zoomTo(level, around); });
}

void EditorCoordinator::fitTimeline() {
    if (!host_.selectedRecord()) return;
    host_.editorState().updateViewport([](WaveformViewport& viewport) {
        // The lower limit of 0 keeps the range from ending before it starts; a duration of zero
        // shows the empty range 0 to 0.
        viewport.visible = ClosedRange{0, std::max(viewport.duration, 0.0)};
    });
}

void EditorCoordinator::panTimelineToCenterAt(double seconds) {
    if (!host_.selectedRecord()) return;
    host_.editorState().updateViewport([seconds](WaveformViewport& viewport) { viewport.center(seconds); });
}

// Turns a drag in points into a shift of the visible range, with the sign reversed so the content
// follows the pointer. Dragging 100 points right in a view 400 wide that spans 8 s pans by -100 /
// 400 * 8 = -2 s. A width of zero is refused before it can divide.
void EditorCoordinator::panTimeline(double byPoints, double width) {
    if (!(width > 0)) return;
    host_.editorState().updateViewport(
        [&](WaveformViewport& viewport) { viewport.pan(-byPoints / width * viewport.span()); });
}

// The point a zoom holds on to: the playhead while the selected sample plays and the playhead lies
// in the visible range, ends included, otherwise the middle. With 2 s to 6 s visible and nothing
// playing that is 4 s.
double EditorCoordinator::timelineZoomAnchor() const {
    const ClosedRange visible = host_.editorState().viewport().visible;
    const auto id = host_.selectedID();
    const PlaybackState& playback = host_.playback();
    if (id && playback.isPlaying(id)) {
        if (const auto playhead = playback.playhead(host_.wallNow());
            playhead && visible.lowerBound <= *playhead && *playhead <= visible.upperBound)
            return *playhead;
    }
    return visible.lowerBound + (visible.upperBound - visible.lowerBound) * 0.5;
}

void EditorCoordinator::setDisplay(WaveformDisplay display) {
    EditorState& editor = host_.editorState();
    if (editor.drawer().display == display) return;
    // A copy, taken before the update, because storeEditorIfChanged needs the earlier state to
    // compare with.
    const SampleEditorDrawer before = editor.drawer();
    editor.updateDrawer([display](SampleEditorDrawer& drawer) { drawer.selectDisplay(display); });
    storeEditorIfChanged(before);
    host_.refreshSpectrogramIfNeeded();
}

void EditorCoordinator::toggleSampleEditorTool(WaveformTool tool) {
    EditorState& editor = host_.editorState();
    const SampleEditorDrawer before = editor.drawer();
    editor.updateDrawer([tool](SampleEditorDrawer& drawer) { drawer.toggleTool(tool); });
    storeEditorIfChanged(before);
    host_.refreshSpectrogramIfNeeded();
}

// Does nothing while the drawer is closed. The change is made on a copy that then replaces the
// drawer, and it is stored without comparing first.
void EditorCoordinator::editorHelpUsed() {
    EditorState& editor = host_.editorState();
    if (!editor.drawer().isOpen()) return;
    SampleEditorDrawer drawer = editor.drawer();
    drawer.foldHelpAfterFirstEdit();
    editor.setDrawer(std::move(drawer));
    storeSampleEditor();
}

void EditorCoordinator::showEditor(bool open) {
    EditorState& editor = host_.editorState();
    const SampleEditorDrawer before = editor.drawer();
    editor.show(open);
    storeEditorIfChanged(before);
    // Closing is stored as well, but only an open drawer needs its pictures brought up to date.
    if (!open) return;
    host_.refreshSpectrogramIfNeeded();
    host_.refreshEditedPicture();
}

void EditorCoordinator::storeEditorIfChanged(const SampleEditorDrawer& from) {
    if (host_.editorState().drawer().storedStateChanged(from)) storeSampleEditor();
}

// Writes nothing while the library is being restored or in a snapshot run, so neither overwrites
// the user's settings.
void EditorCoordinator::storeSampleEditor() {
    if (host_.isRestoringLibrary() || host_.isSnapshotRun()) return;
    const SampleEditorStoredState stored = host_.editorState().drawer().storedState();
    Preferences& defaults = host_.preferences();
    // An unset value removes its key, so that the next load finds none instead of an outdated one;
    // the tool below is handled alike.
    if (stored.isOpen) defaults.set(editorOpenKey, *stored.isOpen);
    else defaults.remove(editorOpenKey);
    if (stored.tool) defaults.set(editorToolKey, std::string(toString(*stored.tool)));
    else defaults.remove(editorToolKey);
    defaults.set(editorDisplayKey, std::string(toString(stored.display)));
    defaults.set(editorHelpKey, stored.isHelpExpanded);
    defaults.set(editorHelpFoldedKey, stored.helpFoldedOnce);
}

// A snapshot run ignores the stored open flag but still reads the other settings. With nothing
// stored, help starts expanded and counts as not yet folded. The string views passed on point into
// the local tool and display strings, which must outlive the call.
void EditorCoordinator::loadSampleEditor() {
    const Preferences& defaults = host_.preferences();
    const auto open = host_.isSnapshotRun() ? std::nullopt : defaults.boolValue(editorOpenKey);
    const auto tool = defaults.string(editorToolKey);
    const auto display = defaults.string(editorDisplayKey);
    host_.editorState().setDrawer(SampleEditorDrawer::stored(
            open, tool ? std::optional<std::string_view>(*tool) : std::nullopt,
            display ? std::optional<std::string_view>(*display) : std::nullopt,
            defaults.boolValue(editorHelpKey).value_or(true), defaults.boolValue(editorHelpFoldedKey).value_or(false)));
}

}  // namespace velk
