#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ReadTestSupport.hpp"
#include "VelkCore/Features/Audio/ML/ClapEmbedder.hpp"
#include "VelkCore/Features/Audio/ML/MoodScorer.hpp"
#include "VelkCore/Support/DataStructures/VectorCodec.hpp"

using namespace velk;

namespace {

class MoodsTest : public testing::Test, protected test::ReadStoreFixture {
protected:
    MoodsTest() { addRoot(1, "/lib"); }

    void addSounds(std::int64_t first, std::int64_t count) {
        for (std::int64_t id = first; id < first + count; ++id) {
            std::vector<float> e(512, 0.0f);
            e[0] = static_cast<float>(id % 7) / 8.0f;
            e[1] = 0.5f;
            db().run("INSERT INTO samples(id, root_id, rel_path, name, ext, size, mtime, status, model_version, "
                     "embedding, duration, regular_sample, indexed_at) VALUES(?, 1, ?, 'x', 'wav', 1, 0, 'ok', ?, ?, "
                     "2.0, 1, ?)",
                     {id, "s" + std::to_string(id) + ".wav", ClapEmbedder::versionTag(), VectorCodec::encodeFloat16(e),
                      100.0 + double(id)});
        }
    }
    static MoodScorer scorer() {
        std::vector<float> matrix(2 * 512, 0.0f);
        matrix[0] = 1;
        matrix[512 + 1] = 1;
        return MoodScorer({"Dark", "Happy"}, matrix, 512);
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
    EXPECT_TRUE(store->moodsAreStale());
    EXPECT_EQ(store->assignMoods(scorer()), 29);
    EXPECT_EQ(moodRows(), 0);
    EXPECT_FALSE(store->moodsAreStale());
    EXPECT_EQ(store->meta("mood_state"), LibraryStore::moodTag() + "/29/129");
    EXPECT_EQ(LibraryStore::moodTag(), ClapEmbedder::versionTag() + "/mood-v1");

    addSounds(30, 1);  // a new sound makes the moods relative to a new library
    EXPECT_TRUE(store->moodsAreStale());
    EXPECT_EQ(store->assignMoods(scorer()), 30);
    EXPECT_GT(moodRows(), 0);
    EXPECT_EQ(db().scalarInt("SELECT COUNT(*) FROM sample_moods WHERE mood = 'Dark' AND z >= 1.5"), moodRows());
    EXPECT_FALSE(store->moodsAreStale());
    db().run("UPDATE samples SET indexed_at = 500.0 WHERE id = 3");  // indexed again
    EXPECT_TRUE(store->moodsAreStale());
}

TEST_F(MoodsTest, AFrozenStoreKeepsItsMoods) {
    addSounds(1, 30);
    db().run("INSERT INTO sample_moods(sample_id, mood, z) VALUES(1, 'Happy', 9.0)");
    store->freezeWrites();
    EXPECT_THROW(store->assignMoods(scorer()), DBError);
    EXPECT_EQ(moodRows(), 1);
    EXPECT_EQ(store->meta("mood_state"), std::nullopt);
}

TEST_F(MoodsTest, ManualMoodsAreStoredInVocabularyOrder) {
    addSounds(1, 3);
    store->setManualMoods({{1, std::vector<std::string>{"Happy", "Dark"}}, {2, std::vector<std::string>{}},
                           {3, std::nullopt}});
    EXPECT_EQ(manual(1), std::string("Dark\x1f" "Happy"));
    EXPECT_EQ(manual(2), "");
    EXPECT_EQ(manual(3), std::nullopt);
}

}  // namespace
