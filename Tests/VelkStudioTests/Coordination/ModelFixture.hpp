#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "VelkCore/Support/Concurrency/MainQueue.hpp"
#include "VelkCore/Support/State/Preferences.hpp"
#include "VelkStudio/Coordination/AppModel.hpp"
#include "VelkStudio/Coordination/Core/PlaybackServices.hpp"
#include "VelkStudio/Coordination/Map/MapCoordinator.hpp"
#include "VelkStudio/Coordination/Places/PlacesCoordinator.hpp"
#include "VelkStudio/Coordination/StandIns/RecordingEffectsWorkbench.hpp"
#include "VelkStudio/Coordination/StandIns/RecordingPlaybackServices.hpp"
#include "VelkStudio/Coordination/Search/SearchCoordinator.hpp"
#include "VelkStudio/Coordination/TrainingExport/TrainingExportCoordinator.hpp"
#include "VelkStudio/Coordination/Duplicates/DuplicatesCoordinator.hpp"
#include "VelkStudio/Coordination/Folders/FirstRunCoordinator.hpp"
#include "VelkStudio/Coordination/Folders/FoldersCoordinator.hpp"
#include "VelkStudio/Coordination/Playback/PlaybackCoordinator.hpp"
#include "VelkStudio/Coordination/Undo/UndoCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryOpeningCoordinator.hpp"
#include "VelkStudio/Coordination/Core/CollectionsState.hpp"
#include "VelkStudio/Coordination/Messages/MessagesCoordinator.hpp"
#include "VelkStudio/Coordination/Sharing/LabelSharingCoordinator.hpp"
#include "VelkStudio/Coordination/PendingAreas/PendingAreasCoordinator.hpp"

namespace velk::test {

// Settings that count what was written to them.
class CountingPreferences final : public InMemoryPreferences {
public:
    void set(std::string_view key, PreferenceValue value) override {
        ++writes;
        InMemoryPreferences::set(key, std::move(value));
    }
    void remove(std::string_view key) override {
        ++writes;
        InMemoryPreferences::remove(key);
    }
    int writes = 0;
};

// A model on a manual queue with recording player, workbench and drum
// machine, and settings in memory.
class ModelFixture : public testing::Test {
protected:
    std::shared_ptr<AppModel> make() {
        AppModel::Options options;
        options.preferences = preferences;
        options.player = player;
        options.effects = effects;
        options.drumMachine = drums;
        return AppModel::make(queue, options);
    }

    // One observable property of the model by name; none for an unknown name.
    static const ObservedBase* field(AppModel& model, std::string_view name) {
        // The fields of the area coordinators.
        std::vector<std::pair<std::string_view, const ObservedBase*>> fields;
        for (const auto* area : {&model.messages().observables(), &model.opening().observables(),
                                 &model.search().observables(), &model.trainingExport().observables(),
                                 &model.duplicates().observables(), &model.playing().observables(),
                                 &model.folders().observables(), &model.firstRun().observables(),
                                 &model.undo().observables(), &model.libraryData().observables()})
            fields.insert(fields.end(), area->begin(), area->end());
        for (const auto* area : {&model.soundMap().observables(), &model.places().observables(),
                                 &model.labelSharing().observables(),
                                 &model.pendingAreas().observables()})
            fields.insert(fields.end(), area->begin(), area->end());
        const auto collections = model.collections().observables();
        fields.insert(fields.end(), collections.begin(), collections.end());
        for (const auto& [candidate, observed] : fields)
            if (candidate == name) return observed;
        return nullptr;
    }

    ManualMainQueue queue;
    std::shared_ptr<CountingPreferences> preferences = std::make_shared<CountingPreferences>();
    std::shared_ptr<RecordingSamplePlayer> player = std::make_shared<RecordingSamplePlayer>();
    std::shared_ptr<RecordingEffectsWorkbench> effects = std::make_shared<RecordingEffectsWorkbench>();
    std::shared_ptr<RecordingDrumMachine> drums = std::make_shared<RecordingDrumMachine>();
};

}  // namespace velk::test
