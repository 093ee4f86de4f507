/*
 * Runs the labelling pass over a small library and checks what it leaves in the samples and
 * derivations tables. Samples go in by raw SQL with embeddings built from the trained head's own
 * matrix, so the category each should get is known beforehand. The tests then call categorize and
 * read the columns back through the same database. They also watch the backlog, the number of
 * samples still waiting: a handled sample leaves it and comes back when its derivation goes stale.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ReadTestSupport.hpp"
#include "VelkCore/Features/Audio/ML/Categories/LibraryLabelling.hpp"
#include "VelkCore/Features/Audio/ML/Categories/Categorizer.hpp"
#include "VelkCore/Features/Audio/ML/Categories/CategoryPrompts.hpp"
#include "VelkCore/Features/Audio/ML/Embedders/ClapEmbedder.hpp"
#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Storage/Store/Areas/Tags/LibraryCategories.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/DataStructures/VectorCodec.hpp"

using namespace velk;

namespace {

class CategoriesTest : public testing::Test, protected test::ReadStoreFixture {
protected:
    // The directory belongs to the base class, so it is ready when noModels is initialised from
    // it. Pointing the variable at a folder in there keeps models installed on the machine from
    // changing the embedding version the tests expect. The extra flag makes root 2 a connected
    // drive.
    CategoriesTest() : noModels("TESSMERE_MODELS_DIR", (dir / "Models").c_str()) {
        addRoot(1, "/lib");
        addRoot(2, "/drive", true);
    }

    // An embedding the trained head gives the category of its row.
    static std::vector<float> along(const std::string& category) {
        // The category must be one of the head's names: its position there picks the matrix row,
        // and rows lie one after another with 512 values each. Row 2, for instance, is values 1024
        // up to but not including 1536.
        const CategoryHead::Weights head = CategoryHead::load();
        const auto row = std::size_t(std::find(head.names.begin(), head.names.end(), category) - head.names.begin());
        std::vector<float> out(head.matrix.begin() + std::ptrdiff_t(row * 512),
                               head.matrix.begin() + std::ptrdiff_t((row + 1) * 512));
        // Scaled so that its own row's logit is 20, whatever the rows' lengths.
        double squares = 0;
        for (float v : out) squares += double(v) * v;
        // Row times scaled row comes to 20 * squares / squares. A row (3, 4) has squares 25 and
        // becomes (2.4, 3.2), and 7.2 + 12.8 = 20.
        for (float& v : out) v = static_cast<float>(v * 20 / squares);
        return out;
    }

    // Filled by position, so the field order matters: {2, "Rain", 300.0, 0} is a 300 second sample
    // that is not regular, on root 1.
    struct Embedded {
        std::int64_t id;
        std::string category;  // the head row the embedding points along
        double duration = 2.0;
        int regular = 1;
        std::int64_t root = 1;
    };
    void add(const Embedded& s) {
        std::string relPath = "s";
        relPath += std::to_string(s.id);
        relPath += ".wav";
        // The row looks indexed but not yet labelled: the current version tag makes it a
        // candidate, indexed_at is fixed at 100, and category, peak and the derivation row are
        // left out.
        db().run("INSERT INTO samples(id, root_id, rel_path, name, ext, size, mtime, status, model_version, embedding, "
                 "duration, regular_sample, indexed_at) VALUES(?, ?, ?, 'x', 'wav', 1, 0, 'ok', ?, ?, ?, ?, 100.0)",
                 {s.id, s.root, relPath, ClapEmbedder::versionTag(),
                  VectorCodec::encodeFloat16(along(s.category)), s.duration, s.regular});
    }

    std::optional<std::string> text(const std::string& sql, std::int64_t id) {
        // A missing row and a NULL column both come back as nullopt, so an expected nullopt does
        // not prove that the row is there.
        auto rows = db().query(sql, {id}, [](Row& row) {
            return row.isNull(0) ? std::optional<std::string>() : std::optional<std::string>(row.text(0));
        });
        return rows.empty() ? std::nullopt : rows[0];
    }
    std::optional<std::string> category(std::int64_t id) { return text("SELECT category FROM samples WHERE id = ?", id); }
    double confidence(std::int64_t id) {
        return db().query("SELECT category_conf FROM samples WHERE id = ?", {id}, [](Row& row) { return row.double_(0); })
            .at(0);
    }
    test::ScopedEnv noModels;
    // A count without a value becomes -1, so it cannot pass for an empty table.
    std::int64_t derivations() { return db().scalarInt("SELECT COUNT(*) FROM derivations").value_or(-1); }
};

TEST_F(CategoriesTest, AnEmptyLibraryHasNoBacklogAndWritesNothing) {
    EXPECT_EQ(LibraryLabelling::categoryBacklog(store->categories()), 0);
    // A sample embedded by another model is no candidate.
    db().run("INSERT INTO samples(id, root_id, rel_path, name, ext, size, mtime, status, model_version, embedding) "
             "VALUES(9, 1, 'o.wav', 'o', 'wav', 1, 0, 'ok', 'other', ?)",
             {VectorCodec::encodeFloat16(along("Kick"))});
    EXPECT_EQ(LibraryLabelling::categoryBacklog(store->categories()), 0);
    EXPECT_EQ(LibraryLabelling::categorize(store->categories(), Categorizer::trained()), 0);
    EXPECT_EQ(derivations(), 0);
}

TEST_F(CategoriesTest, CategorizesTheBacklogAndLongRecordingsAsFieldRecordings) {
    add({1, "Kick"});
    // Samples 2 and 3 sit on either side of the length limit: with the regular flag off, 300.0
    // seconds is a field recording and 299.9 is left to the classifier.
    add({2, "Rain", 300.0, 0});
    add({3, "Rain", 299.9, 0});
    add({4, "Snare", 2.0, 1, 2});  // on a connected drive
    add({5, "Bells", 600.0, 1});    // long but a regular sample
    EXPECT_EQ(LibraryLabelling::categoryBacklog(store->categories()), 5);

    // The backlog says 5 but the pass handles 4, because sample 4 is on the drive root. It stays
    // behind as the backlog of 1 checked below.
    EXPECT_EQ(LibraryLabelling::categorize(store->categories(), Categorizer::trained()), 4);
    EXPECT_EQ(category(1), "Kick");
    EXPECT_EQ(category(2), "Field recording");
    EXPECT_EQ(confidence(2), 1.0);
    EXPECT_EQ(category(3), "Rain");
    EXPECT_LT(confidence(3), 1.0);
    EXPECT_EQ(category(4), std::nullopt);  // transient: counted, not categorised
    EXPECT_EQ(category(5), "Bells");
    EXPECT_EQ(LibraryLabelling::categoryBacklog(store->categories()), 1);

    // No listening model is installed: the embedding version is the base one,
    // which the shipped head was not trained on, so the prompt set classifies.
    const std::string tag = "laion-clap-htsat-v2/cat-v19/" + std::string(CategoryPrompts::version);
    EXPECT_EQ(LibraryLabelling::categoryVersion().tag, tag);
    EXPECT_EQ(text("SELECT category FROM derivations WHERE sample_id = ?", 1), tag);
    EXPECT_EQ(db().scalarInt("SELECT indexed_at FROM derivations WHERE sample_id = 1"), 100);

    // Nothing more to do until a sample is indexed again.
    EXPECT_EQ(LibraryLabelling::categorize(store->categories(), Categorizer::trained()), 0);
    // Indexing again writes a fresh derivation row for the new indexing time.
    db().run("UPDATE samples SET indexed_at = 200.0 WHERE id = 1");
    // REPLACE drops the old derivation row and the category tag with it, so sample 1 is due again.
    // With sample 4 still waiting the backlog is 2, and the pass labels just sample 1.
    db().run("INSERT OR REPLACE INTO derivations(sample_id, indexed_at) VALUES(1, 200.0)");
    EXPECT_EQ(LibraryLabelling::categoryBacklog(store->categories()), 2);
    EXPECT_EQ(LibraryLabelling::categorize(store->categories(), Categorizer::trained()), 1);
    EXPECT_EQ(LibraryLabelling::categoryBacklog(store->categories()), 1);
}

TEST_F(CategoriesTest, ManualCategoriesLeaveTheAutomaticOne) {
    add({1, "Kick"});
    add({2, "Rain"});
    LibraryLabelling::categorize(store->categories(), Categorizer::trained());
    // Manual choices have a column of their own, and nullopt in a pair clears the choice for that
    // sample alone. Neither write touches the automatic category or puts a sample back in the
    // backlog.
    store->categories().setManualCategories({{1, "Snare"}, {2, "Wind"}});
    EXPECT_EQ(text("SELECT category_manual FROM samples WHERE id = ?", 1), "Snare");
    store->categories().setManualCategories({{1, std::nullopt}});
    EXPECT_EQ(text("SELECT category_manual FROM samples WHERE id = ?", 1), std::nullopt);
    EXPECT_EQ(text("SELECT category_manual FROM samples WHERE id = ?", 2), "Wind");
    EXPECT_EQ(category(1), "Kick");
    EXPECT_EQ(LibraryLabelling::categoryBacklog(store->categories()), 0);
}

// A library categorised by an earlier prompt set (or before the prompt set
// was part of the tag) is categorised once more, and only once; what the
// user chose stays.
TEST_F(CategoriesTest, AChangedPromptSetCategorisesTheLibraryAgainAndKeepsManualCategories) {
    for (const char* earlier : {"laion-clap-htsat-v2/cat-v19", "laion-clap-htsat-v2/cat-v19/category-prompts-v1",
                                "laion-clap-htsat-v2/cat-v19/category-prompts-v2",
                                "laion-clap-htsat-v2/cat-v19/category-prompts-v3",
                                "laion-clap-htsat-v2/cat-v19/category-prompts-v4"}) {
        db().run("DELETE FROM samples");
        db().run("DELETE FROM derivations");
        add({1, "Kick"});
        add({2, "Rain"});
        LibraryLabelling::categorize(store->categories(), Categorizer::trained());
        store->categories().setManualCategory(2, "Wind");
        // Neither embedding points at Tom, so finding Kick and Rain afterwards proves that the
        // second pass rewrote the column.
        db().run("UPDATE samples SET category = 'Tom'");
        // Only the tag is turned back. The indexing times still match, so the tag on its own must
        // put both samples in the backlog.
        db().run("UPDATE derivations SET category = ?", {std::string(earlier)});

        EXPECT_EQ(LibraryLabelling::categoryBacklog(store->categories()), 2) << earlier;
        EXPECT_EQ(LibraryLabelling::categorize(store->categories(), Categorizer::trained()), 2) << earlier;
        EXPECT_EQ(category(1), "Kick");
        EXPECT_EQ(category(2), "Rain");
        EXPECT_EQ(text("SELECT category_manual FROM samples WHERE id = ?", 2), "Wind");
        EXPECT_EQ(LibraryLabelling::categoryBacklog(store->categories()), 0) << earlier;
    }
}

// A sound with no signal gets no automatic category, even a long one that
// would be a field recording, and is not asked again; one just above the
// silence level is classified.
TEST_F(CategoriesTest, SilentSoundsGetNoAutomaticCategory) {
    add({1, "Kick"});
    add({2, "Kick"});
    add({3, "Rain", 300.0, 0});
    // The limit itself counts as silent: -120.0 gives no category, -119.9 does. Samples straight
    // from add() have no peak set, and the other tests show those being classified.
    db().run("UPDATE samples SET peak = -120.0 WHERE id IN (1, 3)");
    db().run("UPDATE samples SET peak = -119.9 WHERE id = 2");
    // Silent samples count as handled: the pass returns 3 though just sample 2 gets a category,
    // and the backlog ends empty.
    EXPECT_EQ(LibraryLabelling::categorize(store->categories(), Categorizer::trained()), 3);
    EXPECT_EQ(category(1), std::nullopt);
    EXPECT_EQ(category(2), "Kick");
    EXPECT_EQ(category(3), std::nullopt);
    EXPECT_EQ(LibraryLabelling::categoryBacklog(store->categories()), 0);
}

TEST_F(CategoriesTest, AFrozenStoreWritesNothing) {
    add({1, "Kick"});
    store->freezeWrites();
    try {
        LibraryLabelling::categorize(store->categories(), Categorizer::trained());
        FAIL() << "categorize wrote to a frozen store";
    } catch (const DBError& error) {
        EXPECT_EQ(error.kind(), DBError::Kind::readOnly);
    }
    EXPECT_EQ(category(1), std::nullopt);
    EXPECT_EQ(derivations(), 0);
    // No derivation marks the sample as handled, so it still waits for a later pass.
    EXPECT_EQ(LibraryLabelling::categoryBacklog(store->categories()), 1);
}

TEST_F(CategoriesTest, ASampleRemovedDuringThePassIsSkipped) {
    add({1, "Kick"});
    add({2, "Rain"});
    add({3, "Wind"});
    // Sample 2 goes just before the writes begin, as a folder removal would.
    bool removed = false;
    db().setStatementObserver([&](std::string_view sql) {
        if (removed || !sql.starts_with("UPDATE samples SET category =")) return;
        removed = true;
        db().run("DELETE FROM samples WHERE id = 2");
    });
    EXPECT_EQ(LibraryLabelling::categorize(store->categories(), Categorizer::trained()), 2);
    // The observer holds a reference to this test's local flag, so it is cleared before that goes
    // out of scope.
    db().setStatementObserver({});
    EXPECT_TRUE(removed);
    EXPECT_EQ(category(1), "Kick");
    EXPECT_EQ(category(3), "Wind");
    EXPECT_EQ(derivations(), 2);
    EXPECT_EQ(LibraryLabelling::categoryBacklog(store->categories()), 0);
}

}  // namespace
