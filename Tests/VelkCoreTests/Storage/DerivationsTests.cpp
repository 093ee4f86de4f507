/*
 * Exercises the bookkeeping that tells which derived values of a sample are out of date. Recording
 * a kind writes its version or tag into the sample's single derivations row, and a generated SQL
 * condition compares that row with the sample and the wanted version. The tests run the condition
 * against real rows, then check the consumers built on it: the descriptor backlog, the paged job
 * list and the saving of results. The last tests cover failures, where a call must leave nothing
 * half written.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ReadTestSupport.hpp"
#include "VelkCore/Model/Records/IndexRecords.hpp"
#include "VelkCore/Model/Records/SoundDescriptors.hpp"
#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Storage/Store/Areas/Samples/LibraryDerivations.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"

using namespace velk;

namespace {

using Kind = LibraryDerivations::DerivationKind;
using D = LibraryDerivations::Derivation;

class DerivationsTest : public testing::Test, protected test::ReadStoreFixture {
protected:
    DerivationsTest() { addRoot(1, "/lib"); }

    // The sample gets an indexing time but no derivations row, so it starts out stale for the
    // kinds under test.
    void addIndexed(std::int64_t id, double indexedAt = 100) {
        addSample({.id = id});
        db().run("UPDATE samples SET indexed_at = ? WHERE id = ?", {indexedAt, id});
    }

    // The condition as every caller uses it: in parentheses, values bound where it stands.
    bool isStale(const Kind& kind, std::int64_t id) {
        const auto stale = LibraryDerivations::derivationIsStaleSQL(kind, "d");
        // The condition stands before the WHERE clause, so its values must be bound first and the
        // sample id appended last. The other order would shift each placeholder.
        auto values = stale.values;
        values.emplace_back(id);
        // The LEFT JOIN keeps a sample that has no derivations row, which the condition must then
        // report as stale. An answer without a value becomes -1 and so counts as not stale.
        return db().scalarInt("SELECT (" + stale.sql +
                                  ") FROM samples s LEFT JOIN derivations d ON d.sample_id = s.id WHERE s.id = ?",
                              values)
                   .value_or(-1) == 1;
    }

    // The limit caps the page and only ids above the second argument are returned, so passing the
    // last id of one page fetches the next.
    std::vector<std::int64_t> jobIDs(std::int64_t limit, std::int64_t after) {
        std::vector<std::int64_t> out;
        for (const auto& job : store->derivations().descriptorJobs(limit, after)) out.push_back(job.id);
        return out;
    }

    // Flattens the row into one string, each column closed by a bar and NULL shown as a dash, so
    // one comparison also proves that the other columns stayed untouched. A sample without a row
    // makes at(0) throw.
    std::string derivationRow(std::int64_t id) {
        return db()
            .query("SELECT indexed_at, COALESCE(descriptor, '-'), COALESCE(category, '-'), COALESCE(location, '-'), "
                   "COALESCE(species, '-'), COALESCE(species_place, '-'), COALESCE(segment, '-'), "
                   "COALESCE(segment_regular, '-') FROM derivations WHERE sample_id = ?",
                   {id},
                   [](Row& row) {
                       std::string out;
                       for (int i = 0; i < 8; ++i) out += row.text(i) + "|";
                       return out;
                   })
            .at(0);
    }

    // One entry per kind, each with the version or tag that the staleness test later varies.
    const std::vector<Kind> kinds{D::Descriptor{2}, D::Category{"clap-1/cat-v19"}, D::Location{2},
                                  D::Species{"birdnet-v3.0p3.1/1"}, D::Segment{1, true}};
};

}  // namespace

TEST_F(DerivationsTest, ConditionTextBindsEveryValue) {
    // The second argument is the alias of the derivations table, while the samples table must be
    // called s in the surrounding query.
    const auto descriptor = LibraryDerivations::derivationIsStaleSQL(D::Descriptor{2}, "d");
    EXPECT_EQ(descriptor.sql,
              "d.sample_id IS NULL OR d.indexed_at != COALESCE(s.indexed_at, 0) OR COALESCE(d.descriptor, -1) != ?");
    EXPECT_EQ(descriptor.values, std::vector<SQLValue>{2});
    const auto segment = LibraryDerivations::derivationIsStaleSQL(D::Segment{1, false}, "x");
    EXPECT_EQ(segment.sql, "x.sample_id IS NULL OR x.indexed_at != COALESCE(s.indexed_at, 0) OR "
                           "COALESCE(x.segment, -1) != ? OR COALESCE(x.segment_regular, -1) != ?");
    // A segment is judged by two values, its version and the regular flag, with false bound as 0.
    EXPECT_EQ(segment.values, (std::vector<SQLValue>{1, 0}));
    // No text of a tag ever reaches the statement.
    const auto species = LibraryDerivations::derivationIsStaleSQL(D::Species{"it's"}, "d");
    EXPECT_EQ(species.sql.find("it's"), std::string::npos);
    EXPECT_EQ(species.values, std::vector<SQLValue>{"it's"});
}

TEST_F(DerivationsTest, EveryKindIsStaleWithoutARowCurrentOnceRecordedAndStaleAfterReindexing) {
    addIndexed(1);
    for (const auto& kind : kinds) EXPECT_TRUE(isStale(kind, 1));
    // The kinds share one row, so recording a later one must not disturb those before it. The next
    // loop would find them stale otherwise.
    for (const auto& kind : kinds) store->derivations().record(kind, 1);
    for (const auto& kind : kinds) EXPECT_FALSE(isStale(kind, 1));
    // Another version or tag of any kind is stale.
    EXPECT_TRUE(isStale(D::Descriptor{3}, 1));
    EXPECT_TRUE(isStale(D::Category{"clap-2/cat-v19"}, 1));
    EXPECT_TRUE(isStale(D::Location{1}, 1));
    EXPECT_TRUE(isStale(D::Species{"birdnet-v3.0p3.1/2"}, 1));
    // The version matches but the regular flag differs, and that alone is enough.
    EXPECT_TRUE(isStale(D::Segment{1, false}, 1));
    EXPECT_TRUE(isStale(D::Segment{0, true}, 1));
    // Indexed again since the row was written: everything is stale.
    db().run("UPDATE samples SET indexed_at = 200 WHERE id = 1");
    for (const auto& kind : kinds) EXPECT_TRUE(isStale(kind, 1));
}

TEST_F(DerivationsTest, NullVersionReadsAsMinusOne) {
    addIndexed(1);
    // Recording the location creates the row and leaves the descriptor column NULL. COALESCE turns
    // that into -1, so version 2 differs from it while version -1 matches.
    store->derivations().record(D::Location{2}, 1);
    EXPECT_TRUE(isStale(D::Descriptor{2}, 1));
    EXPECT_FALSE(isStale(D::Descriptor{-1}, 1));
    EXPECT_TRUE(isStale(D::Category{""}, 1));  // NULL category is never current
}

TEST_F(DerivationsTest, TagsWithApostrophesMatchExactly) {
    addIndexed(1);
    addIndexed(2);
    const std::string tag = "o'brien's model/cat-v19";
    store->derivations().record(D::Category{tag}, 1);
    store->derivations().record(D::Species{"x' OR '1'='1"}, 2);
    EXPECT_FALSE(isStale(D::Category{tag}, 1));
    // Doubling the apostrophes gives a different tag. It would match only if the text had been
    // escaped into the statement instead of bound.
    EXPECT_TRUE(isStale(D::Category{"o''brien''s model/cat-v19"}, 1));
    EXPECT_TRUE(isStale(D::Category{"obriens model/cat-v19"}, 1));
    EXPECT_FALSE(isStale(D::Species{"x' OR '1'='1"}, 2));
    EXPECT_TRUE(isStale(D::Species{"x"}, 2));
    EXPECT_EQ(derivationRow(1), "100.0|-|o'brien's model/cat-v19|-|-|-|-|-|");
}

TEST_F(DerivationsTest, SpeciesFollowsTheDefaultPlaceOnlyForRecordingsWithoutCoordinates) {
    addIndexed(1);
    addIndexed(2);
    // Sample 2 has coordinates of its own, so the default place must play no part in its species
    // result.
    db().run("UPDATE samples SET latitude = 52.5, longitude = 13.25 WHERE id = 2");
    const D::Species species{"birdnet-v3.0p3.1/1"};
    store->setMeta("bird_default_location", "48.1,11.5");
    store->derivations().record(species, 1);
    store->derivations().record(species, 2);
    // The row keeps the place the species were derived for, here the default one. That is what a
    // later change of the default is compared with.
    EXPECT_EQ(derivationRow(1), "100.0|-|-|-|birdnet-v3.0p3.1/1|48.1,11.5|-|-|");
    EXPECT_EQ(derivationRow(2), "100.0|-|-|-|birdnet-v3.0p3.1/1|52.5,13.25|-|-|");
    EXPECT_FALSE(isStale(species, 1));
    store->setMeta("bird_default_location", "40.0,-3.7");
    // Sample 1 holds 48.1,11.5 while the default is now 40.0,-3.7, so it is stale. Sample 2 still
    // matches its own 52.5,13.25.
    EXPECT_TRUE(isStale(species, 1));
    EXPECT_FALSE(isStale(species, 2));
    // An empty default place is no place.
    store->setMeta("bird_default_location", "");
    store->derivations().record(species, 1);
    EXPECT_EQ(derivationRow(1), "100.0|-|-|-|birdnet-v3.0p3.1/1|-|-|-|");
    EXPECT_FALSE(isStale(species, 1));
}

TEST_F(DerivationsTest, RecordingOneKindKeepsTheRowsOtherColumnsAndIndexingTime) {
    addIndexed(1, 100);
    store->derivations().record(D::Descriptor{2}, 1);
    // Moves the sample's indexing time past the one the row was created with.
    db().run("UPDATE samples SET indexed_at = 300 WHERE id = 1");
    store->derivations().record(D::Segment{1, true}, 1);
    store->derivations().record(D::Category{"m/cat-v19"}, 1);
    store->derivations().record(D::Descriptor{3}, 1);
    // The row still says 100 although the sample says 300. Were the time refreshed by a later
    // record, the kinds not yet derived again would wrongly look current.
    EXPECT_EQ(derivationRow(1), "100.0|3|m/cat-v19|-|-|-|1|1|");
}

TEST_F(DerivationsTest, RecordingForASampleWithoutARowFailsAndWritesNothing) {
    // The try block is there to inspect the error's kind, which EXPECT_THROW cannot do.
    try {
        store->derivations().record(D::Descriptor{2}, 99);
        FAIL() << "no error";
    } catch (const DBError& error) {
        EXPECT_EQ(error.kind(), DBError::Kind::sql);
    }
    EXPECT_EQ(db().scalarInt("SELECT COUNT(*) FROM derivations"), 0);
}

TEST_F(DerivationsTest, DescriptorJobsWalkForwardOverStaleRegularSamples) {
    // The root path ends in a slash, and the job's path further down must still come out with a
    // single one.
    addRoot(2, "/drive/", true);
    for (std::int64_t id = 1; id <= 6; ++id) addIndexed(id);
    // A pending sample is not offered as a job.
    addSample({.id = 7, .status = "pending"});
    addSample({.id = 8, .rootID = 2});
    db().run("UPDATE samples SET duration = 400 WHERE id = 3");                     // field recording
    db().run("UPDATE samples SET category_manual = 'Field recording' WHERE id = 4");  // field recording
    db().run("UPDATE samples SET duration = 400, regular_sample = 1 WHERE id = 5");   // long but regular
    // Sample 6 already has the current descriptor version, so it drops out for being up to date,
    // unlike 3 and 4, which drop out for what they are.
    store->derivations().record(D::Descriptor{2}, 6);

    EXPECT_EQ(store->derivations().descriptorBacklog(), 4);  // 1, 2, 5 and the transient 8
    // The four stale ids come in pages of two: after 0 gives 1 and 2, after 2 gives 5 and 8,
    // skipping 3 and 4, and after 8 gives nothing.
    EXPECT_EQ(jobIDs(2, 0), (std::vector<std::int64_t>{1, 2}));
    EXPECT_EQ(jobIDs(2, 2), (std::vector<std::int64_t>{5, 8}));
    EXPECT_EQ(jobIDs(2, 8), std::vector<std::int64_t>{});
    EXPECT_EQ(jobIDs(0, 0), std::vector<std::int64_t>{});
    // The start id need not be a job itself: 7 is pending, and the walk simply goes on to 8.
    const auto jobs = store->derivations().descriptorJobs(1, 7);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0], (IndexJob{.id = 8, .url = "/drive/s8.wav"}));
    EXPECT_EQ(store->derivations().descriptorJobs(1, 0).at(0).url, std::filesystem::path("/lib/s1.wav"));
}

TEST_F(DerivationsTest, SavingDescriptorsWritesThemAndEmptiesTheBacklog) {
    addIndexed(1);
    addIndexed(2);
    db().run("UPDATE samples SET loudness = -20 WHERE id = 2");
    const SoundDescriptors measured{.loudnessDB = -12.5, .peakDB = -1, .crestDB = 11.5, .centroidHz = 2000,
                                    .isLoop = true, .bpm = 120.0, .bpmConfidence = 0.75, .pitchHz = std::nullopt,
                                    .keyName = "A minor"};
    // Sample 2 has no measurement but is recorded as done all the same. Otherwise it would stay in
    // the backlog and be offered again.
    store->derivations().saveDescriptors({{1, measured}, {2, std::nullopt}});
    EXPECT_EQ(store->derivations().descriptorBacklog(), 0);
    auto text = [&](std::int64_t id) {
        // Only pitch and key are coalesced to a dash. A NULL in the other columns reads as empty
        // text, which gives the run of bars expected for sample 2.
        return db()
            .query("SELECT loudness, peak, crest, centroid, is_loop, bpm, bpm_conf, COALESCE(pitch_hz, '-'), "
                   "COALESCE(key_name, '-') FROM samples WHERE id = ?",
                   {id},
                   [](Row& row) {
                       std::string out;
                       for (int i = 0; i < 9; ++i) out += row.text(i) + "|";
                       return out;
                   })
            .at(0);
    };
    EXPECT_EQ(text(1), "-12.5|-1.0|11.5|2000.0|1|120.0|0.75|-|A minor|");
    EXPECT_EQ(text(2), "-20.0|||||||-|-|");  // absent descriptors change no column
}

TEST_F(DerivationsTest, FailedSavesRollBackTheWholeCall) {
    addIndexed(1);
    // The second sample has no row, so its record fails after the first was written.
    EXPECT_THROW(store->derivations().saveDescriptors({{1, std::nullopt}, {2, std::nullopt}}), DBError);
    // The backlog still holds sample 1, so its record was undone together with the failed one.
    EXPECT_EQ(store->derivations().descriptorBacklog(), 1);

    store->derivations().setManualBPM(1, 98.5);
    EXPECT_EQ(db().query("SELECT bpm_manual FROM samples WHERE id = 1", [](Row& row) { return row.optDouble(0); }).at(0),
              98.5);
    // An absent tempo sets the column back to NULL instead of leaving 98.5 in place.
    store->derivations().setManualBPMs({{1, std::nullopt}});
    EXPECT_EQ(db().query("SELECT bpm_manual FROM samples WHERE id = 1", [](Row& row) { return row.optDouble(0); }).at(0),
              std::nullopt);
    // From here on the store refuses writes, and the error must say so with its own kind rather
    // than a general SQL one.
    store->freezeWrites();
    try {
        store->derivations().setManualBPMs({{1, 100.0}});
        FAIL() << "no error";
    } catch (const DBError& error) {
        EXPECT_EQ(error.kind(), DBError::Kind::readOnly);
    }
}
