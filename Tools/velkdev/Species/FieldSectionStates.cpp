// The field-recording sections of the inspector: a recording with sounds,
// its own place and species, the noise reduction's running and active
// states, the species the library keeps, and the library's place standing in.
#include <map>
#include <string>
#include <vector>

#include "WindowStates.hpp"
#include "VelkCore/Model/Editing/SampleEdit.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/Model/Records/Places.hpp"
#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Storage/Store/Areas/Places/LibraryPlaces.hpp"
#include "VelkCore/Storage/Store/Areas/Tags/LibrarySoundTags.hpp"
#include "VelkCore/Storage/Store/Areas/Editing/LibraryTrims.hpp"
#include "VelkCore/Storage/Store/Areas/Places/LibrarySpecies.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkStudio/App/StudioApp.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Coordination/Places/PlacesCoordinator.hpp"
#include "VelkStudio/Coordination/Focus/FocusCoordinator.hpp"
#include "VelkStudio/Coordination/Core/ModelState.hpp"
#include "VelkStudio/Coordination/NoiseReduction/NoiseReductionCoordinator.hpp"
#include "VelkStudio/Coordination/Inspector/InspectorCoordinator.hpp"

namespace {

using velkdev::WindowStage;
using velkdev::WindowState;

constexpr int fixtureSamples = 9;
// "Blackbird Dawn.wav" in the fixture.
constexpr std::size_t recordingIndex = 4;
constexpr double recordingSeconds = 754.5;

// A blackbird, a wren and a cricket, the blackbird heard five times.
class FixtureSpecies final : public velk::SpeciesOccurrenceReader {
public:
    explicit FixtureSpecies(std::int64_t id) : id_(id) {}
    std::vector<velk::SpeciesOccurrence> speciesOccurrences(std::int64_t sampleID, double) override {
        if (sampleID != id_) return {};
        return {{"Turdus merula", "Eurasian Blackbird", {0, 0, "Turdus merula", "Eurasian Blackbird", 0.93f}, {{12, 15}, {65.9, 70}, {130, 133}, {402, 404}, {3725, 3727}}, 9},
                {"Troglodytes troglodytes", "Eurasian Wren", {0, 0, "Troglodytes troglodytes", "Eurasian Wren", 0.8f}, {{44, 47}, {210, 214}}, 3},
                {"Gryllus campestris", "Field Cricket", {0, 0, "Gryllus campestris", "Field Cricket", 0.86f}, {{300, 330}}, 2}};
    }
    std::optional<velk::SpeciesKind> kind(std::string_view scientific) override {
        if (scientific == "Gryllus campestris") return velk::SpeciesKind::insect;
        return velk::SpeciesKind::bird;
    }

private:
    std::int64_t id_;
};

// Makes the fixture's blackbird file a long field recording, lets `arrange`
// add to it, then selects it.
void showRecording(WindowStage& stage, const std::function<void(velk::LibraryStore&, std::int64_t)>& arrange) {
    const std::int64_t id = stage.sampleIDs.at(recordingIndex);
    velk::LibraryStore& store = *stage.area<velk::AppServices>().store;
    {
        velk::SQLiteDB db(store.path());
        db.run("UPDATE samples SET duration = ?, sample_rate = 48000, channels = 2 WHERE id = ?",
               {recordingSeconds, id});
    }
    if (arrange) arrange(store, id);
    velkdev::reloadSamplesUntil(
        stage, id, [](const velk::SampleRecord& record) { return record.duration == recordingSeconds; },
        "The reloaded field recording");
    stage.area<velk::FocusCoordinator>().select(id, false, false, false);
}

void fieldState(WindowState& state) { state.samples = fixtureSamples; }

velk::ModelCapabilities speciesReady(velk::ModelCapabilities capabilities) {
    capabilities.species = velk::Capability::ready(velk::ModelProvider{"species-fixture", "Species model"});
    return capabilities;
}

VELKDEV_WINDOW_STATE("field-sections-full", [](WindowState& state) {
    fieldState(state);
    state.setup = [](WindowStage& stage) {
        showRecording(stage, [&](velk::LibraryStore& store, std::int64_t id) {
            store.places().setLocation(velk::GeoPoint::make(52.5163, 13.3777), {id});
            store.soundTags().addSoundTag(id, "Birds", 12, 20);
            store.soundTags().addSoundTag(id, "Wind", 0, 15);
            for (double at : {40.0, 95.0, 180.0, 260.0, 410.0}) store.soundTags().addSoundTag(id, "Rain", at, at + 6);
            stage.area<velk::InspectorCoordinator>().setSpeciesOccurrences(std::make_unique<FixtureSpecies>(id));
            auto& modelState = stage.area<velk::ModelState>();
            modelState.setCapabilities(speciesReady(modelState.capabilities()));
            stage.area<velk::PlacesCoordinator>().reloadLocations();
        });
    };
});

// The species the library itself keeps, read through the open library's
// own reader (kinds from the detector's label list when one is installed).
VELKDEV_WINDOW_STATE("field-species-stored", [](WindowState& state) {
    fieldState(state);
    state.setup = [](WindowStage& stage) {
        showRecording(stage, [&](velk::LibraryStore& store, std::int64_t id) {
            store.species().saveSpecies(id,
                                         {{12, 15, "Turdus merula", "Eurasian Blackbird", 0.93f},
                                          {15, 18, "Turdus merula", "Eurasian Blackbird", 0.88f},
                                          {130, 133, "Turdus merula", "Eurasian Blackbird", 0.9f},
                                          {44, 47, "Troglodytes troglodytes", "Eurasian Wren", 0.84f},
                                          {300, 303, "Bufo bufo", "Common Toad", 0.86f},
                                          {500, 503, "Bufo bufo", "Common Toad", 0.6f}},
                                         std::nullopt);
            auto& modelState = stage.area<velk::ModelState>();
            modelState.setCapabilities(speciesReady(modelState.capabilities()));
        });
    };
});

VELKDEV_WINDOW_STATE("noise-running", [](WindowState& state) {
    fieldState(state);
    state.setup = [](WindowStage& stage) {
        showRecording(stage, [&](velk::LibraryStore&, std::int64_t id) {
            velk::NoiseJobPhase phase;
            phase.begin();
            phase.report(0.426);
            using velk::NoiseReductionCoordinator;
            stage.area<NoiseReductionCoordinator>().modifyJobs([&](NoiseReductionCoordinator::Jobs& jobs) {
                jobs[id] = NoiseReductionCoordinator::Job{"Blackbird Dawn", phase, velk::CancelToken::make()};
            });
        });
    };
});

VELKDEV_WINDOW_STATE("noise-active-50", [](WindowState& state) {
    fieldState(state);
    state.setup = [](WindowStage& stage) {
        showRecording(stage, [&](velk::LibraryStore& store, std::int64_t id) {
            velk::SampleTrim trim{0, recordingSeconds, 0, {}};
            trim.edit.noiseReduction = 0.5;
            store.trimEdits().setTrim(trim, id);
        });
    };
});

VELKDEV_WINDOW_STATE("place-default", [](WindowState& state) {
    fieldState(state);
    state.setup = [](WindowStage& stage) {
        showRecording(stage, [&](velk::LibraryStore& store, std::int64_t) {
            store.places().setDefaultLocation(velk::GeoPoint::make(48.8566, 2.3522));
        });
    };
});

}  // namespace
