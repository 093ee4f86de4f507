// The application model as the main toolbar's host.

#include "VelkCore/State/Library/LibraryState.hpp"
#include "VelkStudio/Coordination/AppModel.hpp"
#include "VelkStudio/Coordination/Core/RunKind.hpp"
#include "VelkStudio/Coordination/Backup/BackupCoordinator.hpp"
#include "VelkStudio/Coordination/Sidebar/SidebarCoordinator.hpp"
#include "VelkStudio/Coordination/Toolbar/ToolbarCoordinator.hpp"
#include "VelkStudio/Coordination/Toolbar/ToolbarHost.hpp"
#include "VelkStudio/Coordination/Core/MadeAreas.hpp"
#include "VelkStudio/Coordination/Playback/PlaybackCoordinator.hpp"
#include "VelkStudio/Coordination/EffectsAudition/EffectsAuditionCoordinator.hpp"
#include "VelkStudio/Coordination/Editor/EditorCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"

namespace velk {

// Lets the toolbar coordinator work against the ToolbarHost interface while the calls go to the
// application model. State objects come straight from the model; what another coordinator owns is
// looked up with area on each call, so nothing is cached here. The registration at the end builds
// the coordinator on top of one such link.
class ToolbarLink final : public ToolbarHost {
public:
    explicit ToolbarLink(AppModel& model) : model_(model) {}

    Preferences& preferences() override { return model_.preferences(); }
    DrumState& drums() override { return model_.drums(); }
    MelodyState& melodyState() override { return model_.melodyState(); }
    EditorState& editorState() override { return model_.editorState(); }
    EffectsControls& effects() override { return model_.effects(); }
    LibraryState& library() override { return model_.library(); }
    DevicesState& devices() override { return model_.devices(); }
    SelectionState& selectionState() override { return model_.selectionState(); }
    // The table belongs to the library data area and is passed on by reference. The toolbar reads
    // a record from it and uses it at once, without keeping the pointer.
    const SampleTable& sampleByID() const override { return area<LibraryDataCoordinator>(model_).sampleByID(); }
    // The velk:: prefix is needed: the bare name would find this member first and call itself
    // without end.
    bool isSnapshotRun() const override { return velk::isSnapshotRun(); }
    bool isLibraryFrozen() const override { return area<BackupCoordinator>(model_).isLibraryFrozen(); }
    const ProjectSettings& project() const override { return area<PlaybackCoordinator>(model_).project(); }
    // Taken by value and moved on, so this step adds no further copy of the settings and their
    // tonic string.
    void setProject(ProjectSettings project) override { area<PlaybackCoordinator>(model_).setProject(std::move(project)); }
    bool autoplay() const override { return area<PlaybackCoordinator>(model_).autoplay(); }
    void setAutoplay(bool on) override { area<PlaybackCoordinator>(model_).setAutoplay(on); }
    bool showEffects() const override { return area<EffectsAuditionCoordinator>(model_).showEffects(); }
    void setShowEffects(bool show) override { area<EffectsAuditionCoordinator>(model_).setShowEffects(show); }
    void showEditor(bool open) override { area<EditorCoordinator>(model_).showEditor(open); }
    void selectSidebar(const SidebarSelection& selection) override {
        area<SidebarCoordinator>(model_).selectSidebar(selection);
    }

private:
    // A plain reference, so the model must outlive the link.
    AppModel& model_;
};

// Right after the inspector and before the window, as the root made it; it
// keeps nothing of another area and reaches them only when a control is read
// or used.
VELK_MADE_AREA(ToolbarCoordinator, -60, [](AppModel& model, AppModelOptions&) {
    // The coordinator keeps only a reference to its host. Handing the link over as a unique_ptr
    // gives its ownership to the holder, since the link has to live as long as the coordinator
    // does.
    return MadeAreas::hold<ToolbarCoordinator>(std::make_unique<ToolbarLink>(model));
})

}  // namespace velk
