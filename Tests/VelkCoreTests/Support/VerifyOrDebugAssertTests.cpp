// An invariant with a safe way out: release builds log it and take the way
// out; debug builds stop at once.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VelkCore/Support/DebugAssert.hpp"
#include "VelkCore/Support/Logging/Log.hpp"

using namespace velk;

namespace {

// Runs the fallback when `index` is out of range of `size`; true when it ran.
bool guarded(int index, int size) {
    VELK_VERIFY_OR_DEBUG_ASSERT(index < size) { return true; }
    return false;
}

#ifdef NDEBUG
TEST(VerifyOrDebugAssert, ABrokenInvariantLogsOnceAndTakesTheFallback) {
    Log::errors().debug("-- verify");
    EXPECT_FALSE(guarded(1, 2));
    EXPECT_TRUE(guarded(2, 2));
    std::vector<std::string> after;
    for (const auto& line : Log::recentLines(1000)) {
        if (line.message == "-- verify") after.clear();
        else if (line.category == "errors") after.push_back(line.message);
    }
    ASSERT_EQ(after.size(), 1u) << testing::PrintToString(after);
    EXPECT_EQ(after.front().rfind("invariant broken: index < size at ", 0), 0u) << after.front();
}
#else
TEST(VerifyOrDebugAssertDeathTest, ABrokenInvariantStopsADebugBuild) {
    EXPECT_FALSE(guarded(1, 2));
    EXPECT_DEATH(guarded(2, 2), "invariant broken: index < size");
}
#endif

}  // namespace
