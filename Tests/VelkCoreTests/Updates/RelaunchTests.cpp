/*
 * Exercises the wait for an old process and the reading of the argument that names it. A scripted
 * watch carries its own clock, so a wait of two minutes finishes at once and the number of checks
 * can be counted. A forked child then puts the live watch through the same `waitForExit`, which
 * keeps asking `ended` until it says yes or the time is up.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <optional>
#include <string>
#include <vector>

#include "VelkCore/Features/Updates/Relaunch.hpp"

namespace velk {
namespace {

using namespace std::chrono_literals;

// A process that ends after `lifetime` on a clock that moves only as the wait waits.
class ScriptedWatch final : public Relaunch::ExitWatch {
public:
    explicit ScriptedWatch(std::optional<std::chrono::milliseconds> lifetime) : lifetime_(lifetime) {}
    bool ended(std::chrono::milliseconds upTo) override {
        ++waits;
        // The end falls inside this step when clock plus step reaches the lifetime. For 119.5 s,
        // the step from 119 s to 120 s does so, and the clock stops at 119.5 s instead of moving
        // the full second.
        if (lifetime_ && clock_ + upTo >= *lifetime_) {
            // `max` keeps the clock from running backwards when the watch is asked again after the
            // end.
            clock_ = std::max(clock_, *lifetime_);
            return true;
        }
        clock_ += upTo;
        return false;
    }
    std::chrono::steady_clock::time_point now() override { return std::chrono::steady_clock::time_point(clock_); }
    std::chrono::milliseconds waited() const { return clock_; }
    int waits = 0;

private:
    std::optional<std::chrono::milliseconds> lifetime_;
    std::chrono::milliseconds clock_{0};
};

TEST(RelaunchTest, WaitsUpTo120SecondsForTheOldProcess) {
    ScriptedWatch endsLate(119'500ms);
    EXPECT_TRUE(Relaunch::waitForExit(endsLate));
    EXPECT_EQ(endsLate.waited(), 119'500ms);

    ScriptedWatch neverEnds(std::nullopt);
    EXPECT_FALSE(Relaunch::waitForExit(neverEnds));
    EXPECT_EQ(neverEnds.waited(), 120s);
    EXPECT_EQ(neverEnds.waits, 120);  // a check a second

    // A lifetime of zero is met by the first check, whatever its step, so one wait is enough.
    ScriptedWatch endsAtOnce(0ms);
    EXPECT_TRUE(Relaunch::waitForExit(endsAtOnce));
    EXPECT_EQ(endsAtOnce.waits, 1);
}

TEST(RelaunchTest, ReadsTheProcessToWaitFor) {
    using Args = std::vector<std::string>;
    const std::pair<Args, std::optional<pid_t>> cases[] = {
        {{"--relaunch-after", "1234"}, 1234},
        {{"--add-folder", "x", "--relaunch-after", "7"}, 7},
        {{"--relaunch-after"}, std::nullopt},
        {{"--relaunch-after", "0"}, std::nullopt},
        {{"--relaunch-after", "-3"}, std::nullopt},
        {{"--relaunch-after", "12x"}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const auto& [arguments, pid] : cases) EXPECT_EQ(Relaunch::waitArgument(arguments), pid);
    // The flag goes together with its value; a "7" left behind would read as an argument of its
    // own.
    EXPECT_EQ(Relaunch::withoutWaitArgument({"--add-folder", "x", "--relaunch-after", "7"}), (Args{"--add-folder", "x"}));
}

TEST(RelaunchTest, TheLiveWatchSeesAProcessEndOnlyWhenItHasEnded) {
    const pid_t child = fork();
    if (child == 0) {
        pause();
        // `_exit` keeps the child from running the exit handlers it shares with the test program.
        _exit(0);
    }
    const auto watch = Relaunch::ExitWatch::live(child);
    EXPECT_FALSE(watch->ended(50ms));  // nothing opens while it lives
    kill(child, SIGKILL);
    // A killed child keeps its pid as a zombie until it is reaped, so this must come before the
    // checks that it is gone.
    waitpid(child, nullptr, 0);
    EXPECT_TRUE(Relaunch::waitForExit(*watch, 5s));
    // No process of this name at all.
    EXPECT_TRUE(Relaunch::ExitWatch::live(child)->ended(0ms));
}

TEST(RelaunchTest, OnlyTheApplicationIsStartedAgain) {
    // The test program is not `tessmere`: tests and tools take the frozen road.
    EXPECT_FALSE(Relaunch::runningProgram());
}

}  // namespace
}  // namespace velk
