// The main toolbar's side of the model: the six toggles, the sequencers'
// drawers, the project tempo and key, and the view picker.
#include "VelkStudio/Coordination/Toolbar/ToolbarCoordinator.hpp"

#include "VelkCore/Features/Library/List/Sidebar/SidebarSelection.hpp"
#include "VelkCore/Features/Library/List/Table/SampleTable.hpp"
#include "VelkCore/Features/Music/Project/ProjectSettings.hpp"
#include "VelkCore/State/Editor/EditorState.hpp"
#include "VelkCore/State/Library/LibraryState.hpp"
#include "VelkCore/State/Library/SelectionState.hpp"
#include "VelkCore/Support/State/Preferences.hpp"
#include "VelkStudio/Composition/Window/ToolbarValues.hpp"
#include "VelkStudio/Composition/Editor/EffectsControls.hpp"
#include "VelkStudio/Coordination/Toolbar/ToolbarHost.hpp"
#include "VelkCore/State/Devices/DevicesState.hpp"
#include "VelkStudio/Coordination/Core/SequencerState.hpp"

namespace velk {

// Carries out the toolbar's actions through the host and answers its questions by reading the host
// afresh each time, so no control state is kept here. Toggles arrive in setSecondaryControl, which
// hands the two sequencers to setDrumsOpen and setMelodyOpen. Those two close the effects drawer
// first, and write the open flag to the preferences only when a drawer really opens or closes. The
// tempo paths, typed or taken from the focused sample, end in setProjectBPM.
void ToolbarCoordinator::setDrumsOpen(bool open) {
    if (open) {
        // An open drum machine returns here, before the effects drawer is touched or the
        // preference is written again.
        if (host_.drums().isOpen()) return;
        // The call returns nothing, so a refused close shows only when isOpen is read back
        // afterwards. Opening the drums without that check would leave both drawers open.
        host_.setShowEffects(false);
        // A drawer that would not close (it asks where to bounce) keeps the
        // drum machine shut.
        if (host_.effects().isOpen()) return;
        host_.drums().setOpen(true);
        host_.preferences().set(DrumState::openKey, true);
    } else if (host_.drums().isOpen()) {
        host_.drums().setOpen(false);
        host_.preferences().set(DrumState::openKey, false);
    }
}

void ToolbarCoordinator::setMelodyOpen(bool open) {
    // Screenshot runs open the melody for the picture, not for the next start.
    const bool remember = !host_.isSnapshotRun();
    if (open) {
        if (host_.melodyState().isOpen()) return;
        host_.setShowEffects(false);
        if (host_.effects().isOpen()) return;
        host_.melodyState().setOpen(true);
        if (remember) host_.preferences().set(MelodyState::openKey, true);
    } else if (host_.melodyState().isOpen()) {
        host_.melodyState().setOpen(false);
        if (remember) host_.preferences().set(MelodyState::openKey, false);
    }
}

void ToolbarCoordinator::setProjectBPM(std::optional<double> bpm) {
    // project() gives a const reference, so the change is made on a copy. Handing the whole copy
    // to setProject gets it stored and carries the other fields along unchanged; the four setters
    // below work the same way.
    ProjectSettings project = host_.project();
    project.bpm = bpm;
    host_.setProject(std::move(project));
}

void ToolbarCoordinator::setProjectTonic(std::optional<std::string> tonic) {
    ProjectSettings project = host_.project();
    project.tonic = std::move(tonic);
    host_.setProject(std::move(project));
}

void ToolbarCoordinator::setProjectMatchTempo(bool on) {
    ProjectSettings project = host_.project();
    project.matchTempo = on;
    host_.setProject(std::move(project));
}

void ToolbarCoordinator::setProjectMatchKey(bool on) {
    ProjectSettings project = host_.project();
    project.matchKey = on;
    host_.setProject(std::move(project));
}

void ToolbarCoordinator::setProjectMatchLoudness(bool on) {
    ProjectSettings project = host_.project();
    project.matchLoudness = on;
    host_.setProject(std::move(project));
}

namespace {
// Gives none when nothing is focused, when the id has no record in the table, or when the record
// yields no usable tempo. The action and its enabled check both ask here, so they follow the same
// rule.
std::optional<double> focusedTempo(ToolbarHost& host) {
    const auto id = host.selectionState().selectedID();
    if (!id) return std::nullopt;
    const SampleRecord* record = host.sampleByID()[*id];
    if (!record) return std::nullopt;
    return ProjectValues::selectedTempo(record->bpm, record->bpmManual);
}
}  // namespace

void ToolbarCoordinator::useSelectedTempoForProject() {
    if (const auto tempo = focusedTempo(host_)) setProjectBPM(*tempo);
}

bool ToolbarCoordinator::canUseSelectedTempoForProject() const { return focusedTempo(host_).has_value(); }

void ToolbarCoordinator::commitProjectTempo(std::string_view text) {
    const ProjectValues::TempoEdit edit = ProjectValues::tempoEdit(text);
    switch (edit.kind) {
    // Leaves without calling setProjectBPM, so an edit that changes nothing does not store the
    // project again.
    case ProjectValues::TempoEdit::Kind::unchanged: break;
    case ProjectValues::TempoEdit::Kind::clear: setProjectBPM(std::nullopt); break;
    case ProjectValues::TempoEdit::Kind::set: setProjectBPM(edit.bpm); break;
    }
}

bool ToolbarCoordinator::secondaryControlIsOn(SecondaryControlID id) const {
    switch (id) {
    case SecondaryControlID::effects: return host_.showEffects();
    case SecondaryControlID::drumMachine: return host_.drums().isOpen();
    case SecondaryControlID::melody: return host_.melodyState().isOpen();
    case SecondaryControlID::sampleEditor: return host_.editorState().drawer().isOpen();
    // This toggle is a field of the project, not of the toolbar, so setting it goes through the
    // same stored copy as tempo and key.
    case SecondaryControlID::matchLoudness: return host_.project().matchLoudness;
    case SecondaryControlID::autoplay: return host_.autoplay();
    }
    // The switch has no default, so a compiler that checks enum switches can point out a new
    // enumerator. A value outside the six cases reads as off.
    return false;
}

void ToolbarCoordinator::setSecondaryControl(SecondaryControlID id, bool on) {
    switch (id) {
    case SecondaryControlID::effects: host_.setShowEffects(on); break;
    case SecondaryControlID::drumMachine: setDrumsOpen(on); break;
    case SecondaryControlID::melody: setMelodyOpen(on); break;
    // Shows or closes the drawer, stores what changed and, when opening,
    // brings its pictures up to date.
    case SecondaryControlID::sampleEditor: host_.showEditor(on); break;
    case SecondaryControlID::matchLoudness: setProjectMatchLoudness(on); break;
    case SecondaryControlID::autoplay: host_.setAutoplay(on); break;
    }
}

bool ToolbarCoordinator::secondaryControlIsDisabled(SecondaryControlID id) const {
    // Closing the effects drawer is refused while it asks for a bounce target, so that state is
    // passed on together with the library's frozen flag, and SecondaryControls decides for each
    // control.
    const bool choosing = host_.effects().activity() == EffectsControls::Activity::choosingBounceTarget;
    return SecondaryControls::isDisabled(SecondaryControls::control(id), choosing, host_.isLibraryFrozen());
}

std::optional<ViewMode> ToolbarCoordinator::viewPickerSelection() const {
    return ViewPickerValues::selection(host_.library().viewMode(), host_.library().usbSelectionValue().has_value(),
                                       host_.devices().hasDevices());
}

void ToolbarCoordinator::chooseViewMode(std::optional<ViewMode> mode) {
    if (!mode) return;
    // The mode is stored before the drive test, so it takes effect whether or not the sidebar
    // moves. When a drive area with drives connected is shown, the sidebar then goes to all
    // samples.
    host_.library().setViewMode(*mode);
    if (ViewPickerValues::choosingSelectsAllSamples(host_.library().usbSelectionValue().has_value(), host_.devices().hasDevices()))
        host_.selectSidebar(SidebarSelection{SidebarSelection::Smart{SmartFilter::all}});
}

}  // namespace velk
