// Reading and writing sample_trims: what a read makes of stored values, and
// how one and many writes treat removed samples and refused values.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "SchemaTestSupport.hpp"
#include "SeedRows.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkCore/Model/Editing/SampleEdit.hpp"
#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Storage/Store/Areas/Samples/LibrarySnapshotReads.hpp"
#include "VelkCore/Storage/Store/Areas/Editing/LibraryTrims.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"

using namespace velk;

namespace {

// A fresh library for each test with samples 1 to 4 and no trims. The folder is declared before
// the store so that it outlives the open database.
class Trims : public ::testing::Test {
protected:
    Trims() : store(std::make_unique<LibraryStore>(dir / "library.sqlite", Schema::steps(test::noVolumes()))) {
        root = test::rootWithoutVolume(*store, "/music/Samples");
        test::insertSamples(db(), root, 1, 4);
    }
    SQLiteDB& db() { return store->writeConnection(); }
    std::int64_t rows() { return test::countOf(db(), "SELECT COUNT(*) FROM sample_trims"); }

    test::TempDir dir;
    std::unique_ptr<LibraryStore> store;
    std::int64_t root = 0;
};

}  // namespace

// The rows are inserted with plain SQL because a SampleTrim would already be clamped when it is
// built. The table accepts these values, so it is the read that has to bring them into range.
TEST_F(Trims, ReadsClampTheEditButNotTheTimes) {
    db().run("INSERT INTO sample_trims(sample_id, start_seconds, end_seconds, fade_out, reverse, gain_db, speed, "
             "low_pass, high_pass, noise_reduction) VALUES(1, 500, 900, 60, 2, 30, 0.03, NULL, NULL, 0.004)");
    db().run("INSERT INTO sample_trims(sample_id, start_seconds, end_seconds, low_pass, high_pass) "
             "VALUES(2, 0, 1, 800, 90)");
    const auto trims = store->snapshotReads().trims();
    ASSERT_EQ(trims.size(), 2u);
    const SampleTrim& first = trims.at(1);
    EXPECT_EQ(first.start, 500);
    EXPECT_EQ(first.end, 900);
    EXPECT_EQ(first.fadeOut, 60);
    EXPECT_TRUE(first.edit.reverse);
    // The stored 30 dB comes back as the upper limit of 12.
    EXPECT_EQ(first.edit.gainDB, 12);
    // A speed of 0.03 and a noise reduction of 0.004 are too small to count as an edit and read as
    // exactly zero.
    EXPECT_EQ(first.edit.speedSemitones, 0);
    EXPECT_EQ(first.edit.noiseReduction, 0);
    // NULL means that the filter is off, which is kept apart from a frequency of 0.
    EXPECT_EQ(first.edit.lowPassHz, std::nullopt);
    EXPECT_EQ(first.edit.highPassHz, std::nullopt);
    EXPECT_EQ(trims.at(2).edit.lowPassHz, 800);
    EXPECT_EQ(trims.at(2).edit.highPassHz, 90);
}

// A trim replaces whatever the sample had, and an empty one removes it.
TEST_F(Trims, OneSampleWritesReplacesAndRemoves) {
    SampleEdit edit;
    edit.reverse = true;
    edit.lowPassHz = 4000;
    edit.noiseReduction = 0.5;
    store->trimEdits().setTrim(SampleTrim(1, 2, 0.1), 1);
    store->trimEdits().setTrim(SampleTrim(0.5, 3, 0.2, edit), 1);  // the second write wins, one row
    EXPECT_EQ(rows(), 1);
    // Compares the edit too, so the second write must have replaced each part of the first one and
    // not only the times.
    EXPECT_EQ(store->snapshotReads().trims().at(1), SampleTrim(0.5, 3, 0.2, edit));

    store->trimEdits().setTrim(std::nullopt, 3);  // no row: nothing to do, no error
    store->trimEdits().setTrim(SampleTrim(0, 1, 0), 99);  // no such sample: skipped
    EXPECT_EQ(rows(), 1);
    store->trimEdits().setTrim(std::nullopt, 1);
    EXPECT_EQ(rows(), 0);
}

TEST_F(Trims, ManySamplesSkipRemovedOnesAndFailAsAWhole) {
    // Gives sample 4 a trim that the failing batch below tries to remove, so that there is a
    // removal to roll back.
    store->trimEdits().setTrim(SampleTrim(1, 2, 0), 4);
    db().run("DELETE FROM samples WHERE id = 2");
    store->trimEdits().setTrims({{1, SampleTrim(0, 1, 0)}, {2, SampleTrim(0, 1, 0)}, {3, SampleTrim(2, 4, 0.5)}});
    EXPECT_EQ(rows(), 3);  // 1, 3 and the earlier 4
    EXPECT_EQ(store->snapshotReads().trims().at(3), SampleTrim(2, 4, 0.5));

    const auto before = store->snapshotReads().trims();
    // Sample 3 would end at 1 before it starts at 3, which is refused. Sample 4 must then keep its
    // trim, and sample 1 must stay at 0 to 1 instead of 5 to 9.
    EXPECT_THROW(store->trimEdits().setTrims({{4, std::nullopt}, {1, SampleTrim(5, 9, 0)}, {3, SampleTrim(3, 1, 0)}}), DBError);
    EXPECT_EQ(store->snapshotReads().trims(), before);  // the removal and the first write rolled back too

    SampleEdit tooMuch;
    tooMuch.noiseReduction = 0.5;
    // Built with a noise reduction of 0.5, which is in range. The field is then set directly,
    // because the constructor would not let a 2 through to the table.
    SampleTrim refused(0, 1, 0, tooMuch);
    refused.edit.noiseReduction = 2;  // past the constructor's clamp: the table refuses it
    EXPECT_THROW(store->trimEdits().setTrim(refused, 1), DBError);
    // Times are not clamped like the edit values, so a negative start is refused on writing.
    EXPECT_THROW(store->trimEdits().setTrim(SampleTrim(-1, 1, 0), 1), DBError);
    EXPECT_EQ(store->snapshotReads().trims(), before);
}
