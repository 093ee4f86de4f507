#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "ReadTestSupport.hpp"
#include "VelkCore/Features/Audio/ML/Categories/LibraryLabelling.hpp"
#include "VelkCore/Features/Audio/ML/Embedders/ClapEmbedder.hpp"
#include "VelkCore/Features/Audio/ML/Categories/MoodScorer.hpp"
#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Storage/Store/Areas/Tags/LibraryMoods.hpp"
#include "VelkCore/Storage/Store/Areas/Editing/LibrarySegments.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/DataStructures/VectorCodec.hpp"

using namespace velk;

namespace {

class MoodsTest : public testing::Test, protected test::ReadStoreFixture {
protected:
    MoodsTest() {
        addRoot(1, "/lib");
        addRoot(2, "/drive", true);
    }

    struct Embedded {
        std::int64_t id;
        std::vector<float> embedding;
        double indexedAt = 100.0;
        std::int64_t root = 1;
        double duration = 2.0;
        int regular = 1;
    };
    void add(const Embedded& s) {
        db().run("INSERT INTO samples(id, root_id, rel_path, name, ext, size, mtime, status, model_version, "
                 "embedding, duration, regular_sample, indexed_at) VALUES(?, ?, ?, 'x', 'wav', 1, 0, 'ok', ?, ?, ?, ?, ?)",
                 {s.id, s.root, "s" + std::to_string(s.id) + ".wav", ClapEmbedder::versionTag(),
                  VectorCodec::encodeFloat16(s.embedding), s.duration, s.regular, s.indexedAt});
    }
    // A 512-wide embedding with the given leading values, zero elsewhere.
    static std::vector<float> embedding(std::initializer_list<float> head) {
        std::vector<float> e(512, 0.0f);
        std::copy(head.begin(), head.end(), e.begin());
        return e;
    }
    void addSounds(std::int64_t first, std::int64_t count) {
        for (std::int64_t id = first; id < first + count; ++id)
            add({id, embedding({static_cast<float>(id % 7) / 8.0f, 0.5f}), 100.0 + double(id)});
    }
    // Sounds whose scores on the first two dimensions have mean 0 and spread
    // exactly 1, so a score is its own z and none reaches the threshold.
    void addUnitLibrary(std::int64_t count) {
        for (std::int64_t id = 1; id <= count; ++id) {
            const float v = id % 2 ? 1.0f : -1.0f;
            add({id, embedding({v, v}), 100.0 + double(id)});
        }
    }
    struct Mood {
        std::string name;
        double z;
    };
    std::vector<Mood> moodsOf(std::int64_t id) {
        return db().query("SELECT mood, z FROM sample_moods WHERE sample_id = ? ORDER BY rowid", {id},
                          [](Row& row) { return Mood{row.text(0), row.double_(1)}; });
    }
    // Two moods scoring the first and the second dimension.
    static MoodScorer scorer(std::vector<std::string> names = {"Dark", "Happy"}) {
        std::vector<float> matrix(2 * 512, 0.0f);
        matrix[0] = 1;
        matrix[512 + 1] = 1;
        return MoodScorer(std::move(names), matrix, 512);
    }
    std::int64_t moodRows() { return db().scalarInt("SELECT COUNT(*) FROM sample_moods").value_or(-1); }
    std::optional<std::string> manual(std::int64_t id) {
        return db().query("SELECT moods_manual FROM samples WHERE id = ?", {id}, [](Row& row) {
            return row.isNull(0) ? std::optional<std::string>() : std::optional<std::string>(row.text(0));
        }).at(0);
    }
};

TEST_F(MoodsTest, ASmallLibraryGetsNoMoodsButItsStateIsStored) {
    addSounds(1, 29);
    db().run("INSERT INTO sample_moods(sample_id, mood, z) VALUES(1, 'Dark', 2.0)");
    EXPECT_TRUE(LibraryLabelling::moodsAreStale(*store));
    EXPECT_EQ(LibraryLabelling::assignMoods(*store, scorer()), 29);
    EXPECT_EQ(moodRows(), 0);
    EXPECT_FALSE(LibraryLabelling::moodsAreStale(*store));
    EXPECT_EQ(store->meta("mood_state"), LibraryMoods::moodTag(ClapEmbedder::versionTag()) + "/29/129");
    EXPECT_EQ(LibraryMoods::moodTag(ClapEmbedder::versionTag()), ClapEmbedder::versionTag() + "/mood-v1");

    addSounds(30, 1);  // a new sound makes the moods relative to a new library
    EXPECT_TRUE(LibraryLabelling::moodsAreStale(*store));
    EXPECT_EQ(LibraryLabelling::assignMoods(*store, scorer()), 30);
    EXPECT_GT(moodRows(), 0);
    EXPECT_EQ(db().scalarInt("SELECT COUNT(*) FROM sample_moods WHERE mood = 'Dark' AND z >= 1.5"), moodRows());
    EXPECT_FALSE(LibraryLabelling::moodsAreStale(*store));
    db().run("UPDATE samples SET indexed_at = 500.0 WHERE id = 3");  // indexed again
    EXPECT_TRUE(LibraryLabelling::moodsAreStale(*store));
}

// A sound with no signal (its peak at the level the listening model's
// preparation leaves alone) has no mood and does not count in the library's
// statistics; one just above that level is scored as usual.
TEST_F(MoodsTest, SilentSoundsGetNoMoods) {
    addUnitLibrary(30);
    add({50, embedding({0, 100}), 100.0});
    add({51, embedding({0, 100}), 100.0});
    add({52, embedding({0, 100}), 100.0, 1, 300.0, 0});  // a silent field recording
    store->segments().writeSegments(52, {{0, 10, embedding({0, 50.0f})}});
    db().run("UPDATE samples SET peak = -120.0 WHERE id IN (50, 52)");
    db().run("UPDATE samples SET peak = -119.9 WHERE id = 51");

    EXPECT_EQ(LibraryLabelling::assignMoods(*store, scorer()), 31);
    EXPECT_TRUE(moodsOf(50).empty());
    EXPECT_TRUE(moodsOf(52).empty());
    const std::vector<Mood> loud = moodsOf(51);
    ASSERT_EQ(loud.size(), 1u);
    EXPECT_EQ(loud[0].name, "Happy");
}

TEST_F(MoodsTest, ARecordingCarriesTheBestZOfEachMoodOverItsSegments) {
    addUnitLibrary(30);
    // Field recordings stay out of the library's statistics: one by length,
    // one by its manual category. Either would shift the mean if counted.
    add({40, embedding({0, 100}), 100.0, 1, 300.0, 0});
    add({41, embedding({100, 0}), 100.0});
    db().run("UPDATE samples SET category_manual = 'Field recording' WHERE id = 41");
    store->segments().writeSegments(40, {{0, 10, embedding({0, 2.0f})}, {10, 20, embedding({1.7f, 3.1f})}});

    EXPECT_EQ(LibraryLabelling::assignMoods(*store, scorer({"Epic", "Dark"})), 30);

    const std::vector<Mood> recording = moodsOf(40);
    ASSERT_EQ(recording.size(), 2u);  // vocabulary order, best z of each
    EXPECT_EQ(recording[0].name, "Epic");
    EXPECT_NEAR(recording[0].z, 1.7, 1e-3);  // the segments are stored as half floats
    EXPECT_EQ(recording[1].name, "Dark");
    EXPECT_NEAR(recording[1].z, 3.1, 2e-3);
    EXPECT_TRUE(moodsOf(41).empty());
    EXPECT_EQ(moodRows(), 2);
}

TEST_F(MoodsTest, SoundsOnATransientRootAreNeitherScoredNorInTheState) {
    addSounds(1, 30);
    add({50, embedding({9, 9}), 900.0, 2});
    store->segments().writeSegments(50, {{0, 10, embedding({9, 9})}});
    EXPECT_EQ(LibraryLabelling::assignMoods(*store, scorer()), 30);
    EXPECT_EQ(store->meta("mood_state"), LibraryMoods::moodTag(ClapEmbedder::versionTag()) + "/30/130");
    EXPECT_TRUE(moodsOf(50).empty());
    add({51, embedding({1, 1}), 950.0, 2});  // another sound on the drive
    EXPECT_FALSE(LibraryLabelling::moodsAreStale(*store));
}

TEST_F(MoodsTest, AFrozenStoreKeepsItsMoods) {
    addSounds(1, 30);
    db().run("INSERT INTO sample_moods(sample_id, mood, z) VALUES(1, 'Happy', 9.0)");
    store->freezeWrites();
    EXPECT_THROW(LibraryLabelling::assignMoods(*store, scorer()), DBError);
    EXPECT_EQ(moodRows(), 1);
    EXPECT_EQ(store->meta("mood_state"), std::nullopt);
}

TEST_F(MoodsTest, ManualMoodsAreStoredInVocabularyOrder) {
    addSounds(1, 3);
    store->moods().setManualMoods({{1, std::vector<std::string>{"Happy", "Dark"}}, {2, std::vector<std::string>{}},
                           {3, std::nullopt}});
    EXPECT_EQ(manual(1), std::string("Dark\x1f" "Happy"));
    EXPECT_EQ(manual(2), "");
    EXPECT_EQ(manual(3), std::nullopt);
}

}  // namespace
