// The application model as the host of the search coordinator.

#include "VelkCore/Features/Library/List/Sidebar/SidebarSelection.hpp"
#include "VelkCore/State/Library/LibraryState.hpp"
#include "VelkCore/State/Library/MapState.hpp"
#include "VelkCore/State/Library/SelectionState.hpp"
#include "VelkStudio/Coordination/AppModel.hpp"
#include "VelkStudio/Coordination/Drums/DrumsCoordinator.hpp"
#include "VelkStudio/Coordination/Focus/FocusCoordinator.hpp"
#include "VelkStudio/Coordination/Core/PlaybackServices.hpp"
#include "VelkStudio/Coordination/Core/PlaybackStore.hpp"
#include "VelkStudio/Composition/Editor/EffectsControls.hpp"
#include "VelkStudio/Coordination/Search/SearchCoordinator.hpp"
#include "VelkStudio/Coordination/Search/SearchHost.hpp"
#include "VelkStudio/Coordination/Sidebar/SidebarCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Coordination/Core/AreaAccess.hpp"
#include "VelkStudio/Coordination/Core/ModelState.hpp"
#include "VelkStudio/Coordination/Models/ModelPacksCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryOpeningCoordinator.hpp"
#include "VelkStudio/Coordination/Messages/MessagesCoordinator.hpp"
#include "VelkStudio/Coordination/Core/MadeAreas.hpp"

namespace velk {

// Passes each request of the search coordinator on to the model or to the area that owns the
// matter, so the search code depends on the host interface alone. It keeps no state besides the
// model reference, and areas are looked up anew at each call. Reads, list rebuilding, selection
// and messages each go to their own area, while stopping playback for a take reaches several parts
// of the model in one call.
class SearchLink final : public SearchHost {
public:
    explicit SearchLink(AppModel& model) : model_(model) {}

    // Converts to a weak pointer to void that shares the model's ownership count: it expires with
    // the model and does not keep it alive.
    std::weak_ptr<void> lifetime() override { return model_.weak_from_this(); }
    MainQueue& queue() override { return model_.queue(); }
    AppServices& services() override { return model_.services(); }
    LibraryState& library() override { return model_.library(); }
    SelectionState& selection() override { return model_.selectionState(); }
    MapState& map() override { return model_.map(); }
    ModelState& modelState() override { return model_.modelState(); }
    // The address of a reference, so never null here; the coordinator's branches for a null result
    // serve other hosts.
    ModelPacksCoordinator* modelPacks() override { return &area<ModelPacksCoordinator>(model_); }

    const SampleTable& sampleByID() override { return area<LibraryDataCoordinator>(model_).sampleByID(); }
    std::shared_ptr<const AnalysisSnapshot> snapshot() override {
        return area<LibraryOpeningCoordinator>(model_).snapshot();
    }
    bool hasVisibleRows() override { return !area<LibraryDataCoordinator>(model_).visibleRows().empty(); }
    std::shared_ptr<const EmbeddingProvider> embedder() override { return model_.modelState().embedder(); }

    void refilter() override { area<LibraryDataCoordinator>(model_).refilter(); }
    void stopPlaybackForRecording() override {
        // The current preview is fetched once and cancelled only if there is one, so calling this
        // in silence is fine.
        if (const auto preview = model_.playbackStore().preview()) model_.playbackStore().cancel(*preview);
        model_.player().stop(true);
        model_.effects().stopPreview();
        // The drums and the melody would be heard in the take too.
        area<DrumsCoordinator>(model_).stopDrumMachine();
    }
    void select(std::optional<std::int64_t> id, bool play, bool keepSweep, bool keepSelection) override {
        area<FocusCoordinator>(model_).select(id, play, keepSweep, keepSelection);
    }
    void selectSidebar(const SidebarSelection& selection) override {
        area<SidebarCoordinator>(model_).selectSidebar(selection);
    }

    // An empty message is passed on too: startRecording() sends one before a new take.
    void setErrorMessage(std::optional<std::string> message) override {
        area<MessagesCoordinator>(model_).setErrorMessage(std::move(message));
    }
    void show(const std::exception& error, const std::string& sentence) override {
        area<MessagesCoordinator>(model_).show(error, sentence);
    }
    void holdStoreTask(TaskHandle task) override { model_.holdStoreTask(std::move(task)); }

private:
    // A plain reference, so the link must not be used after the model is gone; work that may run
    // later checks lifetime() first.
    AppModel& model_;
};

// After every other area, where the root made it, and so gone first: the
// areas it reaches are there while it is.
VELK_MADE_AREA(SearchCoordinator, 185, [](AppModel& model, AppModelOptions&) {
    // The coordinator keeps only a reference to its host, so the link is handed over along with it
    // and has to live at least as long.
    return MadeAreas::hold<SearchCoordinator>(std::make_unique<SearchLink>(model));
})
}  // namespace velk
