// Listening for species in the application, on the generated species models:
// an indexing pass stores what a field recording holds and tells the views,
// and the species capability follows the installed pack.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "../ModelLibrary.hpp"
#include "TestSupport/SoundFiles.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkCore/Features/Audio/ML/Packs/ModelAvailability.hpp"
#include "VelkCore/State/Library/FieldState.hpp"
#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/Core/ModelState.hpp"
#include "VelkStudio/Coordination/Indexing/StoreIndexingWork.hpp"
#include "VelkStudio/Coordination/Species/SpeciesCapability.hpp"
#include "VelkStudio/Coordination/Indexing/IndexingCoordinator.hpp"

namespace velk::test {
namespace {

namespace fs = std::filesystem;

// Models and launch guard in folders of the test's own.
class SpeciesModels {
public:
    // Both variables are built from dir_, which works because dir_ is declared before them. Create
    // this object ahead of the ModelLibrary, so that the app opens with the folders already set.
    SpeciesModels()
        : models_("TESSMERE_MODELS_DIR", (dir_ / "models").c_str()),
          guard_("TESSMERE_LAUNCH_GUARD_DIR", (dir_ / "guard").c_str()) {
        fs::create_directories(dir_ / "models");
    }
    enum class Names { present, absent, danglingLink };
    // The names argument decides what stands at species_labels.txt: a real list, nothing, or a
    // link to a file that does not exist. Call it once per object, since copying onto a file that
    // is already there throws.
    void installPack(Names names = Names::present) {
        const fs::path fixtures(VELK_MODEL_FIXTURES);
        fs::copy(fixtures / "SpeciesHalf8.ptpackage", dir_ / "models" / "BirdNET3.ptpackage", fs::copy_options::recursive);
        fs::copy(fixtures / "SpeciesGeo.ptpackage", dir_ / "models" / "BirdNET3Geo.ptpackage", fs::copy_options::recursive);
        fs::copy_file(fixtures / "species_geo_labels.txt", dir_ / "models" / "species_geo_labels.txt");
        const fs::path labels = dir_ / "models" / "species_labels.txt";
        if (names == Names::present) fs::copy_file(fixtures / "species_labels.txt", labels);
        // The pack's file is there by name, yet no list can be read through it.
        if (names == Names::danglingLink) fs::create_symlink(dir_ / "gone.txt", labels);
    }

private:
    TempDir dir_{"species-models"};
    ScopedEnv models_;
    ScopedEnv guard_;
};

// Counts through a connection of its own, so it sees what the pass has committed to the file. A
// result of -1 means that the query gave no value, which keeps it apart from a count of zero.
std::int64_t storedSpeciesRows(const fs::path& library) {
    SQLiteDB db(library);
    return db.scalarInt("SELECT COUNT(*) FROM recording_species WHERE scientific = 'Bufo bufo'").value_or(-1);
}

TEST(SpeciesPassInTheApp, AnIndexingPassListensToTheFieldRecordings) {
    SpeciesModels models;
    models.installPack();
    ModelLibrary library;
    library.addFiles({"dawn.wav"});
    // 9 s of a 4 kHz tone: the stand-in hears the common toad in every window.
    std::vector<float> samples(9 * 32000);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = float(0.25 * std::sin(2 * std::numbers::pi * 4000.0 * double(i) / 32000.0));
    // Takes the place of the file that addFiles put there, before the library opens, so the pass
    // has real sound to listen to. At 32000 samples a second, 288000 samples make 9 s.
    ASSERT_TRUE(writeSoundFile(library.data / "Sounds" / "dawn.wav", SoundFormat::wavFloat, 32000, 1, samples));
    // The category is set by hand in the database, as the pass listens to field recordings and a
    // plain tone would not be expected to be sorted as one.
    runSQL(library.file(), "UPDATE samples SET category_manual = 'Field recording'");
    // Has the model index with the real store-backed work. It is set before open, while the model
    // has yet to be built.
    library.indexingWork = [](LibraryStore& store, LibraryAnalyzer& analyzer) {
        return std::make_shared<StoreIndexingWork>(store, analyzer);
    };
    AppModel& model = library.open();
    EXPECT_EQ(area<ModelState>(model).capabilities().species,
              Capability::ready(ModelProvider{"birdnet", "Species in field recordings"}));

    // Remembered before the pass so that the test can tell whether views were told of new species.
    // The later check asks for a different number and not for a certain one, which leaves the
    // number of announcements open.
    const std::int64_t revision = area<FieldState>(model).revision().species;
    IndexingCoordinator& indexing = area<IndexingCoordinator>(model);
    indexing.startIndexing(IndexingSchedule::Scan::all());
    ASSERT_TRUE(pumpUntil(library.queue, [&] { return indexing.isIdle(); }));
    // Idle indexing does not mean that its last results have reached the model, so the queue is
    // settled before anything is checked.
    library.settle();
    // Three rows for 9 s of sound: one for each 3 s.
    EXPECT_EQ(storedSpeciesRows(library.file()), 3);
    EXPECT_NE(area<FieldState>(model).revision().species, revision);
    EXPECT_TRUE(area<ModelState>(model).capabilities().species.isReady());
}

TEST(SpeciesPassInTheApp, TheCapabilityFollowsThePack) {
    using Names = SpeciesModels::Names;
    struct Case {
        const char* name;
        bool pack;
        Names names;
        Capability expected;
    };
    // A pack without its list of names is offered for download just like no pack at all, while a
    // list that is there by name but cannot be read gets a message of its own.
    const std::vector<Case> cases = {
        {"no pack", false, Names::absent, Capability::missing("Download Species model")},
        {"pack without its names", true, Names::absent, Capability::missing("Download Species model")},
        {"names that cannot be read", true, Names::danglingLink,
         Capability::unavailable("The list of names that goes with the species model is missing.")},
        {"installed", true, Names::present, Capability::ready(ModelProvider{"birdnet", "Species in field recordings"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets new folders and a new library, so files installed for one cannot change
        // the answer for the next. The models come first because the capability is checked right
        // after opening.
        SpeciesModels models;
        if (c.pack) models.installPack(c.names);
        ModelLibrary library;
        library.addFiles({"a.wav"});
        AppModel& model = library.open();
        EXPECT_EQ(area<ModelState>(model).capabilities().species, c.expected);
    }
    // No value stands for availability that has not been looked at yet, which has a different
    // sentence from a missing pack.
    EXPECT_EQ(SpeciesCapability::of(std::nullopt), Capability::missing("The models are checked when the app starts."));
}

}  // namespace
}  // namespace velk::test
