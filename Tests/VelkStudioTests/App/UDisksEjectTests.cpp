// The eject's round trip through Qt's thread pool and back through its event
// queue, on a system bus that is not there (nothing reaches the machine's
// UDisks2). Under ThreadSanitizer a hand-off it cannot see is reported here.

#include <gtest/gtest.h>

#include <QtGlobal>

#include <optional>
#include <string>
#include <thread>

#include "OffscreenApp.hpp"
#include "VelkStudio/App/UDisksEject.hpp"

namespace velk {
namespace {

TEST(UDisksEject, WithoutASystemBusTheReasonIsAnsweredOnTheApplicationsThread) {
    test::offscreenApplication();
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/tessmere-test-system-bus");
    const auto gui = std::this_thread::get_id();
    bool answered = false;
    std::optional<std::string> failure;
    std::thread::id answeredOn;
    ejectThroughUDisks("/nonexistent/tessmere-test-card", [&](std::optional<std::string> reason) {
        answeredOn = std::this_thread::get_id();
        failure = std::move(reason);
        answered = true;
    });
    ASSERT_TRUE(test::runUntil([&] { return answered; }));
    EXPECT_EQ(answeredOn, gui);
    ASSERT_TRUE(failure.has_value()) << "a card that is not mounted was reported ejected";
    EXPECT_FALSE(failure->empty());
}

}  // namespace
}  // namespace velk
