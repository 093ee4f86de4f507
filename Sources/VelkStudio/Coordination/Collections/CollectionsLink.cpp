// The application model as the host of the collection actions.

#include "VelkCore/Features/Search/Sentences/SentenceWriter.hpp"
#include "VelkStudio/Coordination/Collections/CollectionsCoordinator.hpp"
#include "VelkStudio/Coordination/Collections/CollectionsHost.hpp"
#include "VelkStudio/Coordination/Core/AppModelHosts.hpp"
#include "VelkStudio/Coordination/Core/AreaAccess.hpp"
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
    void refilter() override { model_.libraryData().refilter(); }
    bool canSuggestNames() const override {
        return model_.modelState().capabilities().language.isReady() && !isSnapshotRun();
    }
    std::string interfaceLanguage() const override { return InterfaceLanguage::name(); }
};

void AppModel::makeCollectionActions() {
    hosts_->collections = std::make_unique<CollectionsLink>(*this);
    collectionActions_ = std::make_unique<CollectionsCoordinator>(*hosts_->collections);
    // The header above the list shows while the chosen collection is listed
    // (a tracked read, so the window follows the records).
    window_->collectionExists = [this](std::int64_t id) { return collections_->collection(id).has_value(); };
}

VELK_AREA_OF(CollectionsCoordinator, collectionActions)
}  // namespace velk
