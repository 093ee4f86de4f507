/*
 * Runs the live client against a separate host process, covering what the fakes cannot: the
 * launch, the connection back and the death of a process. An environment variable chooses how the
 * host misbehaves, and another names a log in which it writes the commands it received. Both are
 * set before a session starts, so that the new process sees them. Tests drive the client's queue
 * by hand and compare the host's log with the statuses that reach the handler.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "LiveClientFixture.hpp"
#include "TestSupport/FakePluginBridge.hpp"
#include "TestSupport/SoundFiles.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkCore/Features/Music/Effects/Live/VST3LiveClient.hpp"

namespace velk {
namespace {

namespace fs = std::filesystem;
using test::snapshotOutcome;
using test::waitFor;
using Operation = VST3LiveCommand::Operation;

// The live client against the stand-in host, which connects back from its
// own process, on a chain of one fake effect.
class LiveHost : public ::testing::Test {
protected:
    test::TempDir folder{"live-host"};
    ManualMainQueue queue;
    // Made without replacement parts, so the client runs its own jobs and listener.
    std::shared_ptr<VST3LiveClient> client = VST3LiveClient::make(queue);
    std::vector<VST3LiveStatus> statuses;
    EffectChain chain;
    fs::path sound = folder / "kick.wav";

    void SetUp() override {
        ::setenv("VELK_TEST_HOST_LIVE_LOG", (folder / "commands.log").c_str(), 1);
        test::FakePluginBridge::writeBundle(
                folder / "Chain.vst3",
                nlohmann::json{{"classes", {{{"id", "00000000000000000000000000000001"}, {"name", "Echo"},
                                             {"subCategories", "Fx"}, {"tail", 4800}}}}}
                        .dump());
        // The class id is the one written into the bundle above; the two have to stay the same for
        // the effect to be found.
        chain.push_back(EffectSlot::make(
                {(folder / "Chain.vst3").native(), "00000000000000000000000000000001", "Echo", PluginKind::effect}, {}));
        // One second of mono sound: 48000 samples at 48000 a second.
        ASSERT_TRUE(test::writeSoundFile(sound, test::SoundFormat::wav16, 48000, 1, std::vector<float>(48000, 0.1f)));
        client->helper = test::testHost();
        client->setStatusHandler([this](const VST3LiveStatus& status) { statuses.push_back(status); });
    }
    void TearDown() override {
        // The client goes first, while the queue and the statuses its handler fills still exist.
        // The variables belong to the whole process and are cleared so that later tests do not
        // inherit them.
        client.reset();
        ::unsetenv("VELK_TEST_HOST_LIVE_LOG");
        ::unsetenv("VELK_TEST_HOST_LIVE");
    }
    bool pump(const std::function<bool()>& condition) {
        return waitFor([&] {
            queue.runPending();
            return condition();
        });
    }
    // The host may not have written anything yet, so a missing log reads as empty.
    std::string log() { return fs::exists(folder / "commands.log") ? test::readFile(folder / "commands.log") : ""; }
    // Plays the sound from 0.25 to 0.75 seconds and asks for another 0.5 seconds of tail.
    VST3LiveCommand play(std::int64_t sampleID) const {
        VST3LiveCommand command(Operation::play);
        command.source = sound;
        command.sampleID = sampleID;
        command.trim = SampleTrim(0.25, 0.75, 0);
        command.tailSeconds = 0.5;
        return command;
    }
};

TEST_F(LiveHost, ASessionThroughTheHostPlaysAnswersAndEnds) {
    client->start(chain);
    client->send(play(5));
    client->send(VST3LiveCommand(Operation::stop));
    std::optional<std::string> outcome;
    client->snapshot([&](VST3LiveClient::SnapshotResult result) { outcome = snapshotOutcome(result); });
    // The snapshot was sent last, so its answer means that the host has gone through the play and
    // the stop too, and the log is complete.
    ASSERT_TRUE(pump([&] { return outcome.has_value(); }));
    EXPECT_EQ(*outcome, "1 slots");
    EXPECT_EQ(log(), "play 5\nstop\nsnapshot\n");

    // The initial status with the chain, then the playing one, the stop and the answer.
    ASSERT_EQ(statuses.size(), 4u);
    ASSERT_TRUE(statuses[0].chain);
    EXPECT_EQ(statuses[0].chain->at(0).id, chain[0].id);
    EXPECT_EQ(statuses[1].sampleID, 5);
    EXPECT_NEAR(statuses[1].duration, 1.0, 1e-9);  // half a second of sound, half of tail
    EXPECT_TRUE(statuses[1].playbackToken);
    EXPECT_EQ(statuses[2], VST3LiveStatus{});
    EXPECT_TRUE(statuses[3].requestID);

    // Read before closing, because a closed session no longer holds its folder.
    const fs::path session = std::get<VST3LiveRunning>(client->session()).folder;
    client->close();
    EXPECT_TRUE(waitFor([&] { return !fs::exists(session); }));
    // Closing on request adds no status.
    EXPECT_EQ(statuses.size(), 4u);
}

TEST_F(LiveHost, AHostThatConnectsWronglyFirstIsHeardOnlyWithTheRightToken) {
    const std::pair<const char*, const char*> scripts[] = {
        {"wrong-token-first", "first refused\nplay 1\n"},
        {"garbage-first", "first refused\nplay 1\n"},
        {"second-connection", "play 1\nsecond closed\n"},
    };
    for (const auto& [script, lines] : scripts) {
        // Each script is compared with the whole log, so the lines of the one before must be gone.
        fs::remove(folder / "commands.log");
        ::setenv("VELK_TEST_HOST_LIVE", script, 1);
        client->start(chain);
        client->send(play(1));
        std::optional<std::string> outcome;
        ASSERT_TRUE(pump([&] { return log().find("play 1") != std::string::npos; })) << script;
        if (std::string(script) == "second-connection") {
            // The log is compared line by line, so this line has to be written before the snapshot
            // is asked for.
            ASSERT_TRUE(pump([&] { return log().find("second closed") != std::string::npos; })) << script;
        }
        client->snapshot([&](VST3LiveClient::SnapshotResult result) { outcome = snapshotOutcome(result); });
        ASSERT_TRUE(pump([&] { return outcome.has_value(); })) << script;
        EXPECT_EQ(*outcome, "1 slots") << script;
        EXPECT_EQ(log(), std::string(lines) + "snapshot\n") << script;
        // The unwanted connections did not cost the right one its session.
        EXPECT_TRUE(client->isLive()) << script;
    }
}

TEST_F(LiveHost, AHostThatDiesWhileTheApplicationSendsFailsTheSessionAndNothingElse) {
    ::setenv("VELK_TEST_HOST_LIVE", "die-after:1", 1);
    client->start(chain);
    client->send(play(1));
    ASSERT_TRUE(pump([&] {
        // Keep sending into the connection while it goes.
        if (client->isLive()) client->send(VST3LiveCommand(Operation::volume));
        return !client->isLive();
    }));
    // A reset connection fails the session; a close the kernel made cleanly
    // for the dead host stops it. Either way one closing status says so.
    ASSERT_FALSE(statuses.empty());
    // Counts the statuses with neither a chain nor a sample, which leaves out the initial and the
    // playing ones. A second match would mean that the end was reported twice.
    EXPECT_EQ(std::count_if(statuses.begin(), statuses.end(),
                            [](const VST3LiveStatus& status) { return !status.chain && !status.sampleID; }),
              1);
    const auto* failed = std::get_if<VST3LiveFailed>(&client->session());
    // A failed session repeats its sentence in the last status, and a stopped one leaves the error
    // empty.
    EXPECT_EQ(statuses.back().error, failed ? std::optional(failed->sentence) : std::nullopt);
}

TEST_F(LiveHost, AHostsFailureReachesTheHandlerAndEndsTheSession) {
    ::setenv("VELK_TEST_HOST_LIVE", "fail-after:1", 1);
    client->start(chain);
    client->send(play(1));
    ASSERT_TRUE(pump([&] { return !client->isLive(); }));
    // The host's close and its job's reply race; either ends the session once.
    const VST3LiveStatus failure{{}, {}, {}, 0, {}, "The test host failed on purpose."};
    // Looks through all the statuses instead of expecting a fixed number or place, since others
    // may come before it.
    EXPECT_NE(std::find(statuses.begin(), statuses.end(), failure), statuses.end());
}

}  // namespace
}  // namespace velk
