// The sound map run after run: a library of real one-shots and one long
// recording indexed by the real passes, then opened again by a new model on
// the same files and settings, as a restart does.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "../ModelLibrary.hpp"
#include "TestSupport/SoundFiles.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkCore/Features/Search/Map/LibraryAnalyzer.hpp"
#include "VelkCore/State/Library/IndexingState.hpp"
#include "VelkCore/State/Library/MapState.hpp"
#include "VelkCore/Storage/Store/Areas/LibrarySoundMap.hpp"
#include "VelkCore/Support/State/Preferences.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/Indexing/IndexingCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryOpeningCoordinator.hpp"
#include "VelkStudio/Coordination/Map/MapCoordinator.hpp"

namespace velk {
namespace {

using test::pumpUntil;

constexpr int rate = 22050;

std::vector<float> kick(std::mt19937& random) {
    std::uniform_real_distribution<float> u(0, 1);
    const float f0 = 110 + 60 * u(random), f1 = 42 + 10 * u(random);
    std::vector<float> out(static_cast<std::size_t>(rate * (0.25f + 0.15f * u(random))));
    double phase = 0;
    for (std::size_t t = 0; t < out.size(); ++t) {
        const double x = static_cast<double>(t) / rate;
        phase += 2 * M_PI * (f1 + (f0 - f1) * std::exp(-x * 30)) / rate;
        out[t] = static_cast<float>(0.9 * std::sin(phase) * std::exp(-x * 9));
    }
    return out;
}

std::vector<float> hat(std::mt19937& random) {
    std::uniform_real_distribution<float> u(-1, 1);
    std::vector<float> out(static_cast<std::size_t>(rate * (0.05f + 0.04f * std::abs(u(random)))));
    float previous = 0;
    for (std::size_t t = 0; t < out.size(); ++t) {
        const float w = u(random);
        out[t] = 0.5f * (w - previous) * std::exp(-static_cast<float>(t) / rate * 60);
        previous = w;
    }
    return out;
}

std::vector<float> perc(std::mt19937& random) {
    std::uniform_real_distribution<float> u(0, 1);
    const double f = 200 + 450 * u(random);
    std::vector<float> out(static_cast<std::size_t>(rate * (0.15f + 0.1f * u(random))));
    for (std::size_t t = 0; t < out.size(); ++t) {
        const double x = static_cast<double>(t) / rate;
        out[t] = static_cast<float>(0.6 * (std::sin(2 * M_PI * f * x) + 0.4 * std::sin(2 * M_PI * f * 1.58 * x)) *
                                    std::exp(-x * 18));
    }
    return out;
}

// A long outdoor recording: a slow drone under brown noise.
std::vector<float> recording(double seconds, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> u(-1, 1);
    std::vector<float> out(static_cast<std::size_t>(rate * seconds));
    float low = 0;
    for (std::size_t t = 0; t < out.size(); ++t) {
        const double x = static_cast<double>(t) / rate;
        low = 0.98f * low + 0.02f * u(random);
        out[t] = static_cast<float>(0.2 * std::sin(2 * M_PI * 55 * x)) + 3 * low;
    }
    return out;
}

// 66 one-shots (kicks, hats, percussion) and one long recording in a
// folder of the test's own, indexed by the application's own passes.
class MapRestartTest : public testing::Test {
protected:
    void SetUp() override {
        std::mt19937 random(5);
        for (int i = 0; i < 22; ++i) {
            write("Kick/Kick " + std::to_string(i) + ".wav", kick(random));
            write("Hats/Closed Hat " + std::to_string(i) + ".wav", hat(random));
            write("Percussion/Perc " + std::to_string(i) + ".wav", perc(random));
        }
        write("Recordings/Field Walk.wav", recording(90, 1));
    }

    void write(const std::string& relPath, const std::vector<float>& samples) {
        const auto path = sounds / relPath;
        std::filesystem::create_directories(path.parent_path());
        ASSERT_TRUE(test::writeSoundFile(path, test::SoundFormat::wav16, rate, 1, samples));
    }

    // A new model over the same library and settings, passes running; it
    // returns once every pass has ended and the map is shown.
    AppModel& start(std::vector<std::string> arguments = {}) {
        run = std::make_unique<test::ModelLibrary>();
        run->dataFolder = data;
        run->indexingWork = {};
        run->preferences = preferences;
        AppModel& model = run->open(std::move(arguments));
        EXPECT_TRUE(pumpUntil(run->queue, [&] {
            return !area<IndexingState>(model).isBusy() && area<LibraryOpeningCoordinator>(model).snapshot() &&
                   !hasRunningJobs(model);
        }));
        run->settle();
        return model;
    }
    void quit() {
        run->settle();
        run.reset();
    }

    std::shared_ptr<const AnalysisSnapshot> shown() { return area<LibraryOpeningCoordinator>(*run->model).snapshot(); }
    LibrarySoundMap::StoredCoords stored() {
        LibraryStore store(data / "library.sqlite");
        const auto projection = store.soundMap().loadProjection();
        return projection ? store.soundMap().loadCoords(projection->modelVersion) : LibrarySoundMap::StoredCoords{};
    }

    test::TempDir folder{"map-restart"};
    std::filesystem::path sounds = folder / "Sounds";
    std::filesystem::path data = folder / "Data";
    test::ScopedEnv noModels{"TESSMERE_MODELS_DIR", (folder / "Models").c_str()};
    std::shared_ptr<Preferences> preferences = std::make_shared<InMemoryPreferences>();
    std::unique_ptr<test::ModelLibrary> run;
};

TEST_F(MapRestartTest, ARestartShowsTheStoredMapAlsoAfterASampleIsAdded) {
    std::filesystem::create_directories(data);
    start({"--add-folder", sounds.string()});
    const auto first = shown();
    ASSERT_EQ(first->index.count(), 67);
    quit();

    // The same library again: the same points, row for row.
    start();
    EXPECT_EQ(shown()->index.ids(), first->index.ids());
    EXPECT_EQ(shown()->xy, first->xy);
    EXPECT_EQ(shown()->clusters, first->clusters);
    quit();

    // A long recording added while the program was closed is placed among
    // the others; every sample shows at its stored place.
    write("Recordings/River Evening.wav", recording(90, 2));
    AppModel& model = start();
    area<IndexingCoordinator>(model).startIndexing(IndexingSchedule::Scan::all());
    ASSERT_TRUE(pumpUntil(run->queue, [&] { return shown() && shown()->index.count() == 68 && !area<IndexingState>(model).isBusy(); }));
    run->settle();
    const auto after = shown();
    const LibrarySoundMap::StoredCoords rows = stored();
    ASSERT_EQ(after->index.ids(), rows.ids);
    EXPECT_EQ(after->xy, rows.xy) << "the points shown are the points stored";
    EXPECT_EQ(after->clusters, rows.clusters);
    for (std::size_t r = 0; r < first->xy.size() / 2; ++r) {
        const auto row = after->index.row(first->index.ids()[r]);
        ASSERT_TRUE(row);
        EXPECT_EQ(after->xy[2 * *row], first->xy[2 * r]) << "placing one more moves no other";
    }
    float minX = after->xy[0], maxX = after->xy[0];
    for (std::size_t i = 0; i < after->xy.size(); i += 2) {
        minX = std::min(minX, after->xy[i]);
        maxX = std::max(maxX, after->xy[i]);
    }
    EXPECT_GT(maxX - minX, 0.5f) << "the dots are spread, not one";
}

TEST_F(MapRestartTest, TheColourModeChosenIsKeptForTheNextStart) {
    std::filesystem::create_directories(data);
    AppModel& model = start({"--add-folder", sounds.string()});
    area<MapState>(model).setColorMode(MapColorMode::tempo);
    area<MapState>(model).setColorMode(MapColorMode::kind);
    quit();

    AppModel& again = start();
    EXPECT_EQ(area<MapState>(again).colorMode(), MapColorMode::kind);
    ASSERT_TRUE(pumpUntil(run->queue, [&] { return area<MapCoordinator>(again).mapColoring().has_value(); }))
        << "the dots take the kept mode's colours";
    area<MapState>(again).setColorMode(MapColorMode::cluster);
    quit();
    AppModel& third = start();
    EXPECT_EQ(area<MapState>(third).colorMode(), MapColorMode::cluster);
}

TEST_F(MapRestartTest, RebuildingAnUnchangedLibraryKeepsGroupsNamesAndColours) {
    std::filesystem::create_directories(data);
    AppModel& model = start({"--add-folder", sounds.string()});
    const auto before = shown();
    const auto names = area<MapCoordinator>(model).clusterInfo();
    ASSERT_FALSE(names.empty());
    for (int rebuild = 0; rebuild < 2; ++rebuild) {
        area<IndexingCoordinator>(model).relayout();
        ASSERT_TRUE(pumpUntil(run->queue, [&] { return shown() != before && !area<IndexingState>(model).isBusy(); }));
        run->settle();
        EXPECT_EQ(shown()->clusters, before->clusters) << "rebuild " << rebuild;
        EXPECT_EQ(shown()->xy, before->xy) << "rebuild " << rebuild;
        EXPECT_EQ(area<MapCoordinator>(model).clusterInfo(), names) << "rebuild " << rebuild;
    }
}

}  // namespace
}  // namespace velk
