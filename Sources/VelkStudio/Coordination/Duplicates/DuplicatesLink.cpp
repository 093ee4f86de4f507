// The application model as the duplicate search's host.

#include "VelkStudio/Coordination/Core/ModelLink.hpp"
#include "VelkStudio/Coordination/Core/MadeAreas.hpp"
#include "VelkStudio/Coordination/Duplicates/DuplicatesCoordinator.hpp"
#include "VelkStudio/Coordination/Duplicates/DuplicatesHost.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"

namespace velk {

class DuplicatesLink final : public ModelLink<DuplicatesHost> {
public:
    using ModelLink::ModelLink;

    const std::set<std::int64_t>& unavailableRootIDs() const override {
        return area<LibraryDataCoordinator>(model_).unavailableRootIDsObserved().untracked();
    }
};

// Reads the library's records only when asked.
VELK_MADE_AREA(DuplicatesCoordinator, 5, [](AppModel& model, AppModelOptions&) {
    return MadeAreas::hold<DuplicatesCoordinator>(std::make_unique<DuplicatesLink>(model));
})

}  // namespace velk
