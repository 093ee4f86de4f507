// The application model as the host of the model packs.

#include <utility>

#include "VelkCore/State/Library/FieldState.hpp"
#include "VelkCore/State/Library/IndexingState.hpp"
#include "VelkCore/State/Library/LibraryState.hpp"
#include "VelkStudio/Coordination/AppModelOptions.hpp"
#include "VelkStudio/Coordination/Core/AreaAccess.hpp"
#include "VelkStudio/Coordination/Core/MadeAreas.hpp"
#include "VelkStudio/Coordination/Core/ModelLink.hpp"
#include "VelkStudio/Coordination/Core/ModelState.hpp"
#include "VelkStudio/Composition/Window/Onboarding.hpp"
#include "VelkStudio/Coordination/Core/RunKind.hpp"
#include "VelkStudio/Coordination/Folders/FirstRunCoordinator.hpp"
#include "VelkStudio/Coordination/Indexing/IndexingCoordinator.hpp"
#include "VelkStudio/Coordination/Models/ModelPackSource.hpp"
#include "VelkStudio/Coordination/Models/ModelPacksCoordinator.hpp"
#include "VelkStudio/Coordination/Models/ModelPacksHost.hpp"
#include "VelkStudio/Coordination/Search/SearchCoordinator.hpp"

namespace velk {

// Holds no state of its own beyond the pack source: the other answers are read from the model or
// one of its areas at the moment of the call, so they follow later changes.
class ModelPacksLink final : public ModelLink<ModelPacksHost> {
public:
    ModelPacksLink(AppModel& model, std::shared_ptr<ModelPackSource> source)
        : ModelLink(model), source_(std::move(source)) {}

    ModelState& modelState() override { return model_.modelState(); }
    std::shared_ptr<ModelPackSource> packSource() override { return source_; }
    std::set<std::string>& shownModelProblems() override { return model_.services().shownModelProblems; }
    bool indexingIdleOrListening() const override {
        const IndexingState& indexing = model_.indexingState();
        // Listening for species counts as idle here. Not busy gives true, busy in the listening
        // phase gives true, busy in another phase gives false.
        return !indexing.isBusy() || indexing.phase() == IndexingSchedule::Phase::listening;
    }
    void startIndexingAll() override { area<IndexingCoordinator>(model_).startIndexing(IndexingSchedule::Scan::all()); }
    bool hasRoots() const override { return !area<LibraryDataCoordinator>(model_).roots().empty(); }
    void speciesChanged() override { model_.fieldState().speciesChanged(); }
    bool isWelcomeOpen() const override { return area<FirstRunCoordinator>(model_).onboarding().isWelcomeOpen(); }
    // The namespace must stay: inside this class the bare name finds this member first, and the
    // call would recurse without end.
    bool isSnapshotRun() const override { return velk::isSnapshotRun(); }
    std::string searchText() const override { return model_.library().search().text(); }
    bool isExampleSearch() const override { return model_.library().search().example() != nullptr; }
    bool listeningModelOfferVisible() const override {
        return area<SearchCoordinator>(model_).listeningModelOfferVisible();
    }
    void setListeningModelOfferVisible(bool visible) override {
        area<SearchCoordinator>(model_).setListeningModelOfferVisible(visible);
    }
    bool forgetTextEncoderFailure() override { return area<SearchCoordinator>(model_).forgetTextEncoderFailure(); }

private:
    std::shared_ptr<ModelPackSource> source_;
};

VELK_MADE_AREA(ModelPacksCoordinator, 110, [](AppModel& model, AppModelOptions& options) {
    // A source given in the options is taken over from them; without one the live source is used.
    auto source = options.modelPacks ? std::move(options.modelPacks) : liveModelPackSource();
    // Both callbacks copy the shared pointer, so the source lives as long as the model state keeps
    // them. They must be set before the source is moved into the link below; a copy taken after
    // that would be null, and the first call through it would fail.
    model.modelState().openStore = [source] { return source->store(); };
    model.modelState().offered = [source](const ModelPack& pack) { return source->offers(pack); };
    return MadeAreas::hold<ModelPacksCoordinator>(std::make_unique<ModelPacksLink>(model, std::move(source)));
})
}  // namespace velk
