/*
 * Stored segments of one model version are read back as a search index, both through
 * SegmentIndexCache and straight through SegmentIndex::load. Recordings are seeded with two
 * four-float segments apiece, under the root that the fixture's constructor adds first. The tests
 * then check the order of the index, its reuse by the cache and what one malformed blob does to
 * it.
 */
#include <gtest/gtest.h>

#include "ReadTestSupport.hpp"
#include "VelkCore/Features/Search/SegmentIndex.hpp"
#include "VelkCore/Storage/Store/Areas/Editing/LibrarySegments.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/Logging/Log.hpp"

using namespace velk;

namespace {

class SegmentIndexLoadTest : public testing::Test, protected test::ReadStoreFixture {
protected:
    SegmentIndexLoadTest() { addRoot(1, "/lib"); }

    void addRecording(std::int64_t id, const std::string& model) {
        addSample({.id = id, .rootID = 1});
        db().run("UPDATE samples SET model_version = ?, duration = 60, indexed_at = 10 WHERE id = ?", {model, id});
        db().transaction([&] {
            store->segments().writeSegments(id, {{0, 5, {1, 0, 0, 0}}, {5, 10, {0, 1, 0, 0}}});
        });
    }
};

TEST_F(SegmentIndexLoadTest, LoadsInRecordingOrderAndCachesOneVersion) {
    // Written as 4 then 2, so the ascending order expected below cannot come from the order of
    // insertion.
    addRecording(4, "m");
    addRecording(2, "m");
    addRecording(3, "n");
    SegmentIndexCache cache;
    const auto m = cache.index(*store, "m");
    EXPECT_EQ(m->sampleIDs(), (std::vector<std::int64_t>{2, 2, 4, 4}));
    EXPECT_EQ(m->dim(), 4);
    EXPECT_TRUE(m->hasGroups());
    EXPECT_EQ(cache.index(*store, "m"), m);
    const auto n = cache.index(*store, "n");
    EXPECT_EQ(n->sampleIDs(), (std::vector<std::int64_t>{3, 3}));
    EXPECT_NE(cache.index(*store, "m"), m);  // the first was forgotten and loaded again
}

TEST_F(SegmentIndexLoadTest, AnOddBlobGivesTheEmptyIndexAndOneLogLine) {
    addRecording(2, "m");
    addRecording(4, "m");
    // Seven bytes are no whole number of four-byte floats, so this one row empties the index of
    // both recordings.
    db().run("UPDATE sample_segments SET embedding = ? WHERE sample_id = 4 AND idx = 1",
             {std::vector<std::uint8_t>(7, 0)});
    const auto widthLines = [] {
        int n = 0;
        for (const auto& line : Log::recentLines(1000))
            if (line.category == "storage" && line.message.find("unequal widths") != std::string::npos) ++n;
        return n;
    };
    // Earlier tests may have logged the same line, so the difference is checked.
    const int before = widthLines();
    const auto index = SegmentIndex::load(*store, "m");
    EXPECT_TRUE(index->isEmpty());
    EXPECT_EQ(index->dim(), 0);
    EXPECT_EQ(widthLines(), before + 1);
}

}  // namespace
