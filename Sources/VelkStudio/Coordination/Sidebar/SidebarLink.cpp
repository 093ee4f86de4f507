// The application model as the sidebar's host.

#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Coordination/AppModel.hpp"
#include "VelkStudio/Coordination/Search/SearchCoordinator.hpp"
#include "VelkStudio/Coordination/Sidebar/SidebarCoordinator.hpp"
#include "VelkStudio/Coordination/Sidebar/SidebarHost.hpp"
#include "VelkStudio/Coordination/Core/MadeAreas.hpp"
#include "VelkStudio/Coordination/Cues/CueCoordinator.hpp"
#include "VelkStudio/Coordination/Collections/CollectionsCoordinator.hpp"
#include "VelkCore/Model/Records/IndexRecords.hpp"
#include "VelkCore/Storage/Store/Areas/Editing/LibraryCues.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkStudio/Coordination/Playback/PlaybackCoordinator.hpp"
#include "VelkStudio/Coordination/Editor/EditorCoordinator.hpp"
#include "VelkStudio/Coordination/Folders/FoldersCoordinator.hpp"
#include "VelkStudio/Coordination/Indexing/IndexingCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Coordination/PendingAreas/PendingAreasCoordinator.hpp"

namespace velk {

class SidebarLink final : public SidebarHost {
public:
    explicit SidebarLink(AppModel& model) : model_(model) {}

    LibraryState& library() override { return model_.library(); }
    CollectionsState& collections() override { return model_.collections(); }
    DevicesState& devices() override { return model_.devices(); }
    SelectionState& selectionState() override { return model_.selectionState(); }
    AppPlatform& platform() override { return model_.platform(); }
    LibraryStore* store() override { return model_.services().store.get(); }
    const SampleTable& sampleByID() const override { return area<LibraryDataCoordinator>(model_).sampleByID(); }
    const LibraryView& libraryView() const override { return area<LibraryDataCoordinator>(model_).libraryView(); }
    const std::vector<RootRecord>& roots() const override { return area<LibraryDataCoordinator>(model_).roots(); }
    const std::vector<FolderNode>& folderTree() const override {
        return area<LibraryDataCoordinator>(model_).folderTree();
    }
    void refilter() override { area<LibraryDataCoordinator>(model_).refilter(); }
    void reloadCollections() override { area<CollectionsCoordinator>(model_).reloadCollections(); }
    CollectionsCoordinator& collectionActions() override { return area<CollectionsCoordinator>(model_); }
    void setRootRemoval(RootRemovalRequest request) override {
        area<FoldersCoordinator>(model_).setRootRemoval(std::move(request));
    }
    void setSettingsTab(SettingsTab tab) override { model_.environment().setSettingsTab(tab); }
    void chooseFolder() override { area<FoldersCoordinator>(model_).chooseFolder(); }
    void openLocateFolder(std::int64_t rootID) override { area<FoldersCoordinator>(model_).openLocateFolder(rootID); }
    void startIndexing(const IndexingSchedule::Scan& scan) override {
        area<IndexingCoordinator>(model_).startIndexing(scan);
    }
    void notePlaceholder(std::string call) override { area<PendingAreasCoordinator>(model_).notePlaceholder(std::move(call)); }

private:
    AppModel& model_;
};

// First of the areas and gone last, as the root made it (right after the
// library's data and opening, still the root's own, and before the inspector);
// its state reads only the settings, and it reads the other state objects and
// reaches the other areas only when the sidebar is used, so those state
// objects may now be made before it and go after it.
VELK_MADE_AREA(SidebarCoordinator, -90, [](AppModel& model, AppModelOptions&) {
    return MadeAreas::hold<SidebarCoordinator>(std::make_unique<SidebarLink>(model), model.preferences());
})

}  // namespace velk
