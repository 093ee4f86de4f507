/*
 * Renders bounces inside the test process through EffectBounce::writeInProcess and measures the
 * files they produce. Because the fake bridge lives in the same process, its counters also show
 * whether effects were released after a failure. The tests cover how the output's length comes
 * about (trim, tail, latency and cut silence), which destinations are refused, and how the
 * heartbeat and cancellation behave. Low sample rates keep the arithmetic simple: at 1000 Hz one
 * frame is one millisecond.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <unistd.h>

#include "BounceFixture.hpp"
#include "HostJobFixture.hpp"
#include "VelkCore/Features/Audio/Decoding/AudioDecoder.hpp"
#include "VelkCore/Features/Music/Effects/EffectBounce.hpp"
#include "VelkCore/Features/Music/Effects/VST3Error.hpp"
#include "VelkCore/Support/Concurrency/CancelToken.hpp"
#include "VelkCore/Support/Files/PosixError.hpp"

namespace velk {
namespace {

using namespace velk::test;
namespace fs = std::filesystem;

const std::string chooseNewName = "Choose a new file name. Original samples are only read, never changed.";
const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

// The sentence a bounce fails with (any of the errors it passes on).
std::string bounceFailure(const std::function<void()>& bounce) {
    try {
        bounce();
        // An empty sentence means success; the case with exactly 30 seconds of latency relies on
        // it. Exceptions other than the two caught here pass through.
        return {};
    } catch (const VST3Error& error) {
        return error.what();
    } catch (const AudioDecodeError& error) {
        return error.what();
    }
}

// Bounces without a heartbeat, a cancel token or a watch. The default tail of 0 adds no frames
// unless the effect reports a tail of its own.
void bounceHere(const fs::path& source, const std::optional<SampleTrim>& trim, const EffectChain& chain,
                const fs::path& destination, double tailSeconds = 0, const std::vector<fs::path>& guarded = {}) {
    EffectBounce::writeInProcess(source, trim, chain, destination, tailSeconds, guarded, std::nullopt);
}

TEST(EffectBounceTest, PlainPassesAreStereoFloatOfTheRegionWithFadesOnlyForATrim) {
    BounceBench bench;
    const fs::path mono = bench.sound("mono.wav", 1, 8000, 4000);
    // The bypassed gain would halve the samples, so 0.5 at both ends shows that it was skipped.
    for (const EffectChain& chain : {EffectChain{}, EffectChain{bench.slot("gain", true)}}) {
        bounceHere(mono, std::nullopt, chain, bench.folder / "out.wav", 5);
        const auto out = BounceBench::read(bench.folder / "out.wav");
        EXPECT_EQ(out.channels, 2);
        EXPECT_EQ(out.rate, 8000);
        ASSERT_EQ(out.frames(), 4000u);  // no tail and no silence trimming
        EXPECT_EQ(out.interleaved.front(), 0.5f);
        EXPECT_EQ(out.interleaved.back(), 0.5f);
    }
    // A trim with no fade-out still gets 3 ms in and 3 ms out (24 frames).
    bounceHere(mono, SampleTrim(0.1, 0.4, 0), {}, bench.folder / "trimmed.wav");
    const auto trimmed = BounceBench::read(bench.folder / "trimmed.wav");
    // From 0.1 s to 0.4 s at 8000 Hz is frames 800 to 3199, so 2400 are left.
    ASSERT_EQ(trimmed.frames(), 2400u);
    EXPECT_EQ(trimmed.interleaved[0], 0.0f);
    // Samples are interleaved, so frame n starts at index 2 * n. Frame 12 is halfway up the
    // fade-in, frame 24 is the first at full level, and frame 2375 is the last before the 24
    // frames of fade-out.
    EXPECT_LT(trimmed.interleaved[2 * 12], 0.3f);
    EXPECT_EQ(trimmed.interleaved[2 * 24], 0.5f);
    EXPECT_EQ(trimmed.interleaved[2 * (2400 - 25)], 0.5f);
    EXPECT_EQ(trimmed.interleaved.back(), 0.0f);

    struct Refusal {
        const char* name;
        fs::path source;
        std::optional<SampleTrim> trim;
        std::string sentence;
    };
    // The last row starts at 0.5 s, which is frame 4000. The source has frames 0 to 3999, so
    // nothing is left to write, just as when the end lies before the start.
    const Refusal refusals[] = {
        {"three channels", bench.sound("three.wav", 3, 8000, 100), std::nullopt,
         "Effects currently support mono and stereo samples."},
        {"end before start", mono, SampleTrim(0.3, 0.2, 0), "Audio file has no samples"},
        {"start past the end", mono, SampleTrim(0.5, 0.9, 0), "Audio file has no samples"},
    };
    for (const Refusal& r : refusals) {
        EXPECT_EQ(bounceFailure([&] { bounceHere(r.source, r.trim, {}, bench.folder / "refused.wav"); }), r.sentence)
                << r.name;
        EXPECT_FALSE(fs::exists(bench.folder / "refused.wav")) << r.name;
    }
    EXPECT_EQ(bench.leftovers(), std::vector<std::string>{});
}

TEST(EffectBounceTest, TailsTakeTheLongerOfEffectAndUserAtMostTenSeconds) {
    struct Case {
        double tailSeconds;
        std::uint32_t pluginTail;
        std::int64_t frames;
    };
    // At 1000 Hz a tail in seconds becomes thousands of frames. A negative tail gives 0, while NaN
    // and both infinities give the two second default. The longer of both tails wins, so 1 second
    // against 1500 frames gives 1500, and the limit also holds for the effect's own 60,000. Half a
    // frame, from 0.0005 s, gives none.
    const Case cases[] = {{-1, 0, 0},    {25, 0, 10'000}, {nan, 0, 2'000},         {inf, 0, 2'000}, {-inf, 0, 2'000},
                          {3, 0, 3'000}, {0, 60'000, 10'000}, {1, 1'500, 1'500}, {0.0005, 0, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(EffectBounce::tailFrames(1000, c.tailSeconds, c.pluginTail), c.frames) << c.tailSeconds;
    // A rate that is not a number gives no tail, even though both tails are valid.
    EXPECT_EQ(EffectBounce::tailFrames(nan, 3, 100), 0);
    // One second at this rate would be 5,000,000 frames, so a limit applies to very high rates as
    // well.
    EXPECT_EQ(EffectBounce::tailFrames(5e6, 1, 0), 1'000'000);

    // The offset effect turns the tail's silence into sound: nothing is trimmed.
    BounceBench bench;
    const fs::path source = bench.sound("short.wav", 2, 1000, 500);
    // The 500 source frames gain 3000, then 2000 for the default, then 10,000 because the effect's
    // own tail reaches the limit although the caller asked for 0, and nothing for a negative tail.
    for (const auto& [slot, tailSeconds, frames] :
         std::vector<std::tuple<std::string, double, std::size_t>>{{"offset", 3, 3500}, {"offset", nan, 2500},
                                                                    {"long tail", 0, 10'500}, {"offset", -1, 500}}) {
        bounceHere(source, std::nullopt, {bench.slot(slot)}, bench.folder / "tail.wav", tailSeconds);
        EXPECT_EQ(BounceBench::read(bench.folder / "tail.wav").frames(), frames) << slot << " " << tailSeconds;
    }
}

TEST(EffectBounceTest, LatencyIsCompensatedUpToThirtySeconds) {
    BounceBench bench;
    std::vector<float> impulse(2 * 8000, 0.0f);
    // Sets both channels of frame 5000, the only sound in 8000 frames.
    impulse[2 * 5000] = impulse[2 * 5000 + 1] = 1.0f;
    const fs::path source = bench.sound("impulse.wav", 2, 1000, impulse);
    bounceHere(source, std::nullopt, {bench.slot("delay")}, bench.folder / "aligned.wav");
    const auto aligned = BounceBench::read(bench.folder / "aligned.wav");
    ASSERT_GT(aligned.frames(), 5000u);
    // The impulse is back at its own frame: the delay the effect reports has been taken off the
    // start of the output.
    EXPECT_EQ(aligned.interleaved[2 * 5000], 1.0f);
    EXPECT_EQ(aligned.frames(), 5001u + 5u);  // 5 ms after the impulse at 1 kHz

    const fs::path quiet = bench.sound("quiet.wav", 2, 1000, 10);
    // Exactly 30 seconds is still accepted, hence the empty sentence. The effect that reports more
    // is refused, and no file appears.
    EXPECT_EQ(bounceFailure([&] { bounceHere(quiet, std::nullopt, {bench.slot("latency 30 s")}, bench.folder / "a.wav"); }),
              "");
    EXPECT_EQ(bounceFailure([&] {
                  bounceHere(quiet, std::nullopt, {bench.slot("latency 30 s + 1")}, bench.folder / "b.wav");
              }),
              "This effect reports more than 30 seconds of latency.");
    EXPECT_FALSE(fs::exists(bench.folder / "b.wav"));
    // Both effects must be released, the one that rendered and the one refused for its latency.
    EXPECT_EQ(bench.bridge.liveEffects(), 0);
    EXPECT_EQ(bench.bridge.openModules(), 0);
}

TEST(EffectBounceTest, SilenceAfterTheSoundIsCutToFiveMilliseconds) {
    BounceBench bench;
    std::vector<float> samples(2 * 44100, 0.0f);
    // The first 1000 frames are loud. Frame 1000 then has a faint sample on the left and frame
    // 1001 a fainter one on the right, so the test also shows that both channels are searched for
    // sound.
    std::fill(samples.begin(), samples.begin() + 2 * 1000, 0.5f);
    samples[2 * 1000] = 4e-5f;      // halved, still above the threshold: the last sound
    samples[2 * 1001 + 1] = 2e-5f;  // halved, at it: silent
    bounceHere(bench.sound("fading.wav", 2, 44100, samples), std::nullopt, {bench.slot("gain")},
               bench.folder / "cut.wav", 1);
    // Sound ends with frame 1000, so 1001 frames are kept. Five milliseconds at 44,100 Hz are
    // 220.5 frames, of which 220 are added. If a sample exactly at the threshold counted as sound,
    // the file would be one frame longer.
    EXPECT_EQ(BounceBench::read(bench.folder / "cut.wav").frames(), 1001u + 220u);

    bounceHere(bench.sound("silent.wav", 2, 44100, 3000, 0.0f), std::nullopt, {bench.slot("gain")},
               bench.folder / "silent out.wav", 1);
    // With no sound at all, one frame is kept, so the file is never empty.
    EXPECT_EQ(BounceBench::read(bench.folder / "silent out.wav").frames(), 1u);

    // The tail is fed silence, not the block the effect wrote before it.
    bounceHere(bench.sound("loud.wav", 2, 1000, 500), std::nullopt, {bench.slot("gain")}, bench.folder / "loud out.wav",
               3);
    // The 3 seconds of tail come out silent and are cut to 5 frames. Feeding the last block again
    // would have made the tail loud and the file longer.
    EXPECT_EQ(BounceBench::read(bench.folder / "loud out.wav").frames(), 500u + 5u);
}

TEST(EffectBounceTest, FailuresLeaveTheDestinationAsItWas) {
    BounceBench bench;
    const fs::path source = bench.sound("source.wav", 2, 8000, 2000);
    const fs::path original = bench.sound("original.wav", 2, 8000, 10);
    writeFile(bench.folder / "kept.wav", "earlier bytes");
    struct Case {
        const char* name;
        EffectChain chain;
        fs::path destination;
        std::vector<fs::path> guarded;
        std::string sentence;
    };
    ASSERT_EQ(::symlink(source.c_str(), (bench.folder / "link.wav").c_str()), 0);
    ASSERT_EQ(::link(original.c_str(), (bench.folder / "hard.wav").c_str()), 0);
    // The first two rows fail while rendering, the others because of where they would write. An
    // empty chain is refused as well, so the check doesn't depend on an effect being active.
    const Case cases[] = {
        {"invalid audio", {bench.slot("gain"), bench.slot("nan")}, bench.folder / "kept.wav", {},
         "The effect produced invalid audio. Nothing was saved."},
        {"failing process", {bench.slot("failing")}, bench.folder / "kept.wav", {},
         "The effect could not process this sample. The original file is unchanged."},
        {"the source itself", {}, source, {}, chooseNewName},
        {"the source through a link", {bench.slot("gain")}, bench.folder / "link.wav", {}, chooseNewName},
        {"a hard link to a protected original", {}, bench.folder / "hard.wav", {original}, chooseNewName},
    };
    for (const Case& c : cases) {
        // Reading follows links, so for the linked destinations this compares the bytes of the
        // protected file itself.
        const std::string before = readFile(c.destination);
        EXPECT_EQ(bounceFailure([&] { bounceHere(source, std::nullopt, c.chain, c.destination, 0, c.guarded); }),
                  c.sentence)
                << c.name;
        EXPECT_EQ(readFile(c.destination), before) << c.name;
        EXPECT_EQ(bench.bridge.liveEffects(), 0) << c.name;
    }
    EXPECT_EQ(bench.leftovers(), std::vector<std::string>{});

    // An unrelated file is replaced once the new one is verified.
    bounceHere(source, std::nullopt, {bench.slot("gain")}, bench.folder / "kept.wav");
    const auto replaced = BounceBench::read(bench.folder / "kept.wav");
    ASSERT_EQ(replaced.frames(), 2000u);
    // The gain halves 0.5 to 0.25. No frame is cut, because the source is loud to its end.
    EXPECT_EQ(replaced.interleaved.front(), 0.25f);
}

TEST(EffectBounceTest, FileSystemFailuresPassThroughAndLeaveNothing) {
    BounceBench bench;
    const fs::path source = bench.sound("source.wav", 2, 8000, 600);
    writeFile(bench.folder / "kept.wav", "earlier bytes");
    // The destination's folder is missing: the writer's error.
    EXPECT_THROW(bounceHere(source, std::nullopt, {bench.slot("gain")}, bench.folder / "missing" / "out.wav"),
                 AudioFileError);
    // The heartbeat cannot be written: its error ends the render.
    EXPECT_THROW(EffectBounce::writeInProcess(source, std::nullopt, {bench.slot("gain")}, bench.folder / "kept.wav", 0,
                                              {}, bench.folder / "missing" / "heartbeat"),
                 PosixError);
    // The heartbeat's error came while rendering, before the finished file could replace this one.
    EXPECT_EQ(readFile(bench.folder / "kept.wav"), "earlier bytes");
    EXPECT_EQ(bench.leftovers(), std::vector<std::string>{});
    EXPECT_EQ(bench.bridge.liveEffects(), 0);
}

TEST(EffectBounceTest, TheHeartbeatBeatsAtTheFirstBlockAndAtMostOnceASecond) {
    BounceBench bench;
    // Ten blocks of 512 frames. The negative tail used below adds no further block, so the clock
    // is read ten times.
    const fs::path source = bench.sound("beat.wav", 2, 8000, 512 * 10);
    const fs::path heartbeat = bench.folder / "heartbeat";
    // Each block reads the virtual clock once, 400 ms later than the last.
    auto now = std::chrono::steady_clock::time_point{};
    ino_t seen = 0;
    int beats = 0;
    // Counts a beat when the path leads to a file with another inode. This works because a beat
    // puts a new file in place; rewriting the same file would keep the inode and go uncounted.
    const auto noteBeat = [&] {
        struct stat info {};
        if (::stat(heartbeat.c_str(), &info) == 0 && info.st_ino != seen) {
            seen = info.st_ino;
            ++beats;
        }
    };
    EffectBounce::Watch watch;
    watch.clock = [&] {
        // Looks before the time moves on, so this sees the beat of the block before.
        noteBeat();
        now += std::chrono::milliseconds(400);
        return now;
    };
    EffectBounce::writeInProcess(source, std::nullopt, {bench.slot("offset")}, bench.folder / "out.wav", -1, {},
                                 heartbeat, nullptr, watch);
    // The last block's beat has no later clock reading to notice it, so it is looked for once
    // more.
    noteBeat();
    // Block 0 beats at 400 ms. Blocks 1 and 2 come 400 and 800 ms later, too early; block 3 comes
    // 1200 ms later and beats, and the pattern repeats.
    EXPECT_EQ(beats, 4);  // blocks 0, 3, 6 and 9 of 10
}

TEST(EffectBounceTest, CancellingAtAnyCheckpointLeavesNothing) {
    BounceBench bench;
    const fs::path source = bench.sound("source.wav", 2, 8000, 70'000);
    const fs::path destination = bench.folder / "out.wav";
    writeFile(destination, "earlier bytes");
    std::vector<std::string> checkpoints;
    EffectBounce::Watch listing;
    listing.checkpoint = [&](std::string_view name) {
        // "block" is reported many times in a row, so repeats that follow each other are listed
        // once. The two gains still show up as two pairs of "effect" and "block".
        if (checkpoints.empty() || checkpoints.back() != name) checkpoints.emplace_back(name);
    };
    const EffectChain chain{bench.slot("gain"), bench.slot("gain")};
    EffectBounce::writeInProcess(bench.sound("silent.wav", 2, 8000, 70'000, 0.0f), std::nullopt, chain,
                                 bench.folder / "listed.wav", 0, {}, std::nullopt, nullptr, listing);
    EXPECT_EQ(checkpoints, (std::vector<std::string>{"read", "effect", "block", "effect", "block", "rendered",
                                                     "silence", "replace"}));
    writeFile(destination, "earlier bytes");
    for (const std::string& at : checkpoints) {
        const auto cancel = CancelToken::make();
        EffectBounce::Watch watch;
        watch.checkpoint = [&](std::string_view name) {
            // Cancels by name, so the first checkpoint with that name ends the bounce. Cancelling
            // at "replace", the last one, must still keep the earlier bytes.
            if (name == at) cancel->cancel();
        };
        // The token is passed as a plain pointer; the loop body holds it until the call has ended.
        EXPECT_THROW(EffectBounce::writeInProcess(bench.sound("silent.wav", 2, 8000, 70'000, 0.0f), std::nullopt,
                                                  chain, destination, 0, {source}, std::nullopt, cancel.get(), watch),
                     CancellationError)
                << at;
        EXPECT_EQ(readFile(destination), "earlier bytes") << at;
        EXPECT_EQ(bench.leftovers(), std::vector<std::string>{}) << at;
        EXPECT_EQ(bench.bridge.liveEffects(), 0) << at;
    }
}

}  // namespace
}  // namespace velk
