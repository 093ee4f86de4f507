#pragma once

namespace velk {

class DevicesState;
class DrumState;
class EditorState;
class EffectsControls;
class LibraryState;
class MelodyState;
class Preferences;
class SampleTable;
class SelectionState;
struct ProjectSettings;
struct SidebarSelection;

// What the main toolbar needs of the application model. The model
// implements it; tests may give a double.
class ToolbarHost {
public:
    virtual ~ToolbarHost() = default;

    virtual Preferences& preferences() = 0;
    virtual DrumState& drums() = 0;
    virtual MelodyState& melodyState() = 0;
    virtual EditorState& editorState() = 0;
    virtual EffectsControls& effects() = 0;
    virtual LibraryState& library() = 0;
    virtual DevicesState& devices() = 0;
    virtual SelectionState& selectionState() = 0;
    virtual const SampleTable& sampleByID() const = 0;
    // A screenshot or fuzz run: what opens for the picture is not remembered.
    virtual bool isSnapshotRun() const = 0;
    virtual bool isLibraryFrozen() const = 0;

    // The project of the sequencers: every assignment is stored.
    virtual const ProjectSettings& project() const = 0;
    virtual void setProject(ProjectSettings project) = 0;
    virtual bool autoplay() const = 0;
    virtual void setAutoplay(bool on) = 0;
    // The effects drawer: opening closes the sequencers' drawers; closing is
    // refused while it asks where a bounce goes.
    virtual bool showEffects() const = 0;
    virtual void setShowEffects(bool show) = 0;
    // Shows or closes the sample editor's drawer.
    virtual void showEditor(bool open) = 0;
    virtual void selectSidebar(const SidebarSelection& selection) = 0;
};

}  // namespace velk
