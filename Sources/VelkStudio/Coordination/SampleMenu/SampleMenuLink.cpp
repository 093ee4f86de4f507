// The application model as the sample menu's host.

#include "VelkCore/Features/Search/ExampleSearcher.hpp"
#include "VelkStudio/Coordination/Drums/DrumsCoordinator.hpp"
#include "VelkStudio/Coordination/Melody/MelodyCoordinator.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Composition/Library/LibraryCache.hpp"
#include "VelkStudio/Coordination/Collections/CollectionsCoordinator.hpp"
#include "VelkStudio/Coordination/Core/ModelLink.hpp"
#include "VelkStudio/Coordination/Devices/CardEditsCoordinator.hpp"
#include "VelkStudio/Coordination/Devices/DeviceSendsCoordinator.hpp"
#include "VelkStudio/Coordination/EffectsAudition/EffectsAuditionCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Coordination/LibraryActions/LibraryActionsCoordinator.hpp"
#include "VelkStudio/Coordination/SampleMenu/SampleMenuCoordinator.hpp"
#include "VelkStudio/Coordination/SampleMenu/SampleMenuHost.hpp"
#include "VelkStudio/Coordination/FileTags/FileTagsCoordinator.hpp"
#include "VelkStudio/Coordination/Folders/FoldersCoordinator.hpp"
#include "VelkStudio/Coordination/PendingAreas/PendingAreasCoordinator.hpp"
#include "VelkStudio/Coordination/SamplePacks/SamplePackCoordinator.hpp"
#include "VelkStudio/Coordination/PoolOutline/PoolOutlineCoordinator.hpp"
#include "VelkStudio/Coordination/Core/MadeAreas.hpp"
#include "VelkStudio/Coordination/Library/LibraryOpeningCoordinator.hpp"
#include "VelkStudio/Coordination/Drums/DrumKitsCoordinator.hpp"
#include "VelkStudio/Coordination/Joins/JoinCoordinator.hpp"
#include "VelkStudio/Coordination/Cues/CueCoordinator.hpp"
#include "VelkStudio/Coordination/Search/SearchCoordinator.hpp"

namespace velk {

// Answers the sample menu's questions and requests from the application model. Work such as adding
// to drums or building a kit goes to the coordinator of that area, found through `area`, while
// shared state such as the collections, the devices and the editor comes straight from the model.
// Each call looks its target up afresh and the class adds no fields of its own, so it has nothing
// to keep in step with the model. The registration at the end pairs it with the menu's
// coordinator.
class SampleMenuLink final : public ModelLink<SampleMenuHost> {
public:
    using ModelLink::ModelLink;

    // Widens the row to the 64-bit type the drums area takes. Row 3 arrives as 3, and no row stays
    // no row rather than turning into row 0.
    void addToDrums(const std::vector<std::int64_t>& ids, std::optional<int> at) override {
        area<DrumsCoordinator>(model_).addToDrums(ids, at ? std::optional<std::int64_t>(*at) : std::nullopt);
    }
    void addToMelody(const std::vector<std::int64_t>& ids) override {
        area<MelodyCoordinator>(model_).addToMelody(ids);
    }
    void buildKit(std::int64_t id) override { area<DrumKitsCoordinator>(model_).buildKit(id); }
    void notePlaceholder(std::string call) override { area<PendingAreasCoordinator>(model_).notePlaceholder(std::move(call)); }

    // Needs both halves: a snapshot from the library's opening and a searcher among the services.
    // The menu asks each time it is built, so the entry appears once both are there.
    bool canFindSimilar() const override {
        return area<LibraryOpeningCoordinator>(model_).snapshot() && model_.services().exampleSearcher;
    }
    // Passes the reference through uncopied. `removeFromLibraryEntry` takes the two ends of its
    // range from two calls, so returning by value here would pair iterators of different sets.
    const std::set<std::int64_t>& unavailableRootIDs() const override {
        return area<LibraryDataCoordinator>(model_).unavailableRootIDs();
    }
    // Looks the id up in the cache's set of drive samples. An id that isn't in it counts as not on
    // a drive, which lets the removal check go on to whether the file is missing.
    bool isDriveSample(std::int64_t id) const override { return model_.cache().usbSampleIDs.contains(id); }
    void showExportSheet(const std::vector<std::int64_t>& ids) override {
        area<SamplePackCoordinator>(model_).showExportSheet(ids);
    }

    // The accessors from here on return references to objects the link doesn't own. Menu closures
    // reach them through the host when they run, after the lifetime check, instead of storing the
    // references.
    CollectionsState& collections() override { return model_.collections(); }
    DevicesState& devices() override { return model_.devices(); }
    CollectionsCoordinator& collectionActions() override { return area<CollectionsCoordinator>(model_); }
    EditorState& editorState() override { return model_.editorState(); }
    EffectsControls& effects() override { return model_.effects(); }
    SearchCoordinator& search() override { return area<SearchCoordinator>(model_); }
    DeviceSendsCoordinator& deviceSends() override { return area<DeviceSendsCoordinator>(model_); }
    PoolOutlineCoordinator& poolOutline() override { return area<PoolOutlineCoordinator>(model_); }
    CardEditsCoordinator& cardEdits() override { return area<CardEditsCoordinator>(model_); }
    SidebarCoordinator& sidebar() override { return area<SidebarCoordinator>(model_); }
    FileTagsCoordinator& fileTags() override { return area<FileTagsCoordinator>(model_); }
    NoiseReductionCoordinator& noiseReduction() override { return area<NoiseReductionCoordinator>(model_); }
    EffectsAuditionCoordinator& effectsAudition() override { return area<EffectsAuditionCoordinator>(model_); }
    JoinCoordinator& joins() override { return area<JoinCoordinator>(model_); }
    SplitCoordinator& splits() override { return area<SplitCoordinator>(model_); }
    LibraryActionsCoordinator& actions() override { return area<LibraryActionsCoordinator>(model_); }
    CueCoordinator& cues() override { return area<CueCoordinator>(model_); }
    FoldersCoordinator& folders() override { return area<FoldersCoordinator>(model_); }
};

// Last, as the root made it: it reaches the other areas only when a menu is
// asked for.
VELK_MADE_AREA(SampleMenuCoordinator, 170, [](AppModel& model, AppModelOptions&) {
    // The coordinator keeps its host as a plain reference, so the link made here has to live at
    // least as long as the coordinator held with it.
    return MadeAreas::hold<SampleMenuCoordinator>(std::make_unique<SampleMenuLink>(model));
})

}  // namespace velk
