/*
 * Plays a one-second sound through the live client and the real host, for a VST3 and a CLAP gain
 * plug-in. The slot comes from ordinary inspect and parameters jobs; the client then starts the
 * chain, gets a play command and reports through a status handler. The test drains the main queue
 * by hand while it waits, then checks the order of the statuses it collected.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "HostProcessFixture.hpp"
#include "TestSupport/SoundFiles.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkCore/Features/Music/Effects/Live/VST3LiveClient.hpp"
#include "VelkCore/Support/Concurrency/MainQueue.hpp"

namespace fs = std::filesystem;
using namespace velk;
using namespace velk::test;

namespace {

// The live job of the real host, as the application runs it, on the null
// output and without a display.
struct HostLiveJobs : ::testing::Test {
    ScopedEnv noDisplay{"DISPLAY", nullptr};
    ScopedEnv noWayland{"WAYLAND_DISPLAY", nullptr};
    ScopedEnv nullOutput{"TESSMERE_LIVE_OUTPUT", "null"};
    TempDir folder{"host-live"};
    ManualMainQueue queue;

    // Drains the queue before each check, since nothing else here runs what is waiting in it.
    // Gives up after 30 seconds, so a silent host fails the test and does not block it.
    template <class Condition>
    bool runUntil(Condition condition) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            queue.runPending();
            if (condition()) return true;
            std::this_thread::yield();
        }
        return false;
    }
};

struct LiveModule {
    const char* name;
    std::string bundle;
    std::string classID;  // the gain class
};

}  // namespace

TEST_F(HostLiveJobs, AOneSecondPreviewPlaysThenFinishesThroughEachModuleKind) {
    const fs::path source = folder / "one.wav";
    // 96000 samples in two channels are 48000 frames, exactly the one second expected as the
    // duration below.
    ASSERT_TRUE(writeSoundFile(source, SoundFormat::wavFloat, 48000, 2, std::vector<float>(2 * 48000, 0.25f)));
    for (const LiveModule& module : {LiveModule{"VST3", vst3Bundle("VelkTestEffects"), "56454C4B544553540000000100000000"},
                                     LiveModule{"CLAP", clapFile("VelkTestEffects"), "velk.test.gain"}}) {
        SCOPED_TRACE(module.name);
        const VST3HostReply inspected = sentToHost(inspectOf(module.bundle));
        ASSERT_TRUE(inspected.plugins);
        const auto gain = std::find_if(inspected.plugins->begin(), inspected.plugins->end(),
                                       [&](const VST3Plugin& plugin) { return plugin.classID == module.classID; });
        ASSERT_NE(gain, inspected.plugins->end());
        const VST3HostReply parameters = sentToHost(parametersOf(*gain));
        ASSERT_TRUE(parameters.slot);

        // Declared before the client because the handler holds a reference to it, so it is
        // destroyed after the local client pointer.
        std::vector<VST3LiveStatus> statuses;
        const auto client = VST3LiveClient::make(queue);
        client->helper = vstHost();
        client->setStatusHandler([&](const VST3LiveStatus& status) { statuses.push_back(status); });
        client->start(EffectChain{*parameters.slot});
        VST3LiveCommand play(VST3LiveCommand::Operation::play);
        play.source = source;
        play.sampleID = 3;
        play.tailSeconds = 0;
        client->send(play);
        // Waits for the idle status that follows playback. The first status does not match because
        // it carries the chain, nor does the playing one, which has a token and a duration.
        ASSERT_TRUE(runUntil([&] {
            return std::count_if(statuses.begin(), statuses.end(), [](const VST3LiveStatus& status) {
                       return !status.playbackToken && !status.chain && !status.error && status.duration == 0;
                   }) > 0;
        }));
        // Guards the indexes below: the chain comes first, then the playing sample, and the idle
        // status last.
        ASSERT_GE(statuses.size(), 3u);
        EXPECT_TRUE(statuses[0].chain);
        EXPECT_EQ(statuses[1].sampleID, 3);
        EXPECT_TRUE(statuses[1].playbackToken);
        EXPECT_NEAR(statuses[1].duration, 1.0, 1e-9);
        EXPECT_EQ(statuses.back(), VST3LiveStatus{});
        // The error is dereferenced only when the check fails, which is when it holds a value.
        for (const VST3LiveStatus& status : statuses) EXPECT_FALSE(status.error) << *status.error;
        // The end of the sample does not end the session; only close does that here.
        EXPECT_TRUE(client->isLive());
        client->close();
    }
}
