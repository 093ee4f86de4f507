/*
 * Exercises the process's shared loggers from outside: lines go in through the category loggers
 * and are read back from the in-memory ring or from the log file. Ring and file belong to the
 * whole process, so lines left by one test can still be there in the next. The tests therefore ask
 * for the newest lines, or search for text of their own, instead of expecting an empty log.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <latch>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport/TempDir.hpp"
#include "VelkCore/Support/Logging/Log.hpp"

using namespace velk;

namespace {
const Logger* const allLoggers[] = {&Log::indexing(), &Log::storage(), &Log::errors(),       &Log::models(),
                                    &Log::squid(),    &Log::vst3(),    &Log::updates(),      &Log::crashReports(),
                                    &Log::playback(), &Log::contributions()};
}  // namespace

TEST(Log, TwoThreadsGetTheSameLogger) {
    std::latch start(2);
    const Logger* seen[2] = {nullptr, nullptr};
    // The comma makes each thread wait at the latch before it calls the accessor, so the two calls
    // fall as close together as possible.
    std::thread a([&] { start.arrive_and_wait(), seen[0] = &Log::storage(); });
    std::thread b([&] { start.arrive_and_wait(), seen[1] = &Log::storage(); });
    a.join();
    b.join();
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_EQ(seen[0], &Log::storage());
}

TEST(Log, TheRingKeepsLinesOfAllTenCategories) {
    std::set<std::string> categories;
    for (const Logger* logger : allLoggers) categories.insert(std::string(logger->category()));
    EXPECT_EQ(categories, (std::set<std::string>{"indexing", "storage", "errors", "models", "squid", "vst3",
                                                 "updates", "crash-reports", "playback", "contributions"}));

    for (const Logger* logger : allLoggers) logger->info("ring check " + std::string(logger->category()));
    const auto lines = Log::recentLines(200);
    std::set<std::string> found;
    for (const LogEntry& line : lines) {
        EXPECT_EQ(line.subsystem, Log::subsystem);
        // The message has to match the category of the line itself, so a line filed under another
        // logger's category does not count.
        if (line.message == "ring check " + line.category) found.insert(line.category);
    }
    EXPECT_EQ(found, categories);

    Log::playback().debug("d");
    Log::playback().notice("n");
    Log::playback().error("e");
    Log::playback().fault("f");
    const auto last = Log::recentLines(4);
    ASSERT_EQ(last.size(), 4u);
    const char* levels[] = {"debug", "notice", "error", "fault"};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(last[i].level, levels[i]);
        EXPECT_EQ(last[i].category, "playback");
        EXPECT_GT(last[i].date, 1.6e9);
    }
    EXPECT_TRUE(Log::recentLines(0).empty());
}

TEST(Log, TheRingKeepsTheLatestThousandLinesFromManyThreads) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            // Four threads of 300 lines make 1200, and the last line below 1201, so a ring of 1000
            // must have dropped the oldest 201.
            for (int i = 0; i < 300; ++i) Log::indexing().debug("thread " + std::to_string(t) + " line " + std::to_string(i));
        });
    }
    for (auto& thread : threads) thread.join();
    Log::indexing().info("the last line");
    const auto lines = Log::recentLines(5000);
    ASSERT_EQ(lines.size(), 1000u);
    EXPECT_EQ(lines.back().message, "the last line");
}

TEST(Log, TheFileIsPrivateToTheUser) {
    // With a permissive umask, only the logger itself can keep the file private.
    const mode_t oldMask = umask(0);
    Log::storage().notice("file check");
    // The umask belongs to the whole process, so it is restored before the first assertion that
    // can leave the test.
    umask(oldMask);
    const auto path = Log::filePath();
    ASSERT_TRUE(path.has_value());
    EXPECT_EQ(path->filename(), "tessmere.log");
    struct stat st {};
    ASSERT_EQ(stat(path->c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const std::string text = test::readFile(*path);
    std::string expected = "[";  // appended: g++ 12 at -O3 warns wrongly about "+" chains (array-bounds)
    expected.append(Log::subsystem).append("/storage] [notice] file check");
    EXPECT_NE(text.find(expected), std::string::npos) << text;
}
