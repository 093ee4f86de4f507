/*
 * Cancelling a token must write once to a registered eventfd and leave a removed one alone.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include "VelkCore/Support/Concurrency/CancelToken.hpp"

namespace velk {
namespace {

TEST(CancelTokenWakerTest, CancellingWritesEachAddedDescriptorOnce) {
    // Non-blocking, so a missing write makes the read below fail instead of hanging the test.
    const int kept = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK), removed = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    ASSERT_GE(kept, 0);
    ASSERT_GE(removed, 0);
    CancelToken token;
    token.addWaker(kept);
    token.addWaker(removed);
    token.removeWaker(removed);
    token.cancel();
    std::uint64_t count = 0;
    EXPECT_EQ(::read(kept, &count, sizeof count), static_cast<ssize_t>(sizeof count));
    // An eventfd read returns the sum of its writes, so two wake-ups would show as 2.
    EXPECT_EQ(count, 1u);
    pollfd untouched{removed, POLLIN, 0};
    EXPECT_EQ(::poll(&untouched, 1, 0), 0);
    ::close(kept);
    ::close(removed);
}

}  // namespace
}  // namespace velk
