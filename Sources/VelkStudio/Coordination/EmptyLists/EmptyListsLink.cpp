// The application model as the empty-list texts' host.

#include "VelkStudio/Coordination/Core/MadeAreas.hpp"
#include "VelkStudio/Coordination/Core/ModelLink.hpp"
#include "VelkStudio/Coordination/EmptyLists/EmptyListsCoordinator.hpp"
#include "VelkStudio/Coordination/EmptyLists/EmptyListsHost.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"

namespace velk {

// Passes the reads on to the library data area and the model's collections, looking the area up at
// each call so that no reference to it is stored.
class EmptyListsLink final : public ModelLink<EmptyListsHost> {
public:
    using ModelLink::ModelLink;

    const std::vector<FolderNode>& folderTree() const override {
        return area<LibraryDataCoordinator>(model_).folderTree();
    }
    const CollectionsState& collections() const override { return model_.collections(); }
    // Asks the library's own records, so samples of a connected drive alone don't count.
    bool hasLibraryRecords() const override { return !area<LibraryDataCoordinator>(model_).libraryRecords().empty(); }
    const LibraryView& libraryView() const override { return area<LibraryDataCoordinator>(model_).libraryView(); }
};

// Reads only the library's lists and the collections, made before it.
VELK_MADE_AREA(EmptyListsCoordinator, 5, [](AppModel& model, AppModelOptions&) {
    // The link goes in as an owning pointer because the coordinator stores just a reference to it.
    return MadeAreas::hold<EmptyListsCoordinator>(std::make_unique<EmptyListsLink>(model));
})

}  // namespace velk
