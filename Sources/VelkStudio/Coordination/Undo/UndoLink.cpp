// The application model as the undo history's host.

#include <utility>

#include "VelkStudio/Coordination/Core/MadeAreas.hpp"
#include "VelkStudio/Coordination/Core/ModelLink.hpp"
#include "VelkStudio/Coordination/Undo/UndoCoordinator.hpp"
#include "VelkStudio/Coordination/Undo/UndoHost.hpp"
#include "VelkStudio/Coordination/Drums/DrumsCoordinator.hpp"
#include "VelkStudio/Coordination/PendingAreas/PendingAreasCoordinator.hpp"

namespace velk {

class UndoLink final : public ModelLink<UndoHost> {
public:
    using ModelLink::ModelLink;

    void finishSequencerEdit() override {
        model_.services().sequencerGestureOpen = false;
        area<DrumsCoordinator>(model_).finishSequencerEdit();
    }
    void notePlaceholder(std::string call) override { area<PendingAreasCoordinator>(model_).notePlaceholder(std::move(call)); }
};

// First: every area records its edits here, so it outlives them all.
VELK_MADE_AREA(UndoCoordinator, 0, [](AppModel& model, AppModelOptions&) {
    return MadeAreas::hold<UndoCoordinator>(std::make_unique<UndoLink>(model));
})

}  // namespace velk
