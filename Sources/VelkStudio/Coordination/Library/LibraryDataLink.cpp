// The application model as the library data's host.

#include "VelkStudio/Coordination/Core/ModelLink.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataHost.hpp"
#include "VelkStudio/Coordination/LibraryActions/LibraryActionsCoordinator.hpp"

namespace velk {

class LibraryDataLink final : public ModelLink<LibraryDataHost> {
public:
    using ModelLink::ModelLink;

    void restartWatcher() override { model_.restartWatcher(); }
    void apply(const LibraryEdit& edit) override { model_.apply(edit); }
    void checkFieldRecordings() override { model_.actions().checkFieldRecordings(); }
};

std::unique_ptr<LibraryDataHost> makeLibraryDataHost(AppModel& model) {
    return std::make_unique<LibraryDataLink>(model);
}

}  // namespace velk
