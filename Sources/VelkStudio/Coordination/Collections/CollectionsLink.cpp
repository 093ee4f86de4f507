// The application model as the host of the collection actions.

#include "VelkCore/Features/Search/Sentences/SentenceWriter.hpp"
#include "VelkStudio/Coordination/Collections/CollectionsCoordinator.hpp"
#include "VelkStudio/Coordination/Collections/CollectionsHost.hpp"
#include "VelkStudio/Coordination/Core/MadeAreas.hpp"
#include "VelkStudio/Coordination/Core/CollectionsState.hpp"
#include "VelkStudio/Coordination/Core/ModelState.hpp"
#include "VelkStudio/Coordination/Core/RecordEditLink.hpp"
#include "VelkStudio/Coordination/Core/RunKind.hpp"
#include "VelkStudio/Coordination/Window/WindowCoordinator.hpp"

namespace velk {

class CollectionsLink final : public RecordEditLink<CollectionsHost> {
public:
    using RecordEditLink::RecordEditLink;

    CollectionsState& collections() override { return model_.collections(); }
    AppServices& services() override { return model_.services(); }
    void refilter() override { area<LibraryDataCoordinator>(model_).refilter(); }
    bool canSuggestNames() const override {
        return model_.modelState().capabilities().language.isReady() && !isSnapshotRun();
    }
    std::string interfaceLanguage() const override { return InterfaceLanguage::name(); }
};

// Before the presentations, which reach it only when a sheet is asked for;
// it waits for its naming and cover work when it goes.
VELK_MADE_AREA(CollectionsCoordinator, 2, [](AppModel& model, AppModelOptions&) {
    // The header above the list shows while the chosen collection is listed
    // (a tracked read, so the window follows the records).
    area<WindowCoordinator>(model).collectionExists = [&collections = model.collections()](std::int64_t id) {
        return collections.collection(id).has_value();
    };
    return MadeAreas::hold<CollectionsCoordinator>(std::make_unique<CollectionsLink>(model));
})

}  // namespace velk
