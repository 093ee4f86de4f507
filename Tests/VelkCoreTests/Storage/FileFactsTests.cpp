/*
 * Checks what the store reports about sample files: the facts of a single file, the counts over
 * the library, and the candidates for duplicate detection. Every test starts with one ordinary and
 * one transient root, adds rows that each differ in one respect, and expects only the right ones
 * to be returned or counted.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ReadTestSupport.hpp"
#include "VelkCore/Storage/Store/Areas/Samples/LibrarySamples.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Storage/Store/SampleFacts.hpp"

using namespace velk;

namespace {

class FileFactsTest : public testing::Test, protected test::ReadStoreFixture {
protected:
    void SetUp() override {
        addRoot(1, "/lib");
        addRoot(2, "/drive", true);
    }
};

}  // namespace

TEST_F(FileFactsTest, SampleFileOfOkAndPendingRowsOnly) {
    addSample({.id = 1, .relPath = "Kicks/a.wav", .status = "pending", .size = 321, .mtime = 7.25});
    addSample({.id = 2, .status = "missing"});
    addSample({.id = 3, .status = "failed"});
    // The path is the root's path joined with the row's relative path.
    EXPECT_EQ(store->samples().sampleFile(1), SampleFile(1, "/lib/Kicks/a.wav", "wav", 321, 7.25));
    EXPECT_FALSE(store->samples().sampleFile(2));
    EXPECT_FALSE(store->samples().sampleFile(3));
    EXPECT_FALSE(store->samples().sampleFile(4));
    auto record = store->samples().sample(1);
    ASSERT_TRUE(record);
    // Facts taken from the full record must equal those read directly, so both routes to a
    // `SampleFile` have to change together.
    EXPECT_EQ(SampleFile(*record), *store->samples().sampleFile(1));
}

TEST_F(FileFactsTest, CountsByRootKindAndMeasurement) {
    const struct {
        std::int64_t id;
        std::int64_t root;
        const char* status;
        std::optional<double> duration;
        std::optional<double> loudness;
    } rows[] = {
        {1, 1, "pending", {}, {}},  // unmeasured
        {2, 1, "ok", 0, -10},       // unmeasured: no duration
        {3, 1, "ok", 2, {}},        // unmeasured: no loudness
        {4, 1, "ok", 2, -10},       // measured
        {5, 1, "missing", {}, {}},  // counted, never unmeasured
        {6, 1, "failed", {}, {}},   // never counted
        {7, 2, "ok", {}, {}},
        {8, 2, "failed", {}, {}},
    };
    for (const auto& row : rows) {
        addSample({.id = row.id, .rootID = row.root, .status = row.status});
        // An empty optional leaves its column NULL. Row 2 shows that a duration of 0 counts as
        // unmeasured just as NULL does, even with a loudness present.
        db().withPrepared("UPDATE samples SET duration = ?, loudness = ? WHERE id = ?", [&](PreparedStatement& update) {
            update.bindDouble(1, row.duration);
            update.bindDouble(2, row.loudness);
            update.bindInt(3, row.id);
            update.stepAndReset();
        });
    }
    // Rows 1 to 5 count, the missing one included; 6 and 8 failed, and 7 lies under the transient
    // root, which has its own count. Rows 1, 2 and 3 are the unmeasured ones.
    EXPECT_EQ(store->samples().sampleCount(), 5);
    EXPECT_EQ(store->samples().transientSampleCount(), 1);
    EXPECT_EQ(store->samples().unmeasuredSampleCount(), 3);
    auto reader = store->readDB();
    EXPECT_EQ(store->samples().sampleCount(reader.get()), 5);
    // Without the table the count comes back as 0 and no exception reaches the caller.
    db().exec("DROP TABLE samples");
    EXPECT_EQ(store->samples().sampleCount(), 0);
}

TEST_F(FileFactsTest, DuplicateCandidatesAreIndexedVisibleFingerprintedSamplesOfAddedFolders) {
    addSample({.id = 1, .relPath = "ÄäÖöÜüßéèê.wav", .size = 55});
    addSample({.id = 2});
    addSample({.id = 3, .status = "pending"});
    addSample({.id = 4});
    addSample({.id = 5, .rootID = 2});
    // Each of the rows 2 to 5 fails one condition: 2 has no fingerprint, 3 is pending, 4 becomes
    // hidden and 5 belongs to the transient root.
    db().run("UPDATE samples SET fingerprint = 'fp' WHERE id != 2");
    db().run("UPDATE samples SET hidden = 1 WHERE id = 4");
    db().run("UPDATE samples SET favorite = 1, sample_rate = 44100 WHERE id = 1");
    // The two events of sample 1 become its use count of 2; the event of sample 5 must not be
    // added to it.
    db().run("INSERT INTO usage_events(sample_id, ts) VALUES(1, 1), (1, 2), (5, 3)");
    auto candidates = store->samples().duplicateCandidates();
    ASSERT_EQ(candidates.size(), 1u);
    // The path length counts characters, not bytes: ten letters and ".wav" make 14, while the same
    // name takes 24 bytes in UTF-8.
    EXPECT_EQ(candidates[0], (DuplicateCandidate{.id = 1, .rootID = 1, .fingerprint = "fp", .useCount = 2,
                                                 .favorite = true, .sampleRate = 44100, .size = 55, .pathLength = 14}));
    db().run("UPDATE samples SET fingerprint = NULL");
    EXPECT_TRUE(store->samples().duplicateCandidates().empty());
}
