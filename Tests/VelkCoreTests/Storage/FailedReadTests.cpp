// Readers that answer a broken library with an empty result say so in the log.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ReadTestSupport.hpp"
#include "VelkCore/Storage/Store/Areas/Roots/LibraryRemoval.hpp"
#include "VelkCore/Storage/Store/Areas/Samples/LibrarySampleQuery.hpp"
#include "VelkCore/Storage/Store/Areas/Samples/LibrarySamples.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/Logging/Log.hpp"

using namespace velk;

namespace {

// Finds the log lines of a single read by writing a marker line first and collecting the storage
// lines that follow it.
class FailedReadTest : public testing::Test, protected test::ReadStoreFixture {
protected:
    // The storage lines logged while `read` ran.
    std::vector<std::string> linesDuring(const std::function<void()>& read) {
        const std::string marker = "-- " + std::string(testing::UnitTest::GetInstance()->current_test_info()->name());
        Log::storage().debug(marker);
        read();
        std::vector<std::string> out;
        bool after = false;
        // Marker and lines must both lie within the last 1000 log lines; if the marker has dropped
        // out, the result is empty.
        for (const auto& line : Log::recentLines(1000)) {
            if (line.message == marker) {
                after = true;
                // The marker holds only the test's name, so each call within one test writes the
                // same text. Starting over at every match leaves just the lines after the latest
                // marker.
                out.clear();
            } else if (after && line.category == "storage") {
                out.push_back(line.message);
            }
        }
        return out;
    }
};

TEST_F(FailedReadTest, AFailedReadLogsOneLineNamingWhatItRead) {
    addRoot(1, "/lib");
    addSample({.id = 1, .status = "pending"});
    // The table goes away under the store, as a damaged file would lose it.
    db().exec("ALTER TABLE samples RENAME TO samples_away");

    const struct {
        std::string what;
        // Returns true when the reader gave its empty answer: zero, an empty list or no value,
        // depending on the reader.
        std::function<bool()> readGaveNothing;
    } cases[] = {
        {"the pending count", [&] { return store->samples().pendingCount() == 0; }},
        {"the pending jobs", [&] { return store->samples().pendingJobs(10, 0).empty(); }},
        {"a sample", [&] { return !store->samples().sample(1).has_value(); }},
        {"a sample's file facts", [&] { return !store->samples().sampleFile(1).has_value(); }},
        {"the fingerprints", [&] { return store->sampleQuery().fingerprints().empty(); }},
        {"the removal summary", [&] { return !store->removal().removalSummary(1).has_value(); }},
        {"the failed count", [&] { return store->samples().failedCount() == 0; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        bool empty = false;
        // The reader has to run inside `linesDuring` for its log line to be caught, so its answer
        // comes out through the captured flag.
        const auto lines = linesDuring([&] { empty = c.readGaveNothing(); });
        EXPECT_TRUE(empty);
        ASSERT_EQ(lines.size(), 1u) << testing::PrintToString(lines);
        // `rfind` with position 0 can match only at the start, which makes this a prefix test. The
        // next check wants the table's name in the message, so the cause is logged along with what
        // was being read.
        EXPECT_EQ(lines.front().rfind("Could not read " + c.what + ": ", 0), 0u) << lines.front();
        EXPECT_NE(lines.front().find("samples"), std::string::npos) << lines.front();
    }

    // A read that works logs nothing.
    db().exec("ALTER TABLE samples_away RENAME TO samples");
    // The count of 1 proves that the read found its row again, so the silence belongs to a read
    // that worked.
    EXPECT_TRUE(linesDuring([&] { EXPECT_EQ(store->samples().pendingCount(), 1); }).empty());
}

}  // namespace
