/*
 * Drives a LiveHost through its connection as the application would: commands go in through the
 * listener, and statuses and the final reply come back. Audio moves only when a test renders the
 * manual output, and ticks come only when it advances the queue's clock, while decoding and the
 * channel work on other threads and have to be waited for. Most tests therefore note the number of
 * statuses, send a command, wait for one more and then run on to show that no other follows. The
 * chain has to be set up before start(), which copies it into the request.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>

#include "HostUIEntry.hpp"
#include "LiveHostFixture.hpp"
#include "VelkCore/Features/Music/Effects/VST3Error.hpp"
#include "VelkCore/Features/Music/Effects/Live/VST3LiveCommand.hpp"

namespace velk::test {
namespace {

using velkhost::LiveHost;
using Operation = VST3LiveCommand::Operation;
using namespace std::chrono_literals;

// For the float fields of a command; tails and device rates are doubles and use std::nan instead.
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();

// The default chain is one effect at gain 1.0, which leaves samples as they are, so expected
// levels are those of the file. Tests that need another chain call makeChain() again before
// start().
class LiveHostTest : public LiveHostFixture {
protected:
    void SetUp() override { makeChain({{{"gain", 1.0}}}); }
};

// start() returns once the first status is in, and the hello goes out ahead of it, so both
// messages can be read without another wait.
TEST_F(LiveHostTest, ConnectingSaysHelloWithTheTokenThenSendsTheChain) {
    start();
    const auto messages = listener.messages();
    ASSERT_GE(messages.size(), 2u);
    EXPECT_EQ(VST3LiveHello::decoded(messages[0]).token, token);
    const VST3LiveStatus connected = VST3LiveStatus::decoded(messages[1]);
    ASSERT_TRUE(connected.chain);
    EXPECT_EQ(connected.chain->size(), 1u);
    // Nothing plays yet, hence no duration and no playback token.
    EXPECT_EQ(connected.duration, 0);
    EXPECT_FALSE(connected.playbackToken);
    EXPECT_FALSE(connected.error);
}

// Both requests are refused inside make(), by an exception, so there is no host to connect and no
// reply to wait for. A missing token gets the missingChain sentence even though the request does
// carry its chain.
TEST_F(LiveHostTest, ARequestItCannotServeFailsBeforeConnecting) {
    struct Case {
        const char* name;
        bool withToken;
        bool listening;
        std::string sentence;
    };
    for (const Case& c : {Case{"no token", false, true, LiveHost::missingChain},
                          Case{"nothing listening", true, false, LiveHost::unreachable}}) {
        SCOPED_TRACE(c.name);
        VST3HostRequest given = request();
        if (!c.withToken) given.socketToken.reset();
        if (!c.listening) given.socketPort = 0;
        LiveHost::Parts parts;
        parts.queue = &queue;
        parts.output = std::make_unique<ManualOutput>(rate);
        try {
            LiveHost::make(given, std::move(parts));
            ADD_FAILURE() << "made a host";
        } catch (const VST3Error& error) {
            EXPECT_EQ(error.what(), c.sentence);
        }
    }
    EXPECT_FALSE(listener.connected());
}

TEST_F(LiveHostTest, ADeviceWithoutAUsableRateRunsAt44100) {
    // NaN has its own case because every ordered comparison with it is false: a check written as
    // rate <= 0 would let it through.
    for (const double deviceRate : {0.0, -48000.0, std::nan("")}) {
        LiveHost::Parts parts;
        parts.queue = &queue;
        parts.output = std::make_unique<ManualOutput>(deviceRate);
        EXPECT_EQ(LiveHost::make(request(), std::move(parts))->sampleRate(), 44100);
    }
}

TEST_F(LiveHostTest, PlayValuesAreLimitedToWhatThePreviewCanPlay) {
    struct Case {
        float rate;
        double expected;
    };
    // Rates are held between 1/32 and 32, so 100 becomes 32 and 0.01 becomes 0.03125. Zero,
    // negative and NaN rates have no nearest sensible limit and become 1.
    for (const Case& c : {Case{0, 1}, Case{-1, 1}, Case{nan, 1}, Case{100, 32}, Case{2, 2}, Case{0.01f, 1.0 / 32}})
        EXPECT_DOUBLE_EQ(LiveHost::effectiveRate(c.rate), c.expected) << c.rate;
    EXPECT_EQ(LiveHost::usablePitch(5000), 2400);
    EXPECT_EQ(LiveHost::usablePitch(-5000), -2400);
    EXPECT_EQ(LiveHost::usablePitch(nan), 0);
    // A tail is held between 0 and 10 seconds. A NaN tail falls back to 2 seconds, not to either
    // limit.
    EXPECT_EQ(LiveHost::usableTailSeconds(25), 10);
    EXPECT_EQ(LiveHost::usableTailSeconds(-1), 0);
    EXPECT_EQ(LiveHost::usableTailSeconds(std::nan("")), 2);
    // The gain comes in as decibels and goes out as a factor of at most 1: -6 dB gives 10^(-6/20),
    // about 0.501. A NaN gain means unchanged level, while a NaN volume below means silence.
    EXPECT_EQ(LiveHost::usableGain(nan), 1);
    EXPECT_EQ(LiveHost::usableGain(1000), 1);
    EXPECT_EQ(LiveHost::usableGain(infinity), 1);
    EXPECT_NEAR(LiveHost::usableGain(-6), 0.501, 0.001);
    EXPECT_EQ(LiveHost::usableVolume(nan), 0);
    EXPECT_EQ(LiveHost::usableVolume(2), 1);
    EXPECT_EQ(LiveHost::usableVolume(-1), 0);
}

TEST_F(LiveHostTest, PlaybackStartedReportsTheDurationOfSampleAndTail) {
    start();
    const auto source = wav(1);
    struct Case {
        const char* name;
        float rate;
        double tail;
        bool loops;
        float cents;
        double duration;
        double playRate;
        double pitch;
    };
    // The expected duration is the one-second sample plus the limited tail, divided by the limited
    // rate: (1 + 2) / 2 = 1.5, 1 + 10 = 11 for the tail of 25, and 3 / 32 for the rate of 100. A
    // looping play counts the sample alone, and pitch does not change the duration.
    for (const Case& c : {Case{"rate 1", 1, 2, false, 0, 3.0, 1, 0}, Case{"rate 2", 2, 2, false, 0, 1.5, 2, 0},
                          Case{"looping", 1, 2, true, 0, 1.0, 1, 0}, Case{"long tail", 1, 25, false, 0, 11.0, 1, 0},
                          Case{"no tail", 1, -1, false, 0, 1.0, 1, 0},
                          Case{"tail not finite", 1, std::nan(""), false, 0, 3.0, 1, 0},
                          Case{"rate 0", 0, 2, false, 0, 3.0, 1, 0}, Case{"rate 100", 100, 2, false, 0, 3.0 / 32, 32, 0},
                          Case{"pitch", 1, 2, false, 5000, 3.0, 1, 2400}}) {
        SCOPED_TRACE(c.name);
        VST3LiveCommand play = playOf(source);
        play.rate = c.rate;
        play.tailSeconds = c.tail;
        play.loops = c.loops;
        play.pitchCents = c.cents;
        const auto started = played(play);
        ASSERT_TRUE(started);
        EXPECT_NEAR(started->duration, c.duration, 1e-9);
        EXPECT_EQ(started->sampleID, 7);
        EXPECT_TRUE(started->playbackToken);
        EXPECT_EQ(host->playRate(), c.playRate);
        EXPECT_EQ(host->pitchCents(), c.pitch);
        // The bypass depends on the values after limiting, so a rate of 0, played as 1, still
        // bypasses the stage.
        EXPECT_EQ(host->timePitchBypassed(), c.playRate == 1 && c.pitch == 0);
    }
}

// The effect declares a tail of 4 * 44100 frames, 4 seconds at this rate. The play's own tail of
// -1 counts as 0, so the longer one gives 1 + 4 = 5 seconds.
TEST_F(LiveHostTest, TheChainsOwnLongerTailWins) {
    makeChain({{{"tail", 4 * 44100}}});
    start();
    VST3LiveCommand play = playOf(wav(1));
    play.tailSeconds = -1;
    const auto started = played(play);
    ASSERT_TRUE(started);
    EXPECT_NEAR(started->duration, 5.0, 1e-9);
}

TEST_F(LiveHostTest, TheEndOfTheInputIsReportedOnceAndTheLastBlockForgetsIt) {
    start();
    VST3LiveCommand play = playOf(wav(0.2));
    // The input ends at 200 ms and the tail at 300 ms. The first run stops between the two, at 250
    // ms, and the second goes well past both.
    play.tailSeconds = 0.1;
    ASSERT_TRUE(played(play));
    const std::size_t before = listener.statuses().size();
    EXPECT_EQ(host->sampleID(), 7);
    run(250ms);
    waitUntil([&] { return listener.statuses().size() > before; });
    // The sample is forgotten when its input ends, while the cursor lives on until the tail has
    // been rendered.
    EXPECT_FALSE(host->sampleID());
    run(200ms);
    EXPECT_FALSE(host->cursor());
    queue.runPending();
    const auto statuses = listener.statuses();
    // One status for the whole ending: the end of the tail clears the cursor without sending a
    // second.
    ASSERT_EQ(statuses.size(), before + 1);
    EXPECT_EQ(statuses.back(), VST3LiveStatus{});
}

TEST_F(LiveHostTest, TheTimePitchStageSetsHowLongTheSampleIsHeard) {
    struct Case {
        float rate;
        float cents;
        bool bypassed;
        std::chrono::milliseconds atLeast, atMost;
    };
    // At rate 2 the 200 ms sample lasts about 100 ms, while a pitch shift alone keeps its length.
    // The upper bounds leave room for the 5 ms steps and for the stage itself.
    for (const Case& c : {Case{1, 0, true, 200ms, 260ms}, Case{2, 0, false, 100ms, 180ms},
                          Case{1, 700, false, 200ms, 300ms}}) {
        SCOPED_TRACE(c.rate);
        start();
        // One second of frames, as much as the loop below can render at most.
        output->captureFrames(44100);
        VST3LiveCommand play = playOf(wav(0.2));
        play.tailSeconds = 0;
        play.rate = c.rate;
        play.pitchCents = c.cents;
        ASSERT_TRUE(played(play));
        EXPECT_EQ(host->timePitchBypassed(), c.bypassed);
        auto heard = 0ms;
        // The one-second limit ends the loop if the sample is never reported as over; the upper
        // bound then fails.
        while (host->sampleID() && heard < 1s) {
            run(5ms);
            heard += 5ms;
        }
        EXPECT_GE(heard, c.atLeast);
        EXPECT_LE(heard, c.atMost);
        output->stop();
        const auto mix = output->captured();
        float loudest = 0;
        for (const float sample : mix) loudest = std::max(loudest, std::abs(sample));
        // The file is at 0.5, so these bounds show that sound came through the stage, neither lost
        // nor driven to full scale.
        EXPECT_GT(loudest, 0.2f);
        EXPECT_LT(loudest, 1.0f);
    }
}

TEST_F(LiveHostTest, OnlyTheLatestPlayStarts) {
    start();
    const auto first = wav(1, 0.5f, "first.wav"), second = wav(1, 0.5f, "second.wav");
    const std::size_t before = listener.statuses().size();
    // The queue may already hold work such as the next tick, so the wait counts two more than this
    // and not two in all.
    const std::size_t pending = queue.pendingCount();
    // The sample IDs differ so that the one status can tell which play started.
    listener.send(playOf(first, 1));
    listener.send(playOf(second, 2));
    // Both commands in the queue before either is handled.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (queue.pendingCount() < pending + 2 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    // Waiting for the decoder as well gives a late result of the first play its chance to show up
    // before the statuses are counted.
    waitUntil([&] { return listener.statuses().size() > before && !host->decoding(); });
    run(50ms);
    const auto statuses = listener.statuses();
    ASSERT_EQ(statuses.size(), before + 1);
    EXPECT_EQ(statuses.back().sampleID, 2);
}

TEST_F(LiveHostTest, StopsAndSilentPlays) {
    start();
    const auto source = wav(1);
    ASSERT_TRUE(played(playOf(source)));
    std::size_t before = listener.statuses().size();
    // A play without a source stops what plays and says nothing.
    command(VST3LiveCommand(Operation::play));
    EXPECT_FALSE(host->sampleID());
    EXPECT_FALSE(host->cursor());
    run(20ms);
    EXPECT_EQ(listener.statuses().size(), before);
    // A stop sends the stopped status; a decode that ends after it is dropped.
    listener.send(playOf(source));
    // Sent right behind the play, so the stop can find the decode still under way.
    listener.send(VST3LiveCommand(Operation::stop));
    waitUntil([&] { return listener.statuses().size() > before; });
    waitUntil([&] { return !host->decoding(); });
    run(50ms);
    const auto statuses = listener.statuses();
    // The count from before the silent play still holds, as that play added no status. One more
    // means the stop was reported and the play was not.
    ASSERT_EQ(statuses.size(), before + 1);
    EXPECT_EQ(statuses.back(), VST3LiveStatus{});
    EXPECT_FALSE(host->sampleID());
}

// A start inside the sample would jump from silence to 0.5, so it is ramped; a start at the
// beginning keeps its first frame at full level.
TEST_F(LiveHostTest, PlayingFromTheMiddleFadesIn) {
    struct Case {
        std::optional<double> startAt;
        bool fades;
    };
    for (const Case& c : {Case{0.5, true}, Case{std::nullopt, false}}) {
        SCOPED_TRACE(c.fades ? "from the middle" : "from the start");
        start();
        output->captureFrames(512);
        VST3LiveCommand play = playOf(wav(1));
        play.startAt = c.startAt;
        ASSERT_TRUE(played(play));
        output->render(512);
        output->stop();
        const auto mix = output->captured();
        ASSERT_EQ(mix.size(), 1024u);
        for (int i = 0; i < 200; ++i) {
            // The ramp is linear over 132 frames, about 3 ms at 44100 Hz: frame 0 is 0, frame 66
            // is 0.5 * 66 / 132 = 0.25, and from frame 132 on the level is 0.5. Samples are
            // interleaved, so frame i sits at 2i and 2i + 1.
            const float expected = c.fades && i < 132 ? 0.5f * float(i) / 132.0f : 0.5f;
            ASSERT_NEAR(mix[std::size_t(i) * 2], expected, 1e-5) << i;
            ASSERT_NEAR(mix[std::size_t(i) * 2 + 1], expected, 1e-5) << i;
        }
    }
}

// The chain's effect is set to put out NaN, while the play itself brings a gain far out of range
// and a NaN volume.
TEST_F(LiveHostTest, BrokenValuesNeverReachTheDevice) {
    makeChain({{{"nan", true}}});
    start();
    output->captureFrames(1024);
    VST3LiveCommand play = playOf(wav(1));
    play.gainDB = 1000;
    play.volume = nan;
    ASSERT_TRUE(played(play));
    EXPECT_EQ(host->playerGain(), 1);
    EXPECT_EQ(host->mainVolume(), 0);
    VST3LiveCommand volume(Operation::volume);
    // The volume is raised before rendering; at 0 the silence checked below would prove nothing
    // about the effect's output.
    volume.volume = 0.5f;
    command(volume);
    EXPECT_EQ(host->mainVolume(), 0.5f);
    output->render(1024);
    output->stop();
    // An exact comparison is meant here: a NaN equals nothing, so one that got through would fail
    // it.
    for (const float sample : output->captured()) ASSERT_EQ(sample, 0.0f);
    volume.volume = nan;
    command(volume);
    EXPECT_EQ(host->mainVolume(), 0);
}

TEST_F(LiveHostTest, AnUpdateOnlyEverLengthensTheTail) {
    makeChain({{{"gain", 1.0}}, {{"tail", 7 * 44100}}});
    // Set between makeChain() and start(), so the host begins with the 7-second tail out of play.
    chain[1].bypass = true;
    start();
    VST3LiveCommand play = playOf(wav(1));
    ASSERT_TRUE(played(play));
    std::size_t before = listener.statuses().size();
    EffectChain longer = chain;
    longer[1].bypass = false;
    VST3LiveCommand update(Operation::update);
    update.chain = longer;
    command(update);
    waitUntil([&] { return listener.statuses().size() > before; });
    const VST3LiveStatus lengthened = listener.statuses().back();
    // With the bypass lifted, the effect's 7 seconds outlast the play's own tail: 1 + 7 = 8
    // seconds, or 352800 frames.
    EXPECT_NEAR(lengthened.duration, 8.0, 1e-9);
    EXPECT_EQ(lengthened.sampleID, 7);
    EXPECT_EQ(host->cursor()->totalFrames, 8 * 44100);
    before = listener.statuses().size();
    // Going back to the bypassed chain would shorten the tail. The host takes the update but keeps
    // the total and sends no status.
    update.chain = chain;
    command(update);
    run(20ms);
    EXPECT_EQ(listener.statuses().size(), before);
    EXPECT_EQ(host->cursor()->totalFrames, 8 * 44100);
}

TEST_F(LiveHostTest, CommandsThatEndTheSession) {
    struct Case {
        const char* name;
        // The chain is handed over at the call because makeChain() builds a new one for each case,
        // after this table has been filled.
        std::function<void(LiveTestListener&, const EffectChain&)> send;
        std::string sentence;
    };
    const Case cases[] = {
            {"another chain order",
             [](LiveTestListener& to, const EffectChain& chain) {
                 VST3LiveCommand update(Operation::update);
                 // The same two slots, only swapped: a different order is enough to end the
                 // session.
                 update.chain = EffectChain{chain[1], chain[0]};
                 to.send(update);
             },
             "The effects chain changed. Start a new preview session."},
            {"a snapshot without its request",
             [](LiveTestListener& to, const EffectChain&) { to.send(VST3LiveCommand(Operation::snapshot)); },
             LiveHost::missingRequest},
            {"an edit of an effect not in the chain",
             [](LiveTestListener& to, const EffectChain&) {
                 VST3LiveCommand edit(Operation::edit);
                 edit.effectID = "0F1E2D3C-4B5A-4978-8695-000000000000";
                 to.send(edit);
             },
             "The effect is no longer in the chain."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        makeChain({{{"gain", 1.0}}, {{"gain", 0.5}}});
        start();
        c.send(listener, chain);
        // The sentence goes out twice, as the reply of the host job and as a last status to the
        // listener. start() clears the reply, so one from the case before cannot satisfy this
        // wait.
        ASSERT_TRUE(waitUntil([&] { return reply.has_value(); }));
        EXPECT_EQ(reply->error, c.sentence);
        waitUntil([&] { return listener.statuses().back().error.has_value(); });
        EXPECT_EQ(listener.statuses().back().error, c.sentence);
    }
}

// A snapshot is answered whether or not something plays. The playback fields are filled in only in
// the second case.
TEST_F(LiveHostTest, SnapshotsAnswerTheirRequest) {
    start();
    VST3LiveCommand snapshot(Operation::snapshot);
    snapshot.requestID = "11111111-2222-4333-8444-555555555555";
    std::size_t before = listener.statuses().size();
    command(snapshot);
    waitUntil([&] { return listener.statuses().size() > before; });
    VST3LiveStatus answer = listener.statuses().back();
    EXPECT_EQ(answer.requestID, snapshot.requestID);
    EXPECT_TRUE(answer.chain);
    EXPECT_FALSE(answer.playbackToken);
    const auto started = played(playOf(wav(1)));
    ASSERT_TRUE(started);
    // Both snapshots carry the same request ID, so the count of statuses is what separates the
    // second answer from the first.
    before = listener.statuses().size();
    command(snapshot);
    waitUntil([&] { return listener.statuses().size() > before; });
    answer = listener.statuses().back();
    EXPECT_EQ(answer.playbackToken, started->playbackToken);
    EXPECT_EQ(answer.sampleID, 7);
    // One second of sample plus the 2 seconds of tail that playOf() leaves at its default.
    EXPECT_NEAR(answer.duration, 3.0, 1e-9);
}

TEST_F(LiveHostTest, TheHeartbeatIsWrittenEveryHalfSecond) {
    start();
    const auto file = folder / "heartbeat";
    // The first tick, at 5 ms, writes the file. Removing it makes the next write visible: at 495
    // ms there is none yet, and at 505 ms, half a second after the first, it is back.
    queue.advance(5ms);
    ASSERT_TRUE(std::filesystem::exists(file));
    std::filesystem::remove(file);
    queue.advance(490ms);
    EXPECT_FALSE(std::filesystem::exists(file));
    queue.advance(10ms);
    EXPECT_TRUE(std::filesystem::exists(file));
}

TEST_F(LiveHostTest, AHeartbeatThatCannotBeWrittenEndsTheSession) {
    VST3HostRequest given = request();
    // The folder "gone" is not there, so the file cannot be created.
    given.heartbeat = folder / "gone" / "heartbeat";
    start(rate, given);
    queue.advance(5ms);
    // No wait is needed: the tick that fails to write runs inside advance() and delivers the reply
    // there. The status and the closing pass through the connection and are waited for.
    ASSERT_TRUE(reply);
    ASSERT_TRUE(reply->error);
    waitUntil([&] { return listener.statuses().back().error == reply->error; });
    EXPECT_TRUE(waitUntil([&] { return listener.closed(); }));
}

TEST_F(LiveHostTest, AMessageThatDoesNotReadEndsTheSession) {
    start();
    // Well-formed JSON with an operation that does not exist, so it is the reading of the command
    // that fails and not the parsing.
    listener.sendRaw("{\"operation\":\"dance\"}");
    ASSERT_TRUE(waitUntil([&] { return reply.has_value(); }));
    EXPECT_TRUE(reply->error);
}

TEST_F(LiveHostTest, TheApplicationClosingEndsWithAnEmptyReply) {
    start();
    ASSERT_TRUE(played(playOf(wav(1))));
    listener.closeConnection();
    ASSERT_TRUE(waitUntil([&] { return reply.has_value(); }));
    // A closed connection is the normal end of a session: the reply equals a default one, without
    // an error, and the playback is stopped too.
    EXPECT_EQ(*reply, VST3HostReply{});
    EXPECT_FALSE(host->sampleID());
    EXPECT_TRUE(host->ended());
}

TEST_F(LiveHostTest, EditorsNeedADisplayAndThePreviewGoesOn) {
    start();
    ASSERT_TRUE(played(playOf(wav(1))));
    const std::size_t before = listener.statuses().size();
    VST3LiveCommand edit(Operation::edit);
    edit.effectID = chain[0].id;
    command(edit);
    waitUntil([&] { return listener.statuses().size() > before; });
    const VST3LiveStatus failed = listener.statuses().back();
    // Here an error in a status does not end the session: the same status still names the playing
    // sample, and no reply is given.
    EXPECT_EQ(failed.error, velkhost::editorAttachSentence);
    EXPECT_EQ(failed.sampleID, 7);
    EXPECT_FALSE(host->editorOpen());
    EXPECT_EQ(host->sampleID(), 7);
    // closeEditor with none open does nothing.
    command(VST3LiveCommand(Operation::closeEditor));
    run(10ms);
    // The one status added is the failed edit's; closing an editor that is not open sends none.
    EXPECT_EQ(listener.statuses().size(), before + 1);
    EXPECT_FALSE(reply);
}

}  // namespace
}  // namespace velk::test
