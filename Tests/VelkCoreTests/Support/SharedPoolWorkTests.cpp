// The count of the shared pool's work a driver waits on: a job is at work
// from the moment it is handed over until it has returned, unless it is
// parked (held only until it is stopped).

#include <gtest/gtest.h>

#include <atomic>
#include <optional>

#include "TestSupport/ConditionWait.hpp"
#include "VelkCore/Support/Concurrency/BoundedConcurrency.hpp"
#include "VelkCore/Support/Concurrency/SharedPoolWork.hpp"

namespace velk {
namespace {

TEST(SharedPoolWork, CountsAJobUntilItReturnsButNotWhileParked) {
    using detail::sharedPoolJobsAtWork;
    ASSERT_TRUE(test::waitFor([] { return sharedPoolJobsAtWork() == 0; })) << "work left from before";
    enum class Step { running, parked, unparked, returned };
    std::atomic<int> asked{static_cast<int>(Step::running)};
    std::atomic<int> reached{-1};
    detail::runOnSharedPool([&] {
        reached = static_cast<int>(Step::running);
        while (asked.load() == static_cast<int>(Step::running)) {
        }
        {
            const detail::ParkedPoolJob parked;
            reached = static_cast<int>(Step::parked);
            while (asked.load() == static_cast<int>(Step::parked)) {
            }
        }
        reached = static_cast<int>(Step::unparked);
        while (asked.load() == static_cast<int>(Step::unparked)) {
        }
    });
    struct Case {
        Step step;
        std::size_t atWork;
    };
    for (const Case& c : {Case{Step::running, 1}, Case{Step::parked, 0}, Case{Step::unparked, 1}}) {
        SCOPED_TRACE(static_cast<int>(c.step));
        asked = static_cast<int>(c.step);
        ASSERT_TRUE(test::waitFor([&] { return reached.load() == static_cast<int>(c.step); }));
        EXPECT_EQ(sharedPoolJobsAtWork(), c.atWork);
    }
    asked = static_cast<int>(Step::returned);
    EXPECT_TRUE(test::waitFor([] { return sharedPoolJobsAtWork() == 0; })) << "a returned job still counts";
}

TEST(SharedPoolWork, AParkedMarkOffThePoolChangesNothing) {
    ASSERT_TRUE(test::waitFor([] { return detail::sharedPoolJobsAtWork() == 0; }));
    std::optional<detail::ParkedPoolJob> parked;
    parked.emplace();
    EXPECT_EQ(detail::sharedPoolJobsAtWork(), 0u);
    parked.reset();
    EXPECT_EQ(detail::sharedPoolJobsAtWork(), 0u);
}

}  // namespace
}  // namespace velk
