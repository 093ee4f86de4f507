// The stored species of field recordings: which recordings still need the
// listening pass, saving and refiltering their rows, and the occurrences
// read back from them.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ReadTestSupport.hpp"
#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Storage/Store/Areas/Tags/LibrarySoundTags.hpp"
#include "VelkCore/Storage/Store/Areas/Places/LibrarySpecies.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"

using namespace velk;

namespace {

// An empty `common` is filled in from the scientific name, so heardWindow(10, 20, "B") carries the
// common name "B common".
SpeciesDetection heardWindow(double start, double end, std::string scientific, float confidence = 0.9f,
                        std::string common = "") {
    // Has to run before the return below, which moves `scientific` away.
    if (common.empty()) common = scientific + " common";
    return {start, end, std::move(scientific), std::move(common), confidence};
}

class SpeciesStoreTest : public testing::Test, protected test::ReadStoreFixture {
protected:
    // Two roots: recordings in root 1 can be listed for listening, while those in root 2, added
    // with `true`, stay out, as recording 13 shows in the first test.
    SpeciesStoreTest() {
        addRoot(1, "/lib");
        addRoot(2, "/media/card", true);
    }

    LibrarySpecies& species() { return store->species(); }

    // A field recording of `duration` seconds (NULL when none).
    void addRecording(std::int64_t id, std::optional<double> duration = 600, std::int64_t rootID = 1) {
        // The row must exist before the UPDATE can give it a duration. The fixed indexed_at of 50
        // is the baseline that a later test moves to 60 to make a recording look freshly indexed.
        addSample({.id = id, .rootID = rootID});
        db().run("UPDATE samples SET duration = ?, indexed_at = 50 WHERE id = ?", {duration, id});
    }

    // Keeps the order in which the store returns the jobs, so comparing with a literal list checks
    // the order as well as the members.
    std::vector<std::int64_t> neededIDs() {
        std::vector<std::int64_t> out;
        for (const SpeciesJob& job : species().recordingsNeedingSpecies()) out.push_back(job.id);
        return out;
    }

    // One row of the table as saved. The defaulted comparison lets whole vectors be checked with
    // EXPECT_EQ.
    struct StoredRow {
        double start;
        std::string scientific;
        std::int64_t allowed;
        bool operator==(const StoredRow&) const = default;
    };
    // Reads the table directly rather than through the store, so rows with allowed = 0 show up
    // too. The sort makes the result independent of insert order: windows saved with starts 0, 3,
    // 1 come back as 0, 1, 3.
    std::vector<StoredRow> rows(std::int64_t id) {
        return db().query("SELECT start, scientific, allowed FROM recording_species WHERE sample_id = ? "
                          "ORDER BY start, scientific",
                          {id}, [](Row& row) { return StoredRow{row.double_(0), row.text(1), row.int_(2)}; });
    }

    // The -1 stands for a query that gave no value, which keeps it apart from a true count of
    // zero.
    std::int64_t derivationRows(std::int64_t id) {
        return db().scalarInt("SELECT COUNT(*) FROM derivations WHERE sample_id = ?", {id}).value_or(-1);
    }

    // Uses the store's own reporting threshold, so a change to that constant shows up in the 0.79
    // and 0.8 case below.
    std::vector<SpeciesOccurrence> occurrences(std::int64_t id) {
        return species().speciesOccurrences(id, LibrarySpecies::reportedConfidence);
    }
};

TEST_F(SpeciesStoreTest, ListsOnlyOkFieldRecordingsInAddedFoldersInIDOrder) {
    addRecording(7);
    // Recording 3 does not go through addRecording, so no duration is set here and its job carries
    // 0. It is listed all the same, with its category set by hand.
    addSample({.id = 3, .relPath = "walks/dawn.wav"});
    db().run("UPDATE samples SET category_manual = 'Field recording', name = 'Dawn chorus' WHERE id = 3");
    // The length limit is inclusive: 300 seconds is listed, while 299.9 on the next line is not.
    addRecording(5, 300);
    addRecording(10, 299.9);
    addRecording(11);
    db().run("UPDATE samples SET regular_sample = 1 WHERE id = 11");
    addRecording(12);
    db().run("UPDATE samples SET status = 'missing' WHERE id = 12");
    addRecording(13, 600, 2);

    EXPECT_EQ(neededIDs(), (std::vector<std::int64_t>{3, 5, 7}));
    const std::vector<SpeciesJob> jobs = species().recordingsNeedingSpecies();
    ASSERT_EQ(jobs.size(), 3u);
    // The job's path is the root's path joined with the relative path: "/lib" and
    // "walks/dawn.wav".
    EXPECT_EQ(jobs[0], (SpeciesJob{3, "/lib/walks/dawn.wav", 0, "Dawn chorus"}));
    EXPECT_EQ(jobs[1].duration, 300);
    EXPECT_EQ(jobs[1].name, "s5");
}

TEST_F(SpeciesStoreTest, AListenedRecordingComesBackWhenItsFileOrPlaceChanges) {
    addRecording(1);
    addRecording(2);
    addRecording(3);
    // Recording 2 gets its own place before it is listened to, so the later step to 52.2 is a
    // change from a recorded place, not a first one.
    db().run("UPDATE samples SET latitude = 52.1, longitude = 4.3 WHERE id = 2");
    // Saving an empty list still counts as listening: it stores no species rows, yet the recording
    // leaves the needed list.
    const auto listen = [&](std::int64_t id) { species().saveSpecies(id, {}, std::nullopt); };
    for (std::int64_t id : {1, 2, 3}) listen(id);
    EXPECT_TRUE(neededIDs().empty());
    EXPECT_TRUE(rows(1).empty());

    // Indexed again: stale until the indexing pass writes its own record.
    db().run("UPDATE samples SET indexed_at = 60 WHERE id = 1");
    EXPECT_EQ(neededIDs(), std::vector<std::int64_t>{1});
    db().run("UPDATE samples SET latitude = 52.2 WHERE id = 2");
    EXPECT_EQ(neededIDs(), (std::vector<std::int64_t>{1, 2}));
    // Settles recording 2 again. Recording 1 is deliberately left stale, which is why 1 appears in
    // each expected list below.
    listen(2);

    // The library's default place counts only for recordings without one of
    // their own (3); an empty default is no place.
    const struct {
        // The steps depend on their order, since each one starts from the default place the
        // previous one left. Going from "48.8,2.3" to "48.9,2.3" brings 3 back, but going from
        // empty to a removed row does not.
        const char* step;
        std::optional<std::string> defaultPlace;  // none: the meta row removed
        std::vector<std::int64_t> needed;
    } steps[] = {
        {"set", "48.8,2.3", {1, 3}},
        {"changed", "48.9,2.3", {1, 3}},
        {"cleared to empty", "", {1, 3}},
        {"empty to none", std::nullopt, {1}},
        {"none to empty", "", {1}},
    };
    for (const auto& step : steps) {
        if (step.defaultPlace)
            store->setMeta("bird_default_location", *step.defaultPlace);
        else
            db().run("DELETE FROM meta WHERE key = 'bird_default_location'");
        EXPECT_EQ(neededIDs(), step.needed) << step.step;
        // Records the listening under the default now in force, so the next step measures only its
        // own change.
        listen(3);
    }
}

TEST_F(SpeciesStoreTest, SavingReplacesTheRowsWithTheirAllowedFlags) {
    addRecording(1);
    // The windows are out of time order, and one species occurs twice; each window becomes a row
    // of its own.
    const std::vector<SpeciesDetection> heard = {heardWindow(0, 3, "Turdus merula"), heardWindow(3, 6, "Turdus merula"),
                                                 heardWindow(1, 4, "Erithacus rubecula")};
    // With std::nullopt as the allowed set there is no filter, and each row is stored with allowed
    // = 1.
    species().saveSpecies(1, heard, std::nullopt);
    EXPECT_EQ(rows(1), (std::vector<StoredRow>{{0, "Turdus merula", 1}, {1, "Erithacus rubecula", 1}, {3, "Turdus merula", 1}}));
    EXPECT_EQ(derivationRows(1), 1);

    // The same three windows again: the table still holds three rows, not six, because the old
    // ones are replaced. Species outside the set are kept with allowed = 0 rather than dropped.
    species().saveSpecies(1, heard, SpeciesAllowed{"Erithacus rubecula"});
    EXPECT_EQ(rows(1), (std::vector<StoredRow>{{0, "Turdus merula", 0}, {1, "Erithacus rubecula", 1}, {3, "Turdus merula", 0}}));

    species().saveSpecies(1, {heardWindow(9, 12, "Parus major")}, std::nullopt);
    EXPECT_EQ(rows(1), (std::vector<StoredRow>{{9, "Parus major", 1}}));
    EXPECT_EQ(species().recordingsWithSpecies(), std::vector<std::int64_t>{1});

    // An empty save removes the old rows, and the recording then drops out of
    // recordingsWithSpecies, which goes by stored rows and not by whether listening took place.
    species().saveSpecies(1, {}, std::nullopt);
    EXPECT_TRUE(rows(1).empty());
    EXPECT_TRUE(species().recordingsWithSpecies().empty());
}

TEST_F(SpeciesStoreTest, AFailedSaveLeavesRowsAndListeningAsTheyWere) {
    addRecording(1);
    addRecording(2);
    // The state that the failing saves further down must leave untouched.
    species().saveSpecies(1, {heardWindow(0, 3, "Turdus merula")}, std::nullopt);

    // A second row refused halfway through the inserts.
    db().exec("CREATE TRIGGER refuse_wren BEFORE INSERT ON recording_species WHEN NEW.scientific = 'Troglodytes' "
              "BEGIN SELECT RAISE(ABORT, 'wren refused'); END");
    try {
        // "Parus major" is accepted before the trigger aborts on the second row. The old row can
        // only survive if removing it and inserting the new ones are undone together.
        species().saveSpecies(1, {heardWindow(0, 3, "Parus major"), heardWindow(3, 6, "Troglodytes")}, std::nullopt);
        FAIL() << "the refused row was saved";
    } catch (const DBError& error) {
        EXPECT_EQ(error.kind(), DBError::Kind::sql);
        EXPECT_NE(error.message().find("wren refused"), std::string::npos) << error.message();
    }
    EXPECT_EQ(rows(1), (std::vector<StoredRow>{{0, "Turdus merula", 1}}));
    // The listening record refused after the rows went in.
    db().exec("CREATE TRIGGER refuse_listening BEFORE INSERT ON derivations WHEN NEW.sample_id = 2 "
              "BEGIN SELECT RAISE(ABORT, 'listening refused'); END");
    // Here the species row goes in and the derivations insert fails. Both must be rolled back, or
    // recording 2 would hold rows while still waiting for listening.
    EXPECT_THROW(species().saveSpecies(2, {heardWindow(0, 3, "Parus major")}, std::nullopt), DBError);
    EXPECT_TRUE(rows(2).empty());
    EXPECT_EQ(derivationRows(2), 0);
    EXPECT_EQ(neededIDs(), std::vector<std::int64_t>{2});

    // Comes last because saving throws from here on. Reading still works, as the final rows(1)
    // shows.
    store->freezeWrites();
    try {
        species().saveSpecies(1, {}, std::nullopt);
        FAIL() << "a frozen store saved";
    } catch (const DBError& error) {
        EXPECT_EQ(error.kind(), DBError::Kind::readOnly);
    }
    EXPECT_EQ(rows(1), (std::vector<StoredRow>{{0, "Turdus merula", 1}}));
}

TEST_F(SpeciesStoreTest, RefilterChangesOnlyTheFlagsOfStoredRows) {
    addRecording(1);
    addRecording(2);
    addRecording(3);
    // Starts with only "Parus major" allowed, so the refilter without a place has two flags to
    // turn from 0 to 1.
    species().saveSpecies(1, {heardWindow(0, 3, "Turdus merula"), heardWindow(3, 6, "Turdus merula"), heardWindow(1, 2, "Parus major")},
                           SpeciesAllowed{"Parus major"});
    species().saveSpecies(2, {heardWindow(0, 3, "Parus major")}, std::nullopt);
    species().saveSpecies(3, {}, std::nullopt);

    species().refilterSpecies(1, std::nullopt);  // no place: every row allowed
    EXPECT_EQ(rows(1), (std::vector<StoredRow>{{0, "Turdus merula", 1}, {1, "Parus major", 1}, {3, "Turdus merula", 1}}));
    // An empty set and std::nullopt are opposites: the empty set disallows the one row of
    // recording 2, while std::nullopt would allow it. Recording 3 has no rows, so its entry
    // changes nothing.
    species().refilterSpecies({{1, SpeciesAllowed{"Turdus merula"}}, {2, SpeciesAllowed{}}, {3, std::nullopt}});
    EXPECT_EQ(rows(1), (std::vector<StoredRow>{{0, "Turdus merula", 1}, {1, "Parus major", 0}, {3, "Turdus merula", 1}}));
    EXPECT_EQ(rows(2), (std::vector<StoredRow>{{0, "Parus major", 0}}));

    // The listening record stays as it was, so a moved recording still needs listening.
    db().run("UPDATE samples SET latitude = 10, longitude = 20 WHERE id = 1");
    species().refilterSpecies(1, SpeciesAllowed{"Parus major"});
    EXPECT_EQ(neededIDs(), std::vector<std::int64_t>{1});
    // Disallowed rows count as well: the only row of recording 2 has allowed = 0, and it is still
    // listed.
    EXPECT_EQ(species().recordingsWithSpecies(), (std::vector<std::int64_t>{1, 2}));
}

TEST_F(SpeciesStoreTest, RefilterOfRecordingsWithoutRowsOnlyReads) {
    addRecording(3);
    addRecording(4);
    species().saveSpecies(3, {}, std::nullopt);
    std::vector<std::string> statements;
    // Installed after the save above, so only the refilter's statements are collected.
    db().setStatementObserver([&](std::string_view sql) { statements.emplace_back(sql); });
    // A transaction would refuse to begin on a frozen store.
    store->freezeWrites();
    EXPECT_NO_THROW(species().refilterSpecies({{3, std::nullopt}, {4, SpeciesAllowed{"Parus major"}}, {99, std::nullopt}}));
    // The observer holds a reference to the local `statements`, while the connection belongs to
    // the fixture and outlives this body. Detaching it keeps later statements from reaching a
    // destroyed vector.
    db().setStatementObserver({});
    // One lookup for each entry of the batch, including recording 99, which has no sample row.
    ASSERT_EQ(statements.size(), 3u);
    // Searching backwards from position 0 can match only at the start, so this is a prefix check.
    for (const std::string& sql : statements) EXPECT_EQ(sql.rfind("SELECT DISTINCT scientific", 0), 0u) << sql;
}

// What one stored recording shows: (scientific, spans, windows, best start).
struct ShownSpecies {
    std::string scientific;
    std::vector<TimeSpan> spans;
    std::int64_t windows;
    double bestStart;
    bool operator==(const ShownSpecies&) const = default;
};

// Keeps the order of `found` and drops the common name and confidence, which the tests below check
// separately.
std::vector<ShownSpecies> shownSpecies(const std::vector<SpeciesOccurrence>& found) {
    std::vector<ShownSpecies> out;
    for (const SpeciesOccurrence& one : found) out.push_back({one.scientific, one.spans, one.windows, one.best.start});
    return out;
}

TEST_F(SpeciesStoreTest, OccurrencesJoinClipAndLeaveOutWindows) {
    // Windows up to 0.5 seconds apart merge: an end at 3 and a start at 3.5 give one span, a start
    // at 3.5001 gives two. `windows` counts the detections behind the spans, so a single merged
    // span can have a count of 2. With a duration of 10, the window 9 to 12 is cut to 9 to 10, and
    // one from 11 to 12 yields no occurrence at all.
    const struct {
        const char* name;
        std::optional<double> duration;
        std::vector<SpeciesDetection> rows;
        std::vector<ShownSpecies> shown;
    } cases[] = {
        {"touching windows join", 600, {heardWindow(0, 3, "A"), heardWindow(3, 6, "A")}, {{"A", {{0, 6}}, 2, 0}}},
        {"half a second apart joins", 600, {heardWindow(0, 3, "A"), heardWindow(3.5, 5, "A")}, {{"A", {{0, 5}}, 2, 0}}},
        {"just past half a second opens a span", 600, {heardWindow(0, 3, "A"), heardWindow(3.5001, 5, "A")},
         {{"A", {{0, 3}, {3.5001, 5}}, 2, 0}}},
        {"a window inside keeps the longer end", 600, {heardWindow(0, 6, "A"), heardWindow(2, 4, "A")}, {{"A", {{0, 6}}, 2, 0}}},
        {"below the confidence", 600, {heardWindow(0, 3, "A", 0.79f), heardWindow(5, 6, "A", 0.8f)}, {{"A", {{5, 6}}, 1, 5}}},
        {"no stored duration only merges", std::nullopt, {heardWindow(9, 12, "A")}, {{"A", {{9, 12}}, 1, 9}}},
        {"clipped to the duration", 10, {heardWindow(9, 12, "A")}, {{"A", {{9, 10}}, 1, 9}}},
        {"wholly past the end", 10, {heardWindow(11, 12, "A")}, {}},
        {"the first of the highest confidences",
         600,
         {heardWindow(0, 3, "A", 0.9f), heardWindow(10, 13, "A", 0.95f), heardWindow(20, 23, "A", 0.95f)},
         {{"A", {{0, 3}, {10, 13}, {20, 23}}, 3, 10}}},
    };
    std::int64_t id = 0;
    for (const auto& c : cases) {
        // Each case gets a recording of its own, counted up from 1, so the rows of one case cannot
        // affect another.
        addRecording(++id, c.duration);
        species().saveSpecies(id, c.rows, std::nullopt);
        EXPECT_EQ(shownSpecies(occurrences(id)), c.shown) << c.name;
    }
}

TEST_F(SpeciesStoreTest, OccurrencesLeaveOutDisallowedAndDismissedSpecies) {
    addRecording(1);
    species().saveSpecies(1, {heardWindow(0, 3, "A"), heardWindow(10, 20, "B"), heardWindow(30, 33, "B"), heardWindow(5, 8, "C")},
                           SpeciesAllowed{"A", "B"});
    store->soundTags().dismissSpeciesSpan(1, "A", {0, 3});
    // Cuts the middle out of the window 10 to 20, leaving 10 to 12 and 15 to 20. The count stays
    // at 2 beside three spans because it counts windows, not pieces. "A" was dismissed over its
    // whole length and vanishes, and "C" is not allowed.
    store->soundTags().dismissSpeciesSpan(1, "B", {12, 15});
    EXPECT_EQ(shownSpecies(occurrences(1)), (std::vector<ShownSpecies>{{"B", {{10, 12}, {15, 20}, {30, 33}}, 2, 10}}));
    EXPECT_TRUE(occurrences(404).empty());

    // Copied out because the returned vector is a temporary. `best` is still the full window 10 to
    // 20, not the part left after the dismissal.
    const SpeciesOccurrence b = occurrences(1).at(0);
    EXPECT_EQ(b.common, "B common");
    EXPECT_EQ(b.best, heardWindow(10, 20, "B"));
    EXPECT_FLOAT_EQ(b.confidence(), 0.9f);
}

TEST_F(SpeciesStoreTest, OccurrencesComeInAFixedOrder) {
    addRecording(1);
    // The common names are crossed so that sorting by them differs from sorting by scientific
    // name. "Parus major" leads with two windows despite the lowest confidence, then comes 0.95.
    // The three at 0.9 follow by common name, "Blackbird" before "Robin", and the two Robins by
    // scientific name.
    species().saveSpecies(1,
                           {heardWindow(0, 1, "Turdus merula", 0.9f, "Robin"), heardWindow(0, 1, "Turdus philomelos", 0.9f, "Blackbird"),
                            heardWindow(0, 1, "Erithacus rubecula", 0.9f, "Robin"), heardWindow(10, 11, "Parus major", 0.85f),
                            heardWindow(20, 21, "Parus major", 0.85f), heardWindow(30, 31, "Sitta europaea", 0.95f)},
                           std::nullopt);
    std::vector<std::string> order;
    for (const SpeciesOccurrence& one : occurrences(1)) order.push_back(one.scientific);
    EXPECT_EQ(order, (std::vector<std::string>{"Parus major", "Sitta europaea", "Turdus philomelos",
                                               "Erithacus rubecula", "Turdus merula"}));
}

}  // namespace
