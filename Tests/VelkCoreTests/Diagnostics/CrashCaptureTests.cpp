/*
 * Runs crash and hang capture in real processes and threads. For a crash, a forked child installs
 * the handler and dies of a signal, and the parent reads the payload file named after the child's
 * id and turns it into report text with CrashReport. Other tests cover which payloads `collect`
 * hands over and how a file name maps to a process id. HangWatchdog is tested with queues that do
 * not answer by themselves, so a hang, or the watchdog's own end, comes about on purpose.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <csignal>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport/ConditionWait.hpp"
#include "TestSupport/EndedProcess.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkCore/Features/App/Diagnostics/CrashCapture.hpp"
#include "VelkCore/Features/App/Diagnostics/CrashReport.hpp"
#include "VelkCore/Support/Concurrency/MainQueue.hpp"
#include "VelkCore/Support/Files/FileBytes.hpp"

namespace velk {
namespace {

using test::endedProcessID;
using test::TempDir;
using test::writeFile;

const SystemDescription system{"1.0", "Linux", "Box"};

std::string whatHappened(const std::string& payload) {
    const auto report = CrashReport::make(payload, system, {});
    if (!report) return "no report";
    // Cuts out the single line that starts with the label. Without the label `substr` throws,
    // which fails the test.
    const auto start = report->text.find("What happened: ");
    return report->text.substr(start, report->text.find('\n', start) - start);
}

// A child that installs the handler and dies of `signal`; its id.
pid_t crashChild(const std::filesystem::path& incoming, int signal) {
    const pid_t child = fork();
    if (child == 0) {
        // The child leaves with `_exit`, so it does not run the exit handlers or flush the output
        // buffers it inherited from the test program. Codes 2 and 3 count as normal exits, which
        // the parent's WIFSIGNALED check rejects.
        if (!CrashCapture::install(incoming)) _exit(2);
        if (signal == SIGSEGV) {
            // Volatile keeps the compiler from dropping the write, so the signal comes from a real
            // memory fault and not from `raise`.
            volatile int* nowhere = nullptr;
            *nowhere = 1;
        }
        raise(signal);
        _exit(3);
    }
    int status = 0;
    // Waiting for the child's end ensures that its payload file is complete before a test reads
    // it.
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), signal);
    return child;
}

TEST(CrashCaptureTest, ACrashLeavesAReportAndTheSignalStillEndsTheProcess) {
    TempDir data{"crash"};
    const auto incoming = CrashCapture::incomingFolder(data.path());
    EXPECT_EQ(incoming, data / "CrashReports" / "Incoming");
    for (const int signal : {SIGSEGV, SIGABRT}) {
        const pid_t child = crashChild(incoming, signal);
        const auto payload = FileBytes::read(incoming / ("incoming-" + std::to_string(child) + ".json"));
        ASSERT_TRUE(payload);
        const std::string code = std::to_string(signal);
        EXPECT_EQ(whatHappened(*payload),
                  "What happened: Namespace SIGNAL, Code " + code + " (signal " + code + ")");
        // Frames name the test program itself.
        EXPECT_NE(payload->find("\"binaryName\": \"VelkCoreTests_Diagnostics\""), std::string::npos);
        EXPECT_NE(payload->find("\"threadAttributed\": true"), std::string::npos);
    }
}

TEST(CrashCaptureTest, CollectsOnlyTheFilesOfEndedProcesses) {
    TempDir data{"collect"};
    // The test does not create this folder; it comes into being on the child's side, before the
    // files below are written to it.
    const auto incoming = data / "Incoming";
    // The crashed child's file, named after an id no process can have, so
    // the check holds even when the child's id is already reused.
    const pid_t child = crashChild(incoming, SIGSEGV);
    const auto ended = endedProcessID;
    std::filesystem::rename(incoming / ("incoming-" + std::to_string(child) + ".json"),
                            incoming / ("incoming-" + std::to_string(ended) + ".json"));
    // This process and process 1 are both running, so their files must stay, and other.json does
    // not have the form of a payload name. That leaves one file to collect.
    writeFile(incoming / ("incoming-" + std::to_string(getpid()) + ".json"), "mine");
    writeFile(incoming / "incoming-1.json", "init still runs");
    writeFile(incoming / "other.json", "not ours");
    std::vector<std::string> delivered;
    EXPECT_EQ(CrashCapture::collect(incoming, [&](const std::string& p) { delivered.push_back(p); }), 1u);
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_NE(delivered[0].find("crashDiagnostics"), std::string::npos);
    // A payload is deleted once delivered, so the second `collect` below finds nothing, while the
    // files of running processes remain.
    EXPECT_FALSE(std::filesystem::exists(incoming / ("incoming-" + std::to_string(ended) + ".json")));
    EXPECT_TRUE(std::filesystem::exists(incoming / "incoming-1.json"));
    EXPECT_TRUE(CrashCapture::collect(incoming, [](const std::string&) {}) == 0);
}

TEST(CrashCaptureTest, FileNamesNameTheirProcess) {
    // A hang file carries a counter after the id and still maps to its process. An unfinished
    // ".part" file, a negative number or trailing letters give no id at all.
    const std::pair<const char*, std::optional<long>> cases[] = {
        {"incoming-42.json", 42},           {"incoming-42-hang-3.json", 42}, {"incoming-42.json.part", std::nullopt},
        {"incoming-x.json", std::nullopt}, {"incoming--4.json", std::nullopt}, {"0123.json", std::nullopt},
        {"incoming-42junk.json", std::nullopt},
    };
    for (const auto& [name, pid] : cases) EXPECT_EQ(CrashCapture::processOf(name), pid) << name;
}

TEST(CrashCaptureTest, AMainQueueThatDoesNotAnswerIsAHang) {
    TempDir data{"hang"};
    ManualMainQueue queue;  // nothing runs unless the test runs it
    {
        // The hang is due after 30 ms. The loop allows up to ten seconds, so a slow machine does
        // not fail the test.
        HangWatchdog watchdog(queue, data.path(), std::chrono::milliseconds(30));
        const auto give = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (watchdog.hangs() == 0 && std::chrono::steady_clock::now() < give)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // One post that stays unanswered counts as one hang, however long it lasts.
        EXPECT_EQ(watchdog.hangs(), 1);
        queue.runPending();  // the queue answers: the hang ends
    }
    // The watchdog was destroyed at the end of the block, and its watching with it, so the folder
    // no longer changes while it is listed.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(data.path()))
        names.push_back(entry.path().filename().string());
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(CrashCapture::processOf(names[0]), getpid());
    const auto payload = FileBytes::read(data / names[0]);
    ASSERT_TRUE(payload);
    // Only the leading "0." is compared, because the measured length varies from run to run but
    // stays below a second.
    EXPECT_TRUE(whatHappened(*payload).starts_with("What happened: stopped responding for 0.")) << *payload;
    EXPECT_TRUE(whatHappened(CrashCapture::hangPayload(2.5, 0, 2.5)) ==
                "What happened: stopped responding for 2.5 seconds");
}

// Held at its thread's exit (the kernel's freeing of its stack waits for the
// memory map, which a large unmapping holds for seconds): a thread-local
// value whose end waits for the test, made by the first post on the
// watchdog's own thread.
struct HeldThreadExit {
    std::shared_future<void> released;
    ~HeldThreadExit() { released.wait(); }
};

class ExitHoldingQueue final : public MainQueue {
public:
    explicit ExitHoldingQueue(std::shared_future<void> released) : released_(std::move(released)) {}
    void post(Work) override {
        // Built on the first pass of the calling thread and destroyed when that thread exits. It
        // takes its own copy of the shared future, so it does not depend on the queue still
        // existing by then.
        thread_local HeldThreadExit held{released_};
        (void)held;
        // Set after `held` exists, so once the test sees it, the thread's exit is certain to be
        // held. The work itself is dropped, which means the queue never answers.
        posted_ = true;
    }
    void postAfter(Duration, Work) override {}
    bool isCurrent() const override { return false; }
    bool posted() const { return posted_; }

private:
    std::shared_future<void> released_;
    // Written on the watchdog's thread and read by the test's, hence atomic.
    std::atomic<bool> posted_{false};
};

// The window's end does not wait for the watchdog's thread to exit, only for
// its watching to end.
TEST(HangWatchdog, ItsEndDoesNotWaitForItsThreadsExit) {
    TempDir data{"hang"};
    std::promise<void> release;
    ExitHoldingQueue queue(release.get_future().share());
    auto watchdog = std::make_unique<HangWatchdog>(queue, data.path(), std::chrono::seconds(30));
    ASSERT_TRUE(test::waitFor([&] { return queue.posted(); }));
    // The watchdog ends on another thread, so that an end that blocks can be noticed by polling
    // instead of blocking the test.
    auto ending = std::async(std::launch::async, [&] { watchdog.reset(); });
    const bool ended =
            test::waitFor([&] { return ending.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
    // Has to come before `get`: if the end did wait for the held thread, `get` would never return
    // and the test would hang instead of failing. `ended` is already decided at this point.
    release.set_value();
    ending.get();
    EXPECT_TRUE(ended) << "the watchdog's end waited for its thread's exit";
}

}  // namespace
}  // namespace velk
