// The application model as the main window's host.

#include "VelkStudio/Coordination/AppModel.hpp"
#include "VelkStudio/Coordination/Search/SearchCoordinator.hpp"
#include "VelkStudio/Coordination/Backup/BackupCoordinator.hpp"
#include "VelkStudio/Coordination/Sidebar/SidebarCoordinator.hpp"
#include "VelkStudio/Coordination/Window/WindowCoordinator.hpp"
#include "VelkStudio/Coordination/Window/WindowHost.hpp"
#include "VelkStudio/Coordination/Core/MadeAreas.hpp"
#include "VelkStudio/Coordination/Drums/SequencerDocumentsCoordinator.hpp"
#include "VelkStudio/Coordination/Joins/JoinCoordinator.hpp"
#include "VelkStudio/Coordination/Splits/SplitCoordinator.hpp"
#include "VelkCore/Model/Records/IndexRecords.hpp"
#include "VelkCore/Storage/Store/Areas/Editing/LibraryJoins.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkStudio/Coordination/PoolOutline/PoolOutlineCoordinator.hpp"
#include "VelkStudio/Coordination/Folders/FoldersCoordinator.hpp"
#include "VelkStudio/Coordination/Folders/FirstRunCoordinator.hpp"
#include "VelkStudio/Coordination/Undo/UndoCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Coordination/PendingAreas/PendingAreasCoordinator.hpp"
#include "VelkStudio/Coordination/Messages/MessagesCoordinator.hpp"

namespace velk {

// Answers each question of the window by going to its current owner: shared states come straight
// from the model, the rest from the area that keeps them. It caches nothing, so there is no copy
// here to keep in step.
class WindowLink final : public WindowHost {
public:
    // Keeps a plain reference, so the model must outlive this link.
    explicit WindowLink(AppModel& model) : model_(model) {}

    AppServices& services() override { return model_.services(); }
    LibraryState& library() override { return model_.library(); }
    DevicesState& devices() override { return model_.devices(); }
    IndexingState& indexingState() override { return model_.indexingState(); }
    // The area is looked up on each call, not in the constructor, because this link is made before
    // many of the areas it asks.
    bool isJoinRunning() const override { return area<JoinCoordinator>(model_).flow().isRunning(); }
    const SplitState& splitState() const override { return area<SplitCoordinator>(model_).state(); }
    SelectionState& selectionState() override { return model_.selectionState(); }
    PlaybackStore& playbackStore() override { return model_.playbackStore(); }
    const std::vector<RootRecord>& roots() const override { return area<LibraryDataCoordinator>(model_).roots(); }
    const LibraryPhase& libraryPhase() const override { return area<LibraryDataCoordinator>(model_).libraryPhase(); }
    bool isLibraryFrozen() const override { return area<BackupCoordinator>(model_).isLibraryFrozen(); }
    // Returns the area's own optional by reference. The caller tests and reads that object, so it
    // should not hold the reference beyond its current use.
    const std::optional<DownloadProgress<DemoDownloadPhase>>& demoProgress() const override {
        return area<FirstRunCoordinator>(model_).demoProgress();
    }
    const std::optional<DemoPlan>& demoRetry() const override { return area<FirstRunCoordinator>(model_).demoRetry(); }
    const Onboarding& onboarding() const override { return area<FirstRunCoordinator>(model_).onboarding(); }
    const std::string& statusMessage() const override { return area<MessagesCoordinator>(model_).statusMessage(); }
    // The rows, listTotal() and failedCount() come from the same area, so the status bar takes its
    // list numbers from one source.
    const std::vector<std::int32_t>& visibleRows() const override {
        return area<LibraryDataCoordinator>(model_).visibleRows();
    }
    std::int64_t listTotal() const override { return area<LibraryDataCoordinator>(model_).listTotal(); }
    bool listRankedBySound() const override { return area<LibraryDataCoordinator>(model_).listRankedBySound(); }
    std::int64_t failedCount() const override { return area<LibraryDataCoordinator>(model_).failedCount(); }
    const std::string& patternSaveProblem() const override {
        return area<SequencerDocumentsCoordinator>(model_).patternSaveProblem();
    }
    const UndoList<UndoStep>& undoList() const override { return area<UndoCoordinator>(model_).undoList(); }
    const SoundSearchState& soundSearchState() const override {
        return area<SearchCoordinator>(model_).soundSearchState();
    }
    bool searchPending() const override { return area<SearchCoordinator>(model_).searchPending(); }
    // The host interface has a default that answers false. Without this override the code would
    // still compile, and the window would never learn that the model is getting ready.
    bool listeningModelGettingReady() const override {
        return area<SearchCoordinator>(model_).listeningModelGettingReady();
    }
    // Returned by value, unlike most of the answers above, so the caller owns its layout and must
    // keep it in a variable while reading its folders.
    std::optional<PoolLayout> poolLayout() const override { return area<PoolOutlineCoordinator>(model_).poolLayout(); }
    // From here on the calls start something instead of reading. Each passes the request to one
    // area unchanged, and any rule about whether it may run belongs to that area.
    void startDemo(const DemoPlan& plan) override { area<FirstRunCoordinator>(model_).startDemo(plan); }
    void setSearchText(const std::string& text) override { area<SearchCoordinator>(model_).setSearchText(text); }
    void selectSidebar(const SidebarSelection& selection) override { area<SidebarCoordinator>(model_).selectSidebar(selection); }
    void chooseFolder() override { area<FoldersCoordinator>(model_).chooseFolder(); }
    void chooseDemoFolder() override { area<FirstRunCoordinator>(model_).chooseDemoFolder(); }

private:
    AppModel& model_;
};

// Right after the toolbar and before playback, the editor and the other areas,
// as the root made it; it keeps nothing of another area and reaches them only
// when the window reads or starts something.
VELK_MADE_AREA(WindowCoordinator, -50, [](AppModel& model, AppModelOptions&) {
    // The link is handed over as a unique_ptr because the coordinator keeps only a reference to
    // its host: whatever holds the two must keep the link alive for as long as the coordinator.
    // Building them stores references and reads no other area, which is what allows this early
    // place in the order.
    return MadeAreas::hold<WindowCoordinator>(std::make_unique<WindowLink>(model));
})

}  // namespace velk
