// The main toolbar's side of the model: the six toggles, the sequencers'
// drawers, the project tempo and key, and the view picker.
#include "VelkCore/Features/Library/Library/Sidebar/SidebarSelection.hpp"
#include "VelkCore/State/Editor/EditorState.hpp"
#include "VelkCore/State/Library/LibraryState.hpp"
#include "VelkCore/State/Library/SelectionState.hpp"
#include "VelkCore/Support/State/Preferences.hpp"
#include "VelkStudio/Composition/ToolbarValues.hpp"
#include "VelkStudio/Coordination/AppModel.hpp"
#include "VelkStudio/Coordination/Core/DevicesState.hpp"
#include "VelkStudio/Coordination/Core/SequencerState.hpp"

namespace velk {

// Passes the toolbar's choices on to the states that own them and reads them back for display.
// Drums and melody open only once the effects are closed, and stay shut if the effects drawer
// remains open. Their state goes into the preferences only when it really changes. The project's
// setters each replace one value in a copy of the settings and hand the whole to setProject. The
// secondary controls are reached by id through a pair of switches, one to read and one to set,
// which have to agree on what each id means.
void AppModel::setDrumsOpen(bool open) {
    if (open) {
        // Returns before the effects are touched, so asking twice does not close a drawer opened
        // in between.
        if (drums_->isOpen()) return;
        setShowEffects(false);
        // A drawer that would not close (it asks where to bounce) keeps the
        // drum machine shut.
        if (effects_->isOpen()) return;
        drums_->setOpen(true);
        preferences_->set(DrumState::openKey, true);
    } else if (drums_->isOpen()) {
        drums_->setOpen(false);
        preferences_->set(DrumState::openKey, false);
    }
}

void AppModel::setMelodyOpen(bool open) {
    // Screenshot runs open the melody for the picture, not for the next start.
    const bool remember = !isSnapshotRun();
    if (open) {
        if (melodyState_->isOpen()) return;
        setShowEffects(false);
        // The same condition as for the drums: if the effects stayed open, the melody stays shut
        // and nothing is stored.
        if (effects_->isOpen()) return;
        melodyState_->setOpen(true);
        if (remember) preferences_->set(MelodyState::openKey, true);
    } else if (melodyState_->isOpen()) {
        melodyState_->setOpen(false);
        if (remember) preferences_->set(MelodyState::openKey, false);
    }
}

// The other settings are copied over unchanged. An empty value clears the project's tempo.
void AppModel::setProjectBPM(std::optional<double> bpm) {
    ProjectSettings project = project_.untracked();
    project.bpm = bpm;
    setProject(std::move(project));
}

// An empty value clears the key's tonic; the rest of the settings stays.
void AppModel::setProjectTonic(std::optional<std::string> tonic) {
    ProjectSettings project = project_.untracked();
    project.tonic = std::move(tonic);
    setProject(std::move(project));
}

void AppModel::setProjectMatchTempo(bool on) {
    ProjectSettings project = project_.untracked();
    project.matchTempo = on;
    setProject(std::move(project));
}

void AppModel::setProjectMatchKey(bool on) {
    ProjectSettings project = project_.untracked();
    project.matchKey = on;
    setProject(std::move(project));
}

void AppModel::setProjectMatchLoudness(bool on) {
    ProjectSettings project = project_.untracked();
    project.matchLoudness = on;
    setProject(std::move(project));
}

namespace {
// Gives nothing if no sample is selected, if the selected id is not in the table, or if the sample
// has no tempo to offer. Both the detected and the user's tempo are passed on, and ProjectValues
// decides between them.
std::optional<double> focusedTempo(const AppModel& model, const SelectionState& selection) {
    const auto id = selection.selectedID();
    if (!id) return std::nullopt;
    const SampleRecord* record = model.sampleByID()[*id];
    if (!record) return std::nullopt;
    return ProjectValues::selectedTempo(record->bpm, record->bpmManual);
}
}  // namespace

void AppModel::useSelectedTempoForProject() {
    if (const auto tempo = focusedTempo(*this, *selectionState_)) setProjectBPM(*tempo);
}

// Asks the same function as the action above, so the command is available exactly when it would
// set a tempo.
bool AppModel::canUseSelectedTempoForProject() const { return focusedTempo(*this, *selectionState_).has_value(); }

// Takes the text of the tempo field. Text that counts as unchanged does not reach setProject,
// while clearing and setting both do.
void AppModel::commitProjectTempo(std::string_view text) {
    const ProjectValues::TempoEdit edit = ProjectValues::tempoEdit(text);
    switch (edit.kind) {
    case ProjectValues::TempoEdit::Kind::unchanged: break;
    case ProjectValues::TempoEdit::Kind::clear: setProjectBPM(std::nullopt); break;
    case ProjectValues::TempoEdit::Kind::set: setProjectBPM(edit.bpm); break;
    }
}

// Reads the live state and not a stored copy, so the toolbar shows what really happened after a
// request that was turned down.
bool AppModel::secondaryControlIsOn(SecondaryControlID id) const {
    switch (id) {
    case SecondaryControlID::effects: return showEffects();
    case SecondaryControlID::drumMachine: return drums_->isOpen();
    case SecondaryControlID::melody: return melodyState_->isOpen();
    case SecondaryControlID::sampleEditor: return editorState_->drawer().isOpen();
    case SecondaryControlID::matchLoudness: return project().matchLoudness;
    case SecondaryControlID::autoplay: return autoplay();
    }
    // Reached only by a value that is none of the named controls, which counts as off.
    return false;
}

// A request and not a promise: drums and melody can refuse to open while the effects drawer stays
// open. Read secondaryControlIsOn afterwards for the result.
void AppModel::setSecondaryControl(SecondaryControlID id, bool on) {
    switch (id) {
    case SecondaryControlID::effects: setShowEffects(on); break;
    case SecondaryControlID::drumMachine: setDrumsOpen(on); break;
    case SecondaryControlID::melody: setMelodyOpen(on); break;
    // Shows or closes the drawer, stores what changed and, when opening,
    // brings its pictures up to date.
    case SecondaryControlID::sampleEditor: showEditor(on); break;
    case SecondaryControlID::matchLoudness: setProjectMatchLoudness(on); break;
    case SecondaryControlID::autoplay: setAutoplay(on); break;
    }
}

bool AppModel::secondaryControlIsDisabled(SecondaryControlID id) const {
    // While the workbench waits for a bounce target, the rule may lock a control. It is also told
    // whether the library is frozen.
    const bool choosing = effects_->activity() == EffectsWorkbench::Activity::choosingBounceTarget;
    return SecondaryControls::isDisabled(SecondaryControls::control(id), choosing, isLibraryFrozen());
}

// The picker can have no selection: the result depends on the view mode, on whether a USB item is
// selected and on whether devices are there.
std::optional<ViewMode> AppModel::viewPickerSelection() const {
    return ViewPickerValues::selection(library_->viewMode(), library_->usbSelectionValue().has_value(),
                                       devices_->hasDevices());
}

void AppModel::chooseViewMode(std::optional<ViewMode> mode) {
    // No mode means that nothing was picked, and both the view and the sidebar stay.
    if (!mode) return;
    library_->setViewMode(*mode);
    // The mode is already set when the rule is asked. If it says so, the sidebar goes to all
    // samples, so the chosen view has the library to show.
    if (ViewPickerValues::choosingSelectsAllSamples(library_->usbSelectionValue().has_value(), devices_->hasDevices()))
        selectSidebar(SidebarSelection{SidebarSelection::Smart{SmartFilter::all}});
}

}  // namespace velk
