/*
 * Synthesises a small sound library and runs the application over it, one start after another. The
 * sounds come from seeded random numbers and are written to a temporary folder before each test. A
 * test then calls start, which opens a new model on the same data folder and preferences and waits
 * for its passes, reads the map through shown or stored, and calls quit before the next start.
 * What carries over between runs is the files on disk and the preferences object, while the model
 * itself is always new.
 */
#pragma once

// A folder of 66 real-sounding one-shots (kicks, closed hats, percussion) and
// one long outdoor recording, for the map's tests run after run (the model's
// and the panel's): the kinds lie apart and the recording far from them all.

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <string>
#include <vector>

#include "../ModelLibrary.hpp"
#include "TestSupport/QueuePump.hpp"
#include "TestSupport/SoundFiles.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkCore/Features/Library/Map/LibraryAnalyzer.hpp"
#include "VelkCore/State/Library/IndexingState.hpp"
#include "VelkCore/Storage/Store/Areas/Embeddings/LibrarySoundMap.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/State/Preferences.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/Library/LibraryOpeningCoordinator.hpp"

namespace velk::test {

struct MapSoundFolder {
    static constexpr int rate = 22050;
    static constexpr int perKind = 22;
    static constexpr int oneShots = 3 * perKind;

    std::filesystem::path root;

    // Writes the one-shots and the first recording under `root`.
    void writeLibrary() const {
        // One generator feeds all the one-shots in turn. Adding, removing or reordering a draw
        // changes every sound written after it.
        std::mt19937 random(5);
        for (int i = 0; i < perKind; ++i) {
            write("Kick/Kick " + std::to_string(i) + ".wav", kick(random));
            write("Hats/Closed Hat " + std::to_string(i) + ".wav", hat(random));
            write("Percussion/Perc " + std::to_string(i) + ".wav", perc(random));
        }
        write("Recordings/Field Walk.wav", recording(90, 1));
    }

    // Takes a path relative to the root and creates the folders in between. ASSERT returns only
    // from this function, so a caller carries on after a failed write.
    void write(const std::string& relPath, const std::vector<float>& samples) const {
        const auto path = root / relPath;
        std::filesystem::create_directories(path.parent_path());
        ASSERT_TRUE(writeSoundFile(path, SoundFormat::wav16, rate, 1, samples));
    }

    // A sine whose pitch falls quickly from 110 to 170 Hz down to 42 to 52 Hz, lasting 0.25 to 0.4
    // seconds.
    static std::vector<float> kick(std::mt19937& random) {
        std::uniform_real_distribution<float> u(0, 1);
        const float f0 = 110 + 60 * u(random), f1 = 42 + 10 * u(random);
        std::vector<float> out(static_cast<std::size_t>(rate * (0.25f + 0.15f * u(random))));
        double phase = 0;
        for (std::size_t t = 0; t < out.size(); ++t) {
            const double x = static_cast<double>(t) / rate;
            // The phase is summed step by step because the frequency changes with time; computing
            // it as frequency times elapsed time would give the wrong pitch during the fall.
            phase += 2 * M_PI * (f1 + (f0 - f1) * std::exp(-x * 30)) / rate;
            out[t] = static_cast<float>(0.9 * std::sin(phase) * std::exp(-x * 9));
        }
        return out;
    }

    static std::vector<float> hat(std::mt19937& random) {
        std::uniform_real_distribution<float> u(-1, 1);
        std::vector<float> out(static_cast<std::size_t>(rate * (0.05f + 0.04f * std::abs(u(random)))));
        float previous = 0;
        for (std::size_t t = 0; t < out.size(); ++t) {
            const float w = u(random);
            // The difference between neighbouring noise values weakens the low frequencies, which
            // leaves a bright hiss. The decay is fast, as the sound lasts only 0.05 to 0.09
            // seconds.
            out[t] = 0.5f * (w - previous) * std::exp(-static_cast<float>(t) / rate * 60);
            previous = w;
        }
        return out;
    }

    static std::vector<float> perc(std::mt19937& random) {
        std::uniform_real_distribution<float> u(0, 1);
        const double f = 200 + 450 * u(random);
        std::vector<float> out(static_cast<std::size_t>(rate * (0.15f + 0.1f * u(random))));
        for (std::size_t t = 0; t < out.size(); ++t) {
            const double x = static_cast<double>(t) / rate;
            // The second partial at 1.58 times the first is not a harmonic, which gives a struck
            // sound. The peak stays within 0.6 * 1.4 = 0.84, below full scale.
            out[t] = static_cast<float>(0.6 * (std::sin(2 * M_PI * f * x) + 0.4 * std::sin(2 * M_PI * f * 1.58 * x)) *
                                        std::exp(-x * 18));
        }
        return out;
    }

    // A long outdoor recording: a slow drone under brown noise.
    static std::vector<float> recording(double seconds, unsigned seed) {
        // A generator of its own, so the seed alone fixes the recording and the draws for the
        // one-shots are not disturbed.
        std::mt19937 random(seed);
        std::uniform_real_distribution<float> u(-1, 1);
        std::vector<float> out(static_cast<std::size_t>(rate * seconds));
        float low = 0;
        for (std::size_t t = 0; t < out.size(); ++t) {
            const double x = static_cast<double>(t) / rate;
            // A running average that keeps 98 percent of its old value, so fast changes are
            // smoothed away. The weights add up to 1, which keeps it between -1 and 1.
            low = 0.98f * low + 0.02f * u(random);
            out[t] = static_cast<float>(0.2 * std::sin(2 * M_PI * 55 * x)) + 3 * low;
        }
        return out;
    }
};

// The folder in a place of the test's own, indexed by the application's own
// passes; each start is a new model over the same library and settings.
class MapRunsTest : public testing::Test {
protected:
    void SetUp() override { sounds.writeLibrary(); }
    void write(const std::string& relPath, const std::vector<float>& samples) { sounds.write(relPath, samples); }
    static std::vector<float> recording(double seconds, unsigned seed) {
        return MapSoundFolder::recording(seconds, seed);
    }

    // A new model over the same library and settings, passes running; it
    // returns once every pass has ended and the map is shown.
    AppModel& start(std::vector<std::string> arguments = {}) {
        // The new library is built before the pointer lets go of an old one, so quit must come
        // first if two are not to be open on the same files.
        run = std::make_unique<ModelLibrary>();
        run->dataFolder = data;
        run->indexingWork = {};
        run->preferences = preferences;
        AppModel& model = run->open(std::move(arguments));
        // EXPECT is used because ASSERT needs a function that returns void. After a timeout the
        // model is still returned and the test goes on with a recorded failure.
        EXPECT_TRUE(pumpUntil(run->queue, [&] {
            return !area<IndexingState>(model).isBusy() && area<LibraryOpeningCoordinator>(model).snapshot() &&
                   !hasRunningJobs(model);
        }));
        run->settle();
        return model;
    }
    void quit() {
        // Work still queued is finished while the model exists. The reference returned by start is
        // invalid after the reset.
        run->settle();
        run.reset();
    }

    // Needs a started run. The shared pointer keeps the snapshot usable after quit.
    std::shared_ptr<const AnalysisSnapshot> shown() { return area<LibraryOpeningCoordinator>(*run->model).snapshot(); }
    LibrarySoundMap::StoredCoords stored() {
        // Reads the database file directly through a store of its own, not through the model. The
        // projection tells which model version's points to load; without one the result is empty.
        LibraryStore store(data / "library.sqlite");
        const auto projection = store.soundMap().loadProjection();
        return projection ? store.soundMap().loadCoords(projection->modelVersion) : LibrarySoundMap::StoredCoords{};
    }

    // The order of the members matters: the paths below are built from this folder, and as members
    // are destroyed in reverse, the run is gone before the folder is.
    TempDir folder{"map-restart"};
    MapSoundFolder sounds{folder / "Sounds"};
    std::filesystem::path data = folder / "Data";
    // Points the models folder at a place inside the temporary folder that nothing here creates,
    // so the runs do not depend on models installed on the machine.
    ScopedEnv noModels{"TESSMERE_MODELS_DIR", (folder / "Models").c_str()};
    std::shared_ptr<Preferences> preferences = std::make_shared<InMemoryPreferences>();
    std::unique_ptr<ModelLibrary> run;
};

}  // namespace velk::test
