/*
 * Supplies the shared set-up for model tests: it gives a model a library store on disk, makes a
 * model from the fixture's own services, and finds an observable field by name across the areas.
 * The lookup gathers the name and pointer pairs that the coordinators publish, so a test can watch
 * a field without knowing which area holds it.
 */
#include "ModelFixture.hpp"

#include <utility>
#include <vector>

#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Coordination/AppModel.hpp"
#include "VelkStudio/Coordination/StandIns/HeadlessModel.hpp"
#include "VelkStudio/Coordination/Core/CollectionsState.hpp"
#include "VelkStudio/Coordination/Duplicates/DuplicatesCoordinator.hpp"
#include "VelkStudio/Coordination/Folders/FirstRunCoordinator.hpp"
#include "VelkStudio/Coordination/Folders/FoldersCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryOpeningCoordinator.hpp"
#include "VelkStudio/Coordination/Map/MapCoordinator.hpp"
#include "VelkStudio/Coordination/Messages/MessagesCoordinator.hpp"
#include "VelkStudio/Coordination/Places/PlacesCoordinator.hpp"
#include "VelkStudio/Coordination/Playback/PlaybackCoordinator.hpp"
#include "VelkStudio/Coordination/Search/SearchCoordinator.hpp"
#include "VelkStudio/Coordination/Sharing/LabelSharingCoordinator.hpp"
#include "VelkStudio/Coordination/TrainingExport/TrainingExportCoordinator.hpp"
#include "VelkStudio/Coordination/Undo/UndoCoordinator.hpp"
#include "VelkStudio/Coordination/Updates/UpdatesCoordinator.hpp"
#include "VelkStudio/Coordination/SamplePacks/SamplePackCoordinator.hpp"
#include "VelkStudio/Coordination/Drums/DrumKitsCoordinator.hpp"

namespace velk::test {

// Adds the files, then opens the model's store on library.sqlite in the same folder, replacing any
// store the model had. The ids come back in ascending order, read through a second connection that
// lasts only for this call, while the model keeps its own store open.
std::vector<std::int64_t> giveStandInStore(AppModel& model, const std::filesystem::path& folder,
                                           const std::vector<std::string>& files) {
    addStandInFiles(folder, files);
    model.services().store = std::make_unique<LibraryStore>(folder / "library.sqlite");
    SQLiteDB db(folder / "library.sqlite");
    return db.query("SELECT id FROM samples ORDER BY id", {}, [](Row& row) { return row.int_(0); });
}

// Passes on the fixture's own preferences, player, effects and drum machine, so a test can set up
// or inspect these through the fixture. Options not set here keep their defaults.
std::shared_ptr<AppModel> ModelFixture::make() {
    AppModel::Options options;
    options.preferences = preferences;
    options.player = player;
    options.effects = effects;
    options.drumMachine = drums;
    return AppModel::make(queue, options);
}

// The pointer returned is not owned by the caller and must not be used after the model is gone. An
// area missing from the lists below is not searched, so a new coordinator has to be added here
// before its fields can be found.
const ObservedBase* ModelFixture::field(AppModel& model, std::string_view name) {
    // The fields of the area coordinators.
    std::vector<std::pair<std::string_view, const ObservedBase*>> fields;
    for (const auto* area : {&area<MessagesCoordinator>(model).observables(),
                             &area<LibraryOpeningCoordinator>(model).observables(),
                             &area<SearchCoordinator>(model).observables(),
                             &area<TrainingExportCoordinator>(model).observables(),
                             &area<DuplicatesCoordinator>(model).observables(), &area<PlaybackCoordinator>(model).observables(),
                             &area<FoldersCoordinator>(model).observables(),
                             &area<FirstRunCoordinator>(model).observables(),
                             &area<UndoCoordinator>(model).observables(),
                             &area<LibraryDataCoordinator>(model).observables()})
        fields.insert(fields.end(), area->begin(), area->end());
    for (const auto* area : {&area<MapCoordinator>(model).observables(), &area<PlacesCoordinator>(model).observables(),
                             &area<LabelSharingCoordinator>(model).observables(),
                             &area<SamplePackCoordinator>(model).observables(),
                             &area<DrumKitsCoordinator>(model).observables(),
                             &area<UpdatesCoordinator>(model).observables()})
        fields.insert(fields.end(), area->begin(), area->end());
    // Kept in a local so that begin and end come from the same container, whether observables()
    // returns a reference or a fresh list.
    const auto collections = model.collections().observables();
    fields.insert(fields.end(), collections.begin(), collections.end());
    // A linear search in the order the areas were added: if two areas publish the same name, the
    // earlier one wins, and the collections fields come last.
    for (const auto& [candidate, observed] : fields)
        if (candidate == name) return observed;
    // An unknown name gives null instead of failing here, so the caller must check before using
    // the result.
    return nullptr;
}

}  // namespace velk::test
