// The sample editor drawer apart from its pictures: zoom and pan of the
// timeline, tool, display and help, and the drawer's settings.

#include <algorithm>

#include "VelkCore/State/Editor/EditorState.hpp"
#include "VelkCore/State/Library/SelectionState.hpp"
#include "VelkCore/Support/State/Preferences.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Coordination/AppModel.hpp"
#include "VelkStudio/Coordination/Playback/PlaybackCoordinator.hpp"

namespace velk {

// Null when nothing is selected, so callers test the result before using it.
const SampleRecord* AppModel::selectedRecord() const {
    const auto id = selectionState_->selectedID();
    return id ? sampleByID()[*id] : nullptr;
}

bool AppModel::canZoomTimelineIn() const {
    return selectedRecord() && editorState_->viewport().zoomLevel() < WaveformViewport::maximumZoom;
}

bool AppModel::canZoomTimelineOut() const {
    return selectedRecord() && editorState_->viewport().zoomLevel() > WaveformViewport::minimumZoom;
}

void AppModel::zoomTimeline(double factor) {
    // Written as "not greater than zero" so that a NaN duration is refused along with zero and
    // negative ones.
    if (!selectedRecord() || !(editorState_->viewport().duration > 0)) return;
    // Taken before the update, so the zoom is anchored to the view as it stood when the call came
    // in.
    const double anchor = timelineZoomAnchor();
    editorState_->updateViewport([&](WaveformViewport& viewport) { viewport.zoomBy(factor, anchor); });
}

void AppModel::zoomTimelineTo(double level, double around) {
    if (!selectedRecord() || !(editorState_->viewport().duration > 0)) return;
    editorState_->updateViewport([&](WaveformViewport& viewport) { viewport.zoomTo(level, around); });
}

void AppModel::fitTimeline() {
    if (!selectedRecord()) return;
    editorState_->updateViewport([](WaveformViewport& viewport) {
        // The max keeps the range from running backwards: a duration of -1 gives 0 to 0.
        viewport.visible = ClosedRange{0, std::max(viewport.duration, 0.0)};
    });
}

void AppModel::panTimelineToCenterAt(double seconds) {
    if (!selectedRecord()) return;
    editorState_->updateViewport([seconds](WaveformViewport& viewport) { viewport.center(seconds); });
}

// The view moves against the drag, by the dragged share of the width. With 200 points showing a
// span of 8, a drag of 50 points pans by -50 / 200 * 8 = -2. A width of zero would divide by zero,
// hence the guard.
void AppModel::panTimeline(double byPoints, double width) {
    if (!(width > 0)) return;
    editorState_->updateViewport(
        [&](WaveformViewport& viewport) { viewport.pan(-byPoints / width * viewport.span()); });
}

// The playhead is the anchor while the selected sample plays and its playhead lies in view, both
// ends included. Otherwise the middle of the view is used: 2 to 6 gives 4.
double AppModel::timelineZoomAnchor() const {
    const ClosedRange visible = editorState_->viewport().visible;
    const auto id = selectionState_->selectedID();
    if (id && playing().playback().isPlaying(id)) {
        if (const auto playhead = playing().playback().playhead(playing().wallNow());
            playhead && visible.lowerBound <= *playhead && *playhead <= visible.upperBound)
            return *playhead;
    }
    return visible.lowerBound + (visible.upperBound - visible.lowerBound) * 0.5;
}

void AppModel::setDisplay(WaveformDisplay display) {
    if (editorState_->drawer().display == display) return;
    // A copy, because the update below changes the drawer this is compared with.
    const SampleEditorDrawer before = editorState_->drawer();
    editorState_->updateDrawer([display](SampleEditorDrawer& drawer) { drawer.selectDisplay(display); });
    storeEditorIfChanged(before);
    refreshSpectrogramIfNeeded();
}

void AppModel::toggleSampleEditorTool(WaveformTool tool) {
    const SampleEditorDrawer before = editorState_->drawer();
    editorState_->updateDrawer([tool](SampleEditorDrawer& drawer) { drawer.toggleTool(tool); });
    storeEditorIfChanged(before);
    refreshSpectrogramIfNeeded();
}

// Edits a copy of the drawer and puts it back, then stores without comparing. A closed drawer is
// left alone.
void AppModel::editorHelpUsed() {
    if (!editorState_->drawer().isOpen()) return;
    SampleEditorDrawer drawer = editorState_->drawer();
    drawer.foldHelpAfterFirstEdit();
    editorState_->setDrawer(std::move(drawer));
    storeSampleEditor();
}

// Closing only stores the state. Opening must also refresh the pictures, because
// refreshSpectrogram and the filtered read in refreshEditedPicture do no work while the drawer is
// closed.
void AppModel::showEditor(bool open) {
    const SampleEditorDrawer before = editorState_->drawer();
    editorState_->show(open);
    storeEditorIfChanged(before);
    if (!open) return;
    refreshSpectrogramIfNeeded();
    refreshEditedPicture();
}

// The argument is the drawer as it was before the change; changes outside the stored state cause
// no write.
void AppModel::storeEditorIfChanged(const SampleEditorDrawer& from) {
    if (editorState_->drawer().storedStateChanged(from)) storeSampleEditor();
}

void AppModel::storeSampleEditor() {
    // Neither a library being restored nor a snapshot run may overwrite the stored settings.
    if (services_->isRestoringLibrary || isSnapshotRun()) return;
    const SampleEditorStoredState stored = editorState_->drawer().storedState();
    Preferences& defaults = *preferences_;
    // An unset value removes its key, so that an older value is not read back on the next load.
    if (stored.isOpen) defaults.set(editorOpenKey, *stored.isOpen);
    else defaults.remove(editorOpenKey);
    if (stored.tool) defaults.set(editorToolKey, std::string(toString(*stored.tool)));
    else defaults.remove(editorToolKey);
    defaults.set(editorDisplayKey, std::string(toString(stored.display)));
    defaults.set(editorHelpKey, stored.isHelpExpanded);
    defaults.set(editorHelpFoldedKey, stored.helpFoldedOnce);
}

void AppModel::loadSampleEditor() {
    const Preferences& defaults = *preferences_;
    // A snapshot run ignores only the stored open flag; tool, display and help are still read.
    // Missing help keys mean expanded and not yet folded.
    const auto open = isSnapshotRun() ? std::nullopt : defaults.boolValue(editorOpenKey);
    const auto tool = defaults.string(editorToolKey);
    const auto display = defaults.string(editorDisplayKey);
    editorState_->setDrawer(SampleEditorDrawer::stored(
            open, tool ? std::optional<std::string_view>(*tool) : std::nullopt,
            display ? std::optional<std::string_view>(*display) : std::nullopt,
            defaults.boolValue(editorHelpKey).value_or(true), defaults.boolValue(editorHelpFoldedKey).value_or(false)));
}

}  // namespace velk
