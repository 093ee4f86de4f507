// The application model as the host of opening the library and its snapshots.

#include "VelkCore/Features/Audio/ML/Packs/ModelAvailability.hpp"
#include "VelkCore/Features/Library/Map/MapColorMode.hpp"
#include "VelkCore/State/Library/MapState.hpp"
#include "VelkStudio/Coordination/Playback/PlaybackCoordinator.hpp"
#include "VelkStudio/Coordination/Collections/CollectionsCoordinator.hpp"
#include "VelkStudio/Coordination/Core/ModelLink.hpp"
#include "VelkStudio/Coordination/Core/ModelState.hpp"
#include "VelkStudio/Coordination/Cues/CueCoordinator.hpp"
#include "VelkStudio/Coordination/Devices/DevicesCoordinator.hpp"
#include "VelkStudio/Coordination/Editor/EditorCoordinator.hpp"
#include "VelkStudio/Coordination/Folders/FirstRunCoordinator.hpp"
#include "VelkStudio/Coordination/Species/StoreSpeciesOccurrences.hpp"
#include "VelkStudio/Coordination/Models/ModelPacksCoordinator.hpp"
#include "VelkStudio/Coordination/Inspector/InspectorCoordinator.hpp"
#include "VelkStudio/Coordination/Drums/DrumGroovesCoordinator.hpp"
#include "VelkStudio/Coordination/Drums/SequencerDocumentsCoordinator.hpp"
#include "VelkStudio/Coordination/Indexing/IndexingCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryOpeningCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryOpeningHost.hpp"
#include "VelkStudio/Coordination/PendingAreas/PendingAreasCoordinator.hpp"
#include "VelkStudio/Coordination/Map/MapCoordinator.hpp"
#include "VelkStudio/Coordination/Places/PlacesCoordinator.hpp"
#include "VelkStudio/Coordination/Sharing/LabelSharingCoordinator.hpp"
#include "VelkStudio/Coordination/Search/SearchCoordinator.hpp"
#include "VelkStudio/Coordination/Core/MadeAreas.hpp"

namespace velk {

// Passes what opening the library and installing a snapshot ask of the host on to the areas and
// state objects of the application model, looked up through `model_` at each call. The link
// declares no fields of its own. Some calls lead back to the opening coordinator: a loaded
// analysis is stored in its observed field, and both the map refresh and `hasAnalysis` read it
// from there. The small decisions made here concern that analysis, the map's mode and a missing
// store.
class LibraryOpeningLink final : public ModelLink<LibraryOpeningHost> {
public:
    using ModelLink::ModelLink;

    AppServices& services() override { return model_.services(); }
    DevicesState& devices() override { return model_.devices(); }
    EditorState& editorState() override { return model_.editorState(); }
    SearchCoordinator& search() override { return area<SearchCoordinator>(model_); }

    void setLocations(std::unordered_map<std::int64_t, GeoPoint> locations) override {
        area<PlacesCoordinator>(model_).setLocations(std::move(locations));
    }
    void refreshMapForNewLibrary() override {
        // Runs before the check for an analysis, so the unreachable dots are brought up to date
        // even when there is no analysis to draw from.
        area<MapCoordinator>(model_).refreshMapUnavailable();
        if (!area<LibraryOpeningCoordinator>(model_).snapshotObserved().untracked()) return;
        area<IndexingCoordinator>(model_).buildClusterInfo();
        // Recolouring is requested for modes other than cluster, and a new layout only when axes
        // are set. With cluster colours and axes, for example, the calls are `buildClusterInfo`
        // and then `refreshMapLayout`.
        if (model_.map().colorMode() != MapColorMode::cluster) area<MapCoordinator>(model_).refreshMapColoring();
        if (model_.map().axes()) area<MapCoordinator>(model_).refreshMapLayout();
    }
    // Reads the same field that `analysisLoaded` writes, so a load that ended with a null analysis
    // still answers false here, and the next `applySnapshot` may start a pending load.
    bool hasAnalysis() const override {
        return area<LibraryOpeningCoordinator>(model_).snapshotObserved().untracked() != nullptr;
    }
    void analysisLoaded(std::shared_ptr<const AnalysisSnapshot> analysis) override {
        // Stored before `afterSnapshotChange` runs, so that what follows reads the new analysis
        // and not the previous one. A null pointer takes the same path, and the field notifies for
        // it too.
        area<LibraryOpeningCoordinator>(model_).setSnapshot(std::move(analysis));
        area<IndexingCoordinator>(model_).afterSnapshotChange(true);
    }
    // The count goes on exactly as given: no range is applied at this step, so a caller holding a
    // stored value has to bring it into range first.
    void setClusterCount(std::int64_t count) override { area<MapCoordinator>(model_).setClusterCount(count); }

    void startIndexing(const IndexingSchedule::Scan& scan) override {
        area<IndexingCoordinator>(model_).startIndexing(scan);
    }
    void loadSampleEditor() override { area<EditorCoordinator>(model_).loadSampleEditor(); }
    void handleCueSync(const CueFileSync::Outcome& outcome) override {
        area<CueCoordinator>(model_).handleCueSync(outcome);
    }
    void presentWelcomeIfNeeded() override { area<FirstRunCoordinator>(model_).presentWelcomeIfNeeded(); }
    void refreshContributionEligibility() override { area<LabelSharingCoordinator>(model_).refreshContributionEligibility(); }
    void maybePresentContributionPrompt() override { area<LabelSharingCoordinator>(model_).maybePresentContributionPrompt(); }
    void loadProjectSettings() override { area<PlaybackCoordinator>(model_).loadProjectSettings(); }
    void loadDrumGrooves() override { area<DrumGroovesCoordinator>(model_).loadDrumGrooves(); }
    void collectionsOpened(std::vector<CollectionRecord> records) override {
        area<CollectionsCoordinator>(model_).libraryOpened(std::move(records));
    }
    void speciesStoreChanged(LibraryStore* store) override {
        // A null store has to take the other branch, as the store's source is built from a
        // dereferenced pointer. The store is lent by reference and its ownership does not move
        // here.
        if (store)
            area<InspectorCoordinator>(model_).setSpeciesOccurrences(std::make_unique<StoreSpeciesOccurrences>(*store));
        else
            area<InspectorCoordinator>(model_).setSpeciesOccurrences(std::make_unique<NoSpeciesOccurrences>());
    }
    void refreshCapabilities(const std::optional<ModelAvailability>& availability) override {
        area<ModelPacksCoordinator>(model_).refreshCapabilities(availability);
    }
    // Reached from each `applySnapshot`, so it runs after reloads as well as after the first
    // opening, and by then the new sample table is in place.
    void restoreSequencerSounds() override {
        auto& documents = area<SequencerDocumentsCoordinator>(model_);
        documents.restoreDrumSounds();
        documents.restoreMelodySounds();
    }
    void flushSequencerDocuments() override {
        auto& documents = area<SequencerDocumentsCoordinator>(model_);
        documents.flushDrumPattern();
        // Melody saves wait for a pause in editing; at quit there is none.
        documents.flushMelodyPattern();
    }
    void applySequencerDocuments(SequencerDocumentsCoordinator::Read<DrumDocument> drums,
                                 SequencerDocumentsCoordinator::Read<MelodyDocument> melody) override {
        auto& documents = area<SequencerDocumentsCoordinator>(model_);
        // Moving the document out leaves `saveFailed` intact, because they are separate members of
        // the read result. The flag travels with its document, so the drums and the melody each
        // keep their own.
        documents.applyDrumPattern(std::move(drums.document), drums.saveFailed);
        documents.applyMelodyPattern(std::move(melody.document), melody.saveFailed);
    }
    void watchUsbDrives() override { area<DevicesCoordinator>(model_).watchUsbDrives(); }
    void notePlaceholder(std::string call) override { area<PendingAreasCoordinator>(model_).notePlaceholder(std::move(call)); }
};

// Right after the library data it installs into, first of the areas as the
// root made it, and so gone after every area that reaches it.
VELK_MADE_AREA(LibraryOpeningCoordinator, -100, [](AppModel& model, AppModelOptions& options) {
    // The coordinator keeps references to its host, data and cache, so all three have to outlive
    // it; the link is therefore handed to `hold` as an owned object. The launch arguments are
    // moved out of the options, so an area made later must not count on finding them there.
    return MadeAreas::hold<LibraryOpeningCoordinator>(std::make_unique<LibraryOpeningLink>(model),
                                                      area<LibraryDataCoordinator>(model), model.cache(),
                                                      model.dataFolder(), std::move(options.arguments));
})

}  // namespace velk
