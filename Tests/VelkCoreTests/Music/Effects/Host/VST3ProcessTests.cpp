#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include "../HostJobFixture.hpp"
#include "TestSupport/LoggedLines.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkCore/Features/Music/Effects/VST3Error.hpp"
#include "VelkCore/Features/Music/Effects/Host/VST3Process.hpp"
#include "VelkCore/Support/Concurrency/CancelToken.hpp"
#include "VelkCore/Support/Files/PosixError.hpp"

namespace velk {
namespace {

using namespace velk::test;
using HostClock = std::chrono::steady_clock;

const std::string unresponsiveSentence =
        "The plug-in stopped responding and was closed. Original samples are unchanged.";
const std::string unexpectedSentence =
        "The plug-in stopped unexpectedly. You can remove it or try another effect. Original samples are unchanged.";
const std::string missingHostSentence = "The plug-in helper is missing. Reinstall Tessmere to use VST3 effects.";

double hostSecondsSince(HostClock::time_point start) {
    return std::chrono::duration<double>(HostClock::now() - start).count();
}

// How one job through the stand-in host ended, the time it took and what the
// supervisor logged.
struct HostEnding {
    std::string sentence;
    double seconds = 0;
    std::vector<std::string> vst3Lines;
};

HostEnding hostEndingOf(const char* mode, const VST3HostRequest& request, double timeout) {
    const ScopedEnv chosen("VELK_TEST_HOST_MODE", mode);
    HostEnding ending;
    const auto start = HostClock::now();
    for (const LogEntry& line : linesLoggedDuring([&] {
             ending.sentence = failureOf<VST3Error>([&] { VST3HostRequest::send(request, timeout, testHost()); });
         })) {
        if (line.category == "vst3") ending.vst3Lines.push_back(line.level + ": " + line.message);
    }
    ending.seconds = hostSecondsSince(start);
    return ending;
}

// The job's own request and reply paths, for runs without send.
struct HostRunFolder {
    TempDir folder;
    std::vector<std::string> arguments{(folder / "request.json").string(), (folder / "reply.json").string()};
    HostRunFolder() { writeFile(folder / "request.json", inspectRequest().encoded()); }
};

TEST(HostSupervisorTest, AHostThatHangsIsClosedAtItsLimit) {
    const HostEnding ending = hostEndingOf("hang", inspectRequest(), 1);
    EXPECT_EQ(ending.sentence, unresponsiveSentence);
    EXPECT_EQ(ending.vst3Lines,
              std::vector<std::string>{"error: The plug-in helper stopped responding after 1 s and was closed"});
    EXPECT_GE(ending.seconds, 1.0);
}

// A render job through the stand-in host in `mode`, judged against a 2 s
// limit once it beats (20 beats' time: a write held up by a busy disk is
// not silence). Its start has a limit of its own, wide enough that a start
// slowed by a loaded machine (every test process of a CI run at once) is not
// taken for silence either.
HostEnding heartbeatEndingOf(const char* mode) {
    const ScopedEnv chosen("VELK_TEST_HOST_MODE", mode);
    const HostRunFolder job;
    VST3HostRequest request = renderRequest();
    request.heartbeat = job.folder / "heartbeat";
    writeFile(job.folder / "request.json", request.encoded());
    HostEnding ending;
    const auto start = HostClock::now();
    ending.sentence = failureOf<VST3Error>(
            [&] { VST3Process::run(testHost(), job.arguments, 2, request.heartbeat, 10.0, nullptr); });
    ending.seconds = hostSecondsSince(start);
    return ending;
}

TEST(HostSupervisorTest, HeartbeatsKeepAJobAlive) {
    // Beats every 100 ms for 4 s, then a reply: alive throughout a 2 s limit.
    const HostEnding beating = heartbeatEndingOf("beat:4:reply");
    EXPECT_EQ(beating.sentence, "");
    EXPECT_GE(beating.seconds, 4.0);
    // Times that go back are signs of life too.
    EXPECT_EQ(heartbeatEndingOf("beat-back:4:reply").sentence, "");
    // A time that never changes counts once, then the limit runs out.
    EXPECT_EQ(heartbeatEndingOf("beat-same:4:reply").sentence, unresponsiveSentence);
}

TEST(HostSupervisorTest, SilenceAfterTheLastHeartbeatRunsOutTheLimit) {
    const ScopedEnv chosen("VELK_TEST_HOST_MODE", "beat:1:hang");
    const HostRunFolder job;
    VST3HostRequest request = renderRequest();
    request.heartbeat = job.folder / "heartbeat";
    writeFile(job.folder / "request.json", request.encoded());
    EXPECT_EQ(failureOf<VST3Error>([&] {
                  VST3Process::run(testHost(), job.arguments, 1, request.heartbeat, std::nullopt, nullptr);
              }),
              unresponsiveSentence);
    // Judged from the last write, on the file system's own clock.
    const auto lastWrite = std::filesystem::last_write_time(*request.heartbeat);
    const double silence =
            std::chrono::duration<double>(std::filesystem::file_time_type::clock::now() - lastWrite).count();
    EXPECT_GE(silence, 0.95);
    EXPECT_LT(silence, 5.0);
}

TEST(HostSupervisorTest, AHostWithoutAFirstHeartbeatMeetsTheStartupLimit) {
    const ScopedEnv chosen("VELK_TEST_HOST_MODE", "hang");
    const HostRunFolder job;
    const auto start = HostClock::now();
    EXPECT_EQ(failureOf<VST3Error>(
                      [&] { VST3Process::run(testHost(), job.arguments, 10, job.folder / "heartbeat", 1.0, nullptr); }),
              unresponsiveSentence);
    EXPECT_LT(hostSecondsSince(start), 10.0);
}

TEST(HostSupervisorTest, EndingsOtherThanStatusZeroAreUnexpected) {
    struct Case {
        const char* mode;
        std::string line;
    };
    const Case cases[] = {
            {"exit2", "error: The plug-in helper ended with status 2 (exit)"},
            {"exit3", "error: The plug-in helper ended with status 3 (exit)"},
            {"crash", "error: The plug-in helper ended with status 6 (signal)"},
    };
    for (const Case& c : cases) {
        const HostEnding ending = hostEndingOf(c.mode, inspectRequest(), 20);
        EXPECT_EQ(ending.sentence, unexpectedSentence) << c.mode;
        EXPECT_EQ(ending.vst3Lines, std::vector<std::string>{c.line});
    }
    // The host itself refuses any other number of arguments.
    EXPECT_EQ(failureOf<VST3Error>(
                      [] { VST3Process::run(testHost(), {"one"}, 20, std::nullopt, std::nullopt, nullptr); }),
              unexpectedSentence);
}

TEST(HostSupervisorTest, CancellingBeforeTheStartStartsNothing) {
    const auto token = CancelToken::make();
    token->cancel();
    // A start would fail on the missing program before anything else.
    EXPECT_THROW(VST3Process::run("/nonexistent/VelkVSTHost", {"a", "b"}, 20, std::nullopt, std::nullopt, token.get()),
                 CancellationError);
    EXPECT_THROW(VST3Process::run("/nonexistent/VelkVSTHost", {"a", "b"}, 20, std::nullopt, std::nullopt, nullptr),
                 PosixError);
}

TEST(HostSupervisorTest, CancellingARunningJobKillsTheHost) {
    const ScopedEnv chosen("VELK_TEST_HOST_MODE", "hang");
    const HostRunFolder job;
    const auto token = CancelToken::make();
    std::thread canceller([&] {
        if (waitFor([&] { return std::filesystem::exists(job.folder / "started"); })) token->cancel();
    });
    const auto start = HostClock::now();
    EXPECT_THROW(VST3Process::run(testHost(), job.arguments, 60, std::nullopt, std::nullopt, token.get()),
                 CancellationError);
    canceller.join();
    EXPECT_LT(hostSecondsSince(start), 60.0);
    // Reaped before run returned: no process holds the id any more.
    const pid_t host = std::stoi(readFile(job.folder / "started"));
    EXPECT_EQ(::kill(host, 0), -1);
    EXPECT_EQ(errno, ESRCH);
}

TEST(HostSupervisorTest, NothingTheHostStartedOutlivesTheJob) {
    // The grandchild inherits the host's standard error: the pipe behind it
    // closes only when the last of them has gone.
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    const int savedError = ::dup(STDERR_FILENO);
    ::dup2(ends[1], STDERR_FILENO);
    ::close(ends[1]);
    {
        const ScopedEnv chosen("VELK_TEST_HOST_MODE", "grandchild");
        EXPECT_NO_THROW(VST3HostRequest::send(inspectRequest(), 20, testHost()));
    }
    ::dup2(savedError, STDERR_FILENO);
    ::close(savedError);
    pollfd closed{ends[0], POLLIN, 0};
    char byte = 0;
    const bool ended = ::poll(&closed, 1, 20'000) == 1 && ::read(ends[0], &byte, 1) == 0;
    ::close(ends[0]);
    EXPECT_TRUE(ended);
}

TEST(HostSupervisorTest, TheHostGetsNoDescriptorAboveTwo) {
    // One inheritable descriptor of our own, as the library database would be.
    const int inheritable = ::open("/dev/null", O_RDONLY);
    ASSERT_GT(inheritable, 2);
    const ScopedEnv chosen("VELK_TEST_HOST_MODE", "descriptors");
    const std::string listed = failureOf<VST3Error>([] { VST3HostRequest::send(inspectRequest(), 20, testHost()); });
    ::close(inheritable);
    EXPECT_EQ(listed, "0 1 2");
}

TEST(HostSupervisorTest, TheHostKeepsTheEnvironmentWithOpenBlasOnOneThread) {
    const ScopedEnv blas("OPENBLAS_NUM_THREADS", "8");
    const ScopedEnv kept("VELK_TEST_KEPT", "yes");
    const std::vector<std::string> environment = VST3Process::hostEnvironment();
    EXPECT_EQ(std::count(environment.begin(), environment.end(), "OPENBLAS_NUM_THREADS=1"), 1);
    EXPECT_EQ(std::count_if(environment.begin(), environment.end(),
                            [](const std::string& entry) { return entry.starts_with("OPENBLAS_NUM_THREADS="); }),
              1);
    EXPECT_EQ(std::count(environment.begin(), environment.end(), "VELK_TEST_KEPT=yes"), 1);
}

TEST(HostLocationTest, TheFirstExecutableWithinReachIsTaken) {
    const TempDir tree;
    const auto start = tree / "a/b/c/d/e";
    std::filesystem::create_directories(start);
    const auto place = [](const std::filesystem::path& folder, std::filesystem::perms rights) {
        writeFile(folder / "VelkVSTHost", "#!/bin/sh\n");
        std::filesystem::permissions(folder / "VelkVSTHost", rights);
    };
    const auto executable = std::filesystem::perms::owner_all;
    place(tree / "a/b", executable);
    place(start, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(VST3Process::helperURL({tree / "nowhere", start}), tree / "a/b/VelkVSTHost");
    place(start, executable);
    EXPECT_EQ(VST3Process::helperURL({start, tree / "a"}), start / "VelkVSTHost");
    // The fifth parent is out of reach.
    std::filesystem::remove(start / "VelkVSTHost");
    std::filesystem::remove(tree / "a/b/VelkVSTHost");
    place(tree.path(), executable);
    std::vector<std::string> lines;
    for (const LogEntry& line : linesLoggedDuring([&] {
             EXPECT_EQ(failureOf<VST3Error>([&] { VST3Process::helperURL({start}); }), missingHostSentence);
         })) {
        if (line.category == "vst3") lines.push_back(line.level + ": " + line.message);
    }
    EXPECT_EQ(lines, std::vector<std::string>{"fault: The plug-in helper is missing from the app"});
}

TEST(HostLocationTest, TheCurrentFolderIsNeverTakenAndASetLocationIs) {
    const TempDir here;
    writeFile(here / "VelkVSTHost", "#!/bin/sh\n");
    std::filesystem::permissions(here / "VelkVSTHost", std::filesystem::perms::owner_all);
    const auto before = std::filesystem::current_path();
    std::filesystem::current_path(here.path());
    std::string found;
    try {
        found = VST3Process::helperURL().string();
    } catch (const VST3Error&) {
        found = "none";
    }
    std::filesystem::current_path(before);
    EXPECT_NE(found, (here / "VelkVSTHost").string());
    EXPECT_NE(found, "VelkVSTHost");

    VST3Process::useHostExecutable(testHost());
    EXPECT_EQ(VST3Process::helperURL(), testHost());
    VST3Process::useHostExecutable(std::nullopt);
}

}  // namespace
}  // namespace velk
