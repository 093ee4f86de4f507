// The inspector's reader over an open library: the store's occurrences, and
// kinds from the detector's label list, read once for the library.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "TestSupport/TempDir.hpp"
#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Storage/Store/Areas/Places/LibrarySpecies.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkStudio/Coordination/Species/StoreSpeciesOccurrences.hpp"

namespace velk {
namespace {

// Members are built in the order they are declared: the folder, then the variable that points into
// it, then the store inside it. The constructor can therefore fill the store at once.
class StoreSpeciesOccurrencesTest : public testing::Test {
protected:
    StoreSpeciesOccurrencesTest() : models_("TESSMERE_MODELS_DIR", (dir_ / "models").c_str()) {
        std::filesystem::create_directories(dir_ / "models");
        SQLiteDB& db = store_.writeConnection();
        db.run("INSERT INTO roots(id, path) VALUES(1, '/field')");
        db.run("INSERT INTO samples(id, root_id, rel_path, name, ext, size, mtime, duration, status) "
               "VALUES(1, 1, 'a.wav', 'a', 'wav', 1, 0, 600, 'ok')");
        // The two windows differ in confidence so that a limit can part them: 0.8 keeps only the
        // first, 0.5 keeps both.
        store_.species().saveSpecies(1, {{0, 3, "Bufo bufo", "Common Toad", 0.85f}, {9, 12, "Bufo bufo", "Common Toad", 0.7f}},
                                      std::nullopt);
    }

    // Left to the tests to call, because a library without a label list is one of the cases. The
    // fields are separated by tabs.
    void writeLabels() {
        std::ofstream(dir_ / "models" / "species_labels.txt") << "Bufo bufo\tCommon Toad\tAmphibia\tAnura\n";
    }

    test::TempDir dir_{"species-reader"};
    test::ScopedEnv models_;
    LibraryStore store_{dir_ / "library.sqlite"};
};

TEST_F(StoreSpeciesOccurrencesTest, ReadsTheStoreAtTheGivenConfidence) {
    StoreSpeciesOccurrences reader(store_);
    ASSERT_EQ(reader.speciesOccurrences(1, 0.8).size(), 1u);
    EXPECT_EQ(reader.speciesOccurrences(1, 0.8)[0].spans, (std::vector<TimeSpan>{{0, 3}}));
    // Both windows belong to one species and come back as one occurrence that counts 2.
    EXPECT_EQ(reader.speciesOccurrences(1, 0.5)[0].windows, 2);
    EXPECT_TRUE(reader.speciesOccurrences(2, 0.8).empty());
}

TEST_F(StoreSpeciesOccurrencesTest, KindsComeFromTheLabelListReadOncePerLibrary) {
    {
        StoreSpeciesOccurrences withoutList(store_);
        EXPECT_EQ(withoutList.kind("Bufo bufo"), std::nullopt);
        writeLabels();
        // A failed lookup is remembered too: this reader gives no kind even after the list has
        // appeared.
        EXPECT_EQ(withoutList.kind("Bufo bufo"), std::nullopt) << "the list was looked for once";
    }
    // A new reader looks for the list afresh and finds it.
    StoreSpeciesOccurrences reader(store_);
    EXPECT_EQ(reader.kind("Bufo bufo"), SpeciesKind::frog);
    EXPECT_EQ(reader.kind("Turdus merula"), std::nullopt);
    // With the file gone, the right answer can only come from what the reader kept in memory.
    std::filesystem::remove(dir_ / "models" / "species_labels.txt");
    EXPECT_EQ(reader.kind("Bufo bufo"), SpeciesKind::frog);
}

}  // namespace
}  // namespace velk
