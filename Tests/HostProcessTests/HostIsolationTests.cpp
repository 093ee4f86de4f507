/*
 * Checks that a misbehaving plug-in costs only its own host process. The first test sends jobs
 * through the supervisor to modules that crash, exit or hang, and compares the error text that
 * comes back. The second builds a chain of three processes, test, parent and host, kills the
 * middle one and expects the host to end by itself. Both use the gain class from specially built
 * test modules.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "HostProcessFixture.hpp"
#include "TestSupport/SoundFiles.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkCore/Features/Music/Effects/VST3Error.hpp"
#include "VelkCore/Features/Music/Effects/Host/VST3HostRequest.hpp"

namespace fs = std::filesystem;
using namespace velk;
using namespace velk::test;

namespace {

const std::string gainClassID = "56454C4B544553540000000100000000";
constexpr const char* stoppedUnexpectedly =
        "The plug-in stopped unexpectedly. You can remove it or try another effect. Original samples are unchanged.";
constexpr const char* stoppedResponding = "The plug-in stopped responding and was closed. Original samples are unchanged.";

// The gain class as it sits in another build of the test module.
VST3Plugin gainIn(const std::string& module) {
    return VST3Plugin{vst3Bundle(module), gainClassID, "Velk Test Gain", PluginKind::effect};
}

// Writes the source file into the folder, so the folder must outlive the job. The 9600 samples are
// 4800 stereo frames, a tenth of a second at 48 kHz.
VST3HostRequest renderThrough(const std::string& module, const fs::path& folder) {
    const std::vector<float> frames(2 * 4800, 0.25f);
    writeSoundFile(folder / "source.wav", SoundFormat::wavFloat, 48000, 2, frames);
    VST3HostRequest request;
    request.operation = VST3HostRequest::Operation::render;
    request.chain = EffectChain{EffectSlot::make(gainIn(module), {})};
    request.source = folder / "source.wav";
    request.destination = folder / "out.wav";
    request.tailSeconds = 0;
    return request;
}

// Success gives an empty string, which matches none of the expected sentences, so a job that
// wrongly succeeds fails the comparison. Exceptions of other types pass through to the test.
std::string failureOfJob(const VST3HostRequest& request, double timeout) {
    try {
        sentToHost(request, timeout);
        return {};
    } catch (const VST3Error& error) {
        return error.what();
    }
}

// The test runs in a folder of its own, where a core file would appear.
struct WorkingFolder {
    // Both members are set before the constructor body changes folder, so the old path is recorded
    // first. The destructor body goes back before the members are destroyed, so the folder is no
    // longer the current one when its TempDir ends.
    TempDir folder{"host-cwd"};
    fs::path before = fs::current_path();
    WorkingFolder() { fs::current_path(folder.path()); }
    ~WorkingFolder() { fs::current_path(before); }
};

// Checks the condition before the clock, so it runs at least once. A condition that blocks is not
// interrupted by the patience.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds patience) {
    const auto giveUp = std::chrono::steady_clock::now() + patience;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > giveUp) return false;
        std::this_thread::yield();
    }
    return true;
}

}  // namespace

TEST(HostIsolation, APlugInThatCrashesOrHangsFailsItsJobAndNothingElse) {
    struct Case {
        const char* module;
        VST3HostRequest::Operation operation;
        double timeout;
        const char* sentence;
    };
    // The hanging module gets one second, since its job has to run into the time-out; the others
    // should fail long before theirs.
    const Case cases[] = {
            {"VelkTestCrashStatic", VST3HostRequest::Operation::inspect, generousTimeout, stoppedUnexpectedly},
            {"VelkTestCrashExit", VST3HostRequest::Operation::inspect, generousTimeout, stoppedUnexpectedly},
            {"VelkTestCrashCreate", VST3HostRequest::Operation::parameters, generousTimeout, stoppedUnexpectedly},
            {"VelkTestCrashProcess", VST3HostRequest::Operation::render, generousTimeout, stoppedUnexpectedly},
            // Ends the host with status 0 before any reply.
            {"VelkTestExitProcess", VST3HostRequest::Operation::render, generousTimeout, stoppedUnexpectedly},
            {"VelkTestHangProcess", VST3HostRequest::Operation::render, 1.0, stoppedResponding},
    };
    const WorkingFolder working;
    for (const Case& c : cases) {
        TempDir folder("host-crash");
        VST3HostRequest request = c.operation == VST3HostRequest::Operation::inspect ? inspectOf(vst3Bundle(c.module))
                                  : c.operation == VST3HostRequest::Operation::parameters
                                          ? parametersOf(gainIn(c.module))
                                          : renderThrough(c.module, folder.path());
        EXPECT_EQ(failureOfJob(request, c.timeout), c.sentence) << c.module;
        // Only render requests name a destination, and a failed one must leave no half-written
        // file there.
        if (request.destination) {
            EXPECT_FALSE(fs::exists(*request.destination)) << c.module;
        }
    }
    // Checked after all the cases, so a core file or stray output from any one of them is caught.
    EXPECT_TRUE(fs::is_empty(working.folder.path()));
}

TEST(HostIsolation, AHostWhoseParentDiesEndsWithStatusZeroAndNoReply) {
    // When the middle process dies, the host is handed to this process instead of init. Without
    // that, the waitpid on the host below could not collect its status.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    TempDir folder("host-orphan");
    const fs::path log = folder / "plugin.log";
    ScopedEnv pluginLog("VELK_TEST_PLUGIN_LOG", log.c_str());
    writeFile(folder / "request.json", renderThrough("VelkTestHangProcess", folder.path()).encoded());
    const fs::path reply = folder / "reply.json";

    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    const pid_t parent = ::fork();
    ASSERT_GE(parent, 0);
    // The child never leaves this block, so it cannot run the rest of the test or clean up the
    // folders it shares with the test process.
    if (parent == 0) {
        // The host's parent: it starts the host, tells its id and waits.
        const pid_t host = spawnHost({(folder / "request.json").string(), reply.string()});
        [[maybe_unused]] const ssize_t written = ::write(pipeEnds[1], &host, sizeof host);
        for (;;) ::pause();
    }
    ::close(pipeEnds[1]);
    pid_t host = -1;
    // Blocks until the child has spawned the host. The write end is closed here first, so a child
    // that dies before spawning gives a short read and not an endless wait.
    ASSERT_EQ(::read(pipeEnds[0], &host, sizeof host), static_cast<ssize_t>(sizeof host));
    ::close(pipeEnds[0]);
    // A failed spawn sends -1, and kill with -1 would signal every process this user may signal.
    ASSERT_GT(host, 0);
    // Once the plug-in renders, the host is past its own start.
    const bool rendering = waitUntil(
            [&] {
                // The log is opened afresh on each poll; until the plug-in creates it, the text is
                // empty and the wait goes on.
                std::ifstream lines(log);
                const std::string text((std::istreambuf_iterator<char>(lines)), {});
                return text.find("setProcessing(1)") != std::string::npos ||
                       text.find("setActive(1)") != std::string::npos;
            },
            std::chrono::seconds(20));
    ::kill(parent, SIGKILL);
    ::waitpid(parent, nullptr, 0);
    // Asserted only after the parent is killed and reaped, so a failure here does not leave it
    // waiting forever.
    ASSERT_TRUE(rendering);

    int status = -1;
    // WNOHANG returns 0 while the host still runs, so the condition holds only once its status has
    // been collected.
    const bool ended = waitUntil([&] { return ::waitpid(host, &status, WNOHANG) == host; }, std::chrono::seconds(2));
    if (!ended) {
        ::kill(host, SIGKILL);
        ::waitpid(host, nullptr, 0);
    }
    ::prctl(PR_SET_CHILD_SUBREAPER, 0);
    // The forced kill above comes first, so a host that ignored its parent's death does not
    // outlive the failing test.
    ASSERT_TRUE(ended);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_FALSE(fs::exists(reply));
}
