// The application model as the inspector's host.

#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Coordination/AppModel.hpp"
#include "VelkCore/State/Devices/DevicesState.hpp"
#include "VelkStudio/Composition/Values/ModelValues.hpp"
#include "VelkStudio/Coordination/Undo/UndoCoordinator.hpp"
#include "VelkStudio/Coordination/Devices/DevicesCoordinator.hpp"
#include "VelkStudio/Coordination/Places/PlacesCoordinator.hpp"
#include "VelkStudio/Coordination/Inspector/InspectorCoordinator.hpp"
#include "VelkStudio/Coordination/Inspector/InspectorHost.hpp"
#include "VelkStudio/Coordination/Core/MadeAreas.hpp"
#include "VelkStudio/Coordination/TempoAndTags/TempoAndTagsCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Coordination/Messages/MessagesCoordinator.hpp"

namespace velk {

// Answers the inspector coordinator's requests by passing each one on, either to the model
// directly or to the area that handles it. Areas are looked up at the time of the call, so the
// link holds no state besides the model reference. A place write shows the path: the coordinator
// takes the store from here, writes to it, then calls back to reload the places, recheck species
// and record the undo step.
class InspectorLink final : public InspectorHost {
public:
    explicit InspectorLink(AppModel& model) : model_(model) {}

    // A borrowed pointer, null while no store is held; callers fetch it and test it for each
    // operation instead of keeping it.
    LibraryStore* store() override { return model_.services().store.get(); }
    LibraryCache& cache() override { return model_.cache(); }
    LibraryState& library() override { return model_.library(); }
    SelectionState& selectionState() override { return model_.selectionState(); }
    EditorState& editorState() override { return model_.editorState(); }
    const SampleTable& sampleByID() const override { return area<LibraryDataCoordinator>(model_).sampleByID(); }
    const std::unordered_map<std::int64_t, GeoPoint>& locations() const override {
        return area<PlacesCoordinator>(model_).locations();
    }
    void reloadLocations() override { area<PlacesCoordinator>(model_).reloadLocations(); }
    void placeChangedForSpecies(const std::vector<std::int64_t>& ids) override {
        area<PlacesCoordinator>(model_).placeChangedForSpecies(ids);
    }
    void setBPM(const std::vector<std::int64_t>& ids, std::optional<double> bpm) override {
        area<TempoAndTagsCoordinator>(model_).setBPM(ids, bpm);
    }
    void show(const std::exception& error, const std::string& message) override {
        area<MessagesCoordinator>(model_).show(error, message);
    }
    // Undo steps capture the coordinator's `this` and lock this pointer before using it, so a step
    // run after the model is gone does nothing. It is empty, too, if no shared_ptr owns the model.
    std::weak_ptr<void> lifetime() override { return model_.weak_from_this(); }
    void record(UndoStep step) override { area<UndoCoordinator>(model_).record(std::move(step)); }
    std::optional<DeviceProfile> deviceHoldingRoot(const std::string& rootPath) const override {
        const auto drive = area<DevicesCoordinator>(model_).driveHoldingSample(rootPath);
        // No drive found means no profile; `drive->device` may be read only after this test.
        if (!drive) return std::nullopt;
        return drive->device;
    }
    std::vector<DeviceProfile> settingsDevices() const override { return model_.devices().settingsDevices(); }

private:
    AppModel& model_;
};

// After the sidebar and the drums and before the toolbar and window, as the
// root made and unmade it; it keeps nothing of another area and reaches them
// only when a field is shown or edited.
VELK_MADE_AREA(InspectorCoordinator, -70, [](AppModel& model, AppModelOptions&) {
    // The coordinator stores its host as a plain reference, so the link is handed over as a
    // unique_ptr and has to live as long as the coordinator does.
    return MadeAreas::hold<InspectorCoordinator>(std::make_unique<InspectorLink>(model));
})

}  // namespace velk
