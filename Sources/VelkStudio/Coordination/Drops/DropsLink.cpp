// The application model as the drops' host.

#include "VelkStudio/Coordination/Collections/CollectionsCoordinator.hpp"
#include "VelkStudio/Coordination/Core/ModelLink.hpp"
#include "VelkStudio/Coordination/Drops/DropsHost.hpp"

namespace velk {

class DropsLink final : public ModelLink<DropsHost> {
public:
    using ModelLink::ModelLink;

    void dropOnCollection(std::int64_t collectionID, const std::vector<std::filesystem::path>& files) override {
        model_.collectionActions().dropOnCollection(collectionID, files);
    }
};

std::unique_ptr<DropsHost> makeDropsHost(AppModel& model) { return std::make_unique<DropsLink>(model); }

}  // namespace velk
