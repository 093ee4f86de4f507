/*
 * Drives a whole sample player by hand and checks both the samples it renders and the states it
 * reports. A play takes its buffer from the cache or decodes a file in the background, then starts
 * a voice on a manual output. Events from rendering and decoding wait on a manual queue until the
 * test runs it, so a test must render or wait for the decode first and run the queue after. The
 * later tests measure duration, frequency and spectrum of stretched and transposed tones.
 */
#include <gtest/gtest.h>

#include <fftw3.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "AllocationWatch.hpp"
#include "TestSupport/SoundFiles.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkCore/Features/Music/Playback/NodeGroup.hpp"
#include "VelkCore/Features/Music/Playback/SamplePlayer.hpp"
#include "VelkCore/Model/Editing/SampleEdit.hpp"
#include "VelkCore/Support/Concurrency/MainQueue.hpp"

using namespace velk;
using velk::test::SoundFormat;

namespace {

// A low rate keeps the arithmetic short: 8 frames are one millisecond.
constexpr double rate = 8000;

AudioBufferCache::Buffer constant(double seconds, float value, double at = rate) {
    auto b = AudioPCMBuffer::makeProcessing(at, 2, std::llround(seconds * at));
    b->frameLength = b->frameCapacity;
    std::fill(b->floats.begin(), b->floats.end(), value);
    return std::make_shared<AudioPCMBuffer>(std::move(*b));
}

// Each sample is its own index, so a rendered value tells which source frame was played.
AudioBufferCache::Buffer ramp(std::int64_t frames) {
    auto b = AudioPCMBuffer::makeProcessing(rate, 2, frames);
    b->frameLength = frames;
    for (std::int64_t i = 0; i < frames; ++i) b->floatChannel(0)[i] = b->floatChannel(1)[i] = float(i);
    return std::make_shared<AudioPCMBuffer>(std::move(*b));
}

class SamplePlayerTest : public ::testing::Test {
protected:
    // The player receives a factory for its output and a clock taken from the queue, so time in
    // the tests is the queue's time. The factory stores a plain pointer to the output, while the
    // player's side owns it.
    explicit SamplePlayerTest(double outputRate = rate)
        : player(queue, 4,
                 [this, outputRate] {
                     auto made = std::make_unique<ManualOutput>(outputRate);
                     output = made.get();
                     return made;
                 },
                 [this] { return std::chrono::duration<double>(queue.now()).count(); }) {
        // Keeps the reported states in order, so a test can also check that a state was not
        // reported.
        player.setStateObserver([this](const PlaybackState& s) { states.push_back(s); });
    }

    // A buffer the cache hands out for `name` (no such file exists, and none appears).
    std::filesystem::path cached(const std::string& name, AudioBufferCache::Buffer buffer) {
        const std::filesystem::path path = "/no/such/folder/" + name;
        // A cached buffer needs no decode, so play() can start the sound before it returns. Tests
        // that use cached sounds rely on this and do not wait.
        player.audioBufferCache()->store(std::move(buffer), path);
        return path;
    }

    // The left channel of `frames` rendered frames, events delivered after each block.
    std::vector<float> render(int frames, int block = 256) {
        std::vector<float> left;
        for (int done = 0; done < frames; done += block) {
            const int n = std::min(block, frames - done);
            // Asks for exactly one block, so the events of each block are handled before the next
            // is rendered, much as in a running program. The left channel is the first n samples.
            const auto out = output->render(n, n);
            left.insert(left.end(), out.begin(), out.begin() + n);
            queue.runPending();
        }
        return left;
    }

    ManualMainQueue queue;
    ManualOutput* output = nullptr;
    SamplePlayer player;
    std::vector<PlaybackState> states;
};

// The ASSERT leaves this helper at the first wrong sample, which avoids a message per frame; the
// calling test carries on.
void expectRun(const std::vector<float>& x, std::size_t from, std::size_t count, float value, const char* what) {
    for (std::size_t i = from; i < from + count; ++i) ASSERT_NEAR(x[i], value, 1e-5) << what << " at " << i;
}

}  // namespace

// The old sound holds full level for 24 frames, 3 ms at this rate, then drops by a quarter after
// each further 24 and is gone at 96. The new one adds 0.01 from the first frame, so both can be
// read from one mix.
TEST_F(SamplePlayerTest, ANewSoundStartsAtOnceWhileTheOldOneFadesInFourSteps) {
    const auto a = cached("a", constant(1, 1.0f));
    const auto b = cached("b", constant(1, 0.01f));
    // Starts as a real exception, so nullptr afterwards proves that the callback ran and reported
    // success. Other tests here use the same trick.
    std::exception_ptr failure = std::make_exception_ptr(1);
    player.play(1, a, 0, 1, 0, 0, 0, [&](std::exception_ptr e) { failure = e; });
    EXPECT_EQ(failure, nullptr);
    render(80);
    player.play(2, b);
    EXPECT_TRUE(player.state().isPlaying(2));
    const auto x = render(200);
    expectRun(x, 0, 24, 1.01f, "full");
    expectRun(x, 24, 24, 0.76f, "0.75");
    expectRun(x, 48, 24, 0.51f, "0.5");
    expectRun(x, 72, 24, 0.26f, "0.25");
    expectRun(x, 96, 104, 0.01f, "stopped");
    // The faded voice must be back in its default state, ready for another sound.
    EXPECT_EQ(player.pool().states[0], VoiceState{});
}

TEST_F(SamplePlayerTest, TheSequencersNodesSoundBesideTheVoicesOnTheSameOutput) {
    const auto a = cached("a", constant(1, 0.5f));
    NodeGroup& sequencer = player.sequencerNodes();
    ASSERT_EQ(sequencer.nodeCount(), SamplePlayer::sequencerNodeCount);
    player.play(1, a);
    // 0.01 s is 80 frames, so the buffer covers frames 100 to 179. Nothing has been rendered yet,
    // so these frames are also the indices into x.
    sequencer.schedule(23, constant(0.01, 0.25f), 100);
    const auto x = render(300);
    expectRun(x, 0, 100, 0.5f, "voice alone");
    expectRun(x, 100, 80, 0.75f, "both");
    expectRun(x, 180, 120, 0.5f, "voice again");
    sequencer.stopAll();
    expectRun(render(16), 0, 16, 0.5f, "voice plays on");
}

// Four starts occupy all four voices. The fifth has to wait while the first fading voice is
// brought to zero in five steps of 8 frames: 0.8, 0.6, 0.4, 0.2, 0. Until then the state still
// names sound 4 and the callback has not run.
TEST_F(SamplePlayerTest, AFifthStartRampsTheFirstFadingVoiceThenStarts) {
    const auto loud = cached("loud", constant(1, 1.0f));
    const auto quiet = cached("quiet", constant(1, 0.0f));
    const auto last = cached("last", constant(1, 0.5f));
    player.play(1, loud);
    for (std::int64_t id = 2; id <= 4; ++id) player.play(id, quiet);
    bool started = false;
    player.play(5, last, 0, 1, 0, 0, 0, [&](std::exception_ptr e) { started = !e; });
    EXPECT_FALSE(started);
    EXPECT_EQ(player.state().playingSampleID(), 4);
    // One block holds the whole ramp of 40 frames. Its end is reported when the queue runs
    // afterwards, and that is what starts the fifth sound.
    const auto x = render(40, 40);
    for (int step = 0; step < 5; ++step) expectRun(x, std::size_t(step * 8), 8, 0.8f - 0.2f * float(step), "ramp");
    EXPECT_TRUE(started);
    EXPECT_TRUE(player.state().isPlaying(5));
    expectRun(render(16), 0, 16, 0.5f, "fifth");
}

TEST_F(SamplePlayerTest, ASupersededDecodeReportsNothingAndNoState) {
    velk::test::TempDir dir;
    const auto file = dir / "slow.wav";
    ASSERT_TRUE(velk::test::writeSoundFile(file, SoundFormat::wavFloat, 8000, 1, std::vector<float>(8000, 0.3f)));
    int calls = 0;
    std::exception_ptr first = std::make_exception_ptr(1);
    // This file is not in the cache, so its decode is still open when the next play replaces it.
    // The callback must run exactly once, without an error, since being replaced is not a failure.
    player.play(1, file, 0, 1, 0, 0, 0, [&](std::exception_ptr e) { first = e, ++calls; });
    player.play(2, cached("b", constant(1, 0.1f)));
    // Both steps are needed, in this order: the wait lets the background decode finish, and
    // running the queue delivers its result.
    player.waitForDecode();
    queue.runPending();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(first, nullptr);
    for (const auto& s : states) EXPECT_FALSE(s.isPlaying(1));

    // A decode that fails while current reports its error.
    std::exception_ptr missing;
    player.play(3, dir / "missing.wav", 0, 1, 0, 0, 0, [&](std::exception_ptr e) { missing = e; });
    player.waitForDecode();
    queue.runPending();
    EXPECT_NE(missing, nullptr);
}

TEST_F(SamplePlayerTest, StartOffsetsAreLimitedToTheBuffer) {
    struct Case { double seconds; std::int64_t frame; };
    // The last valid frame is 99 of 100. Fractions are cut off, not rounded: 0.0051 s * 8000 =
    // 40.8 gives 40.
    for (const Case& c : {Case{100, 99}, Case{-1, 0}, Case{std::nan(""), 0}, Case{0.0051, 40}})
        EXPECT_EQ(SamplePlayer::startFrame(c.seconds, rate, 100), c.frame) << c.seconds;
    // An empty buffer gives 0, not the -1 that length minus one would suggest.
    EXPECT_EQ(SamplePlayer::startFrame(1, rate, 0), 0);

    player.play(1, cached("r", ramp(100)), 100);
    // The state reports the limited start, not the 100 s that were asked for.
    EXPECT_DOUBLE_EQ(player.state().startSeconds, 99 / rate);
    const auto x = render(4);
    EXPECT_EQ(x[0], 99.0f);
    EXPECT_EQ(x[1], 0.0f);
    EXPECT_FALSE(player.state().isAuditioning());  // the one frame has played
}

// A pass is 2000 frames of sound and 4000 of gap, 0.75 s together. The playhead has no position
// inside the gap, and at 0.8 s it is 0.05 s into the second pass.
TEST_F(SamplePlayerTest, ALoopRepeatsWithItsGapAndThePlayheadWraps) {
    player.setLooping(true);
    player.play(1, cached("c", constant(0.25, 1.0f)), 0, 1, 0, 0, 0.5);
    const auto x = render(12000);
    for (int pass = 0; pass < 2; ++pass) {
        expectRun(x, std::size_t(pass * 6000), 2000, 1.0f, "sound");
        expectRun(x, std::size_t(pass * 6000 + 2000), 4000, 0.0f, "gap");
    }
    const PlaybackState& s = player.state();
    EXPECT_TRUE(s.looping);
    EXPECT_DOUBLE_EQ(s.loopGap, 0.5);
    const double t0 = s.playing->startedAt;
    EXPECT_NEAR(*s.playhead(t0 + 0.1), 0.1, 1e-9);
    EXPECT_FALSE(s.playhead(t0 + 0.5));
    EXPECT_NEAR(*s.playhead(t0 + 0.8), 0.05, 1e-9);
}

// Starting at 2.0 s leaves frames 16,000 to 23,999, so the first pass is 8000 frames and the gap
// follows it. The next pass begins at source frame 0, not at the start offset.
TEST_F(SamplePlayerTest, ALateLoopPlaysTheRestItsGapThenWholePasses) {
    player.setLooping(true);
    player.play(1, cached("r", ramp(24000)), 2.0, 1, 0, 0, 0.5);
    const auto x = render(8000 + 4000 + 24000 + 100);
    EXPECT_EQ(x[0], 16000.0f);
    EXPECT_EQ(x[7999], 23999.0f);
    expectRun(x, 8000, 4000, 0.0f, "gap");
    EXPECT_EQ(x[12000], 0.0f);
    EXPECT_EQ(x[12001], 1.0f);
    EXPECT_EQ(x[12000 + 23999], 23999.0f);
    // The playhead counts the same gap after the first pass.
    const PlaybackState& s = player.state();
    // The shortened first pass lasts 1.0 s and the gap 0.5 s, so 1.75 s after the start the
    // playhead is at 0.25.
    EXPECT_NEAR(*s.playhead(s.playing->startedAt + 1.5 + 0.25), 0.25, 1e-9);
}

TEST_F(SamplePlayerTest, StopsReportIdleAndAnOutputFailureLeavesTheGraphUsable) {
    // Stopping with nothing playing still reports the idle state once.
    player.stop(false);
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(states.back(), PlaybackState{});

    const auto a = cached("a", constant(1, 0.5f));
    player.play(1, a);
    render(16);
    player.stop(false);
    EXPECT_EQ(player.state(), PlaybackState{});
    expectRun(render(16), 0, 16, 0.0f, "stopped");

    player.play(1, a);
    output->fail();
    // The failure reaches the player through the queue, so the state changes here and not inside
    // fail().
    queue.runPending();
    EXPECT_EQ(player.state(), PlaybackState{});
    AudioEngine* engine = player.engine();
    player.play(2, a);
    // The same engine object must go on working after the failure, not a replacement.
    EXPECT_EQ(player.engine(), engine);
    expectRun(render(16), 0, 16, 0.5f, "after failure");

    // A restart that cannot start is ignored; a play that cannot start reports it; the next play starts.
    output->fail();
    // Set before the queue runs, because the restart is tried there and uses up this refusal. The
    // second one is then left for play 3, and play 4 meets none.
    output->failNextStart("no device");
    queue.runPending();
    output->failNextStart("no device");
    std::exception_ptr error;
    player.play(3, a, 0, 1, 0, 0, 0, [&](std::exception_ptr e) { error = e; });
    EXPECT_NE(error, nullptr);
    player.play(4, a);
    expectRun(render(16), 0, 16, 0.5f, "started again");
}

TEST_F(SamplePlayerTest, RegionsWithTimingEditsDoNotTrackThePlayheadAndFilesStopAtTwoMinutes) {
    velk::test::TempDir dir;
    const auto file = dir / "long.wav";
    // 150 s long, so the limit of 120 s has something to cut off.
    ASSERT_TRUE(velk::test::writeSoundFile(file, SoundFormat::wav16, 8000, 1, std::vector<float>(150 * 8000, 0.25f)));
    player.play(1, file);
    player.waitForDecode();
    queue.runPending();
    EXPECT_DOUBLE_EQ(player.state().duration, 120.0);

    SampleEdit reversed;
    reversed.reverse = true;
    // The region starts at 1.0 s and lasts 3.0 s, as the reported duration shows. Reversed sound
    // does not run forward through the file, so the state offers no playhead for it.
    player.playRegion(2, file, 1.0, 3.0, 0, 0, std::nullopt, reversed);
    player.waitForDecode();
    queue.runPending();
    ASSERT_TRUE(player.state().isPlaying(2));
    EXPECT_FALSE(player.state().tracksPlayhead);
    EXPECT_FALSE(player.state().playhead(player.state().playing->startedAt + 0.5));
    EXPECT_DOUBLE_EQ(player.state().duration, 3.0);

    // The same region without an edit does track the playhead, from the given start of 2.5 s.
    player.playRegion(3, file, 1.0, 3.0, 0, 0, 2.5, std::nullopt);
    player.waitForDecode();
    queue.runPending();
    EXPECT_TRUE(player.state().tracksPlayhead);
    EXPECT_DOUBLE_EQ(player.state().startSeconds, 2.5);
}

namespace {

class TimePitchTest : public SamplePlayerTest {
protected:
    // The output runs at the rate of the tones, so the measured times and frequencies come from
    // the stretch and pitch settings alone.
    TimePitchTest() : SamplePlayerTest(44100) {}

    AudioBufferCache::Buffer sine(double hz, double seconds) {
        auto b = AudioPCMBuffer::makeProcessing(44100, 2, std::llround(seconds * 44100));
        b->frameLength = b->frameCapacity;
        for (std::int64_t i = 0; i < b->frameLength; ++i)
            b->floatChannel(0)[i] = b->floatChannel(1)[i] =
                0.5f * float(std::sin(2 * std::numbers::pi * hz * double(i) / 44100));
        return std::make_shared<AudioPCMBuffer>(std::move(*b));
    }

    // Frames until the sound falls silent for good, and its frequency from
    // the upward zero crossings of its middle half.
    static std::pair<double, double> measure(const std::vector<float>& x) {
        // Searching from the back finds the last audible sample, so quiet moments inside the
        // sound, such as zero crossings, do not end it early.
        std::size_t end = x.size();
        while (end > 0 && std::fabs(x[end - 1]) < 1e-3f) --end;
        std::size_t crossings = 0;
        // The middle half avoids the onset and the tail. For 1 s at 1000 Hz it covers about 0.5 s
        // with some 500 upward crossings, which gives 1000 per second again.
        const std::size_t a = end / 4, b = end * 3 / 4;
        for (std::size_t i = a + 1; i < b; ++i) crossings += x[i - 1] < 0 && x[i] >= 0;
        return {double(end) / 44100, double(crossings) / (double(b - a) / 44100)};
    }
};

}  // namespace

TEST_F(TimePitchTest, RateChangesTimeAndCentsChangePitch) {
    const auto tone = cached("sine", sine(1000, 1.0));
    struct Case { double rate, cents, seconds, hz; };
    // Double rate halves the time and keeps the pitch; 1200 cents double the frequency and keep
    // the time. The third case changes neither, as a reference.
    for (const Case& c : {Case{2, 0, 0.5, 1000}, Case{1, 1200, 1.0, 2000}, Case{1, 0, 1.0, 1000}}) {
        player.play(1, tone, 0, c.rate, c.cents);
        // 1.5 s is longer than the longest case, so each sound has ended before the next play and
        // no fading voice mixes into the measurement.
        const auto [seconds, hz] = measure(render(44100 * 3 / 2));
        EXPECT_NEAR(seconds, c.seconds, 0.06) << c.rate << " " << c.cents;
        EXPECT_NEAR(hz, c.hz, c.hz * 0.02) << c.rate << " " << c.cents;
        EXPECT_FALSE(player.state().isAuditioning());
    }
}

namespace {

// Where a steady tone's energy lies: the share within `band` Hz of `hz`, and
// the strongest frequency, over the middle of the sound (its onset and end
// left out), Hann-windowed and zero-padded to a fine grid.
struct ToneFocus {
    double share = 0;
    double peak = 0;
};

ToneFocus toneFocus(const std::vector<float>& x, std::size_t end, double hz, double band, double sampleRate) {
    // Leaves out a tenth at each end.
    const std::size_t from = end / 10, to = end - end / 10;
    const std::size_t n = to - from;
    // The smallest power of two that holds four times the samples. For 4 s of sound, n is 141,120
    // and the size 1,048,576, so the bins lie about 0.04 Hz apart, much finer than the 1 Hz
    // tolerance on the peak.
    std::size_t size = 1;
    while (size < 4 * n) size *= 2;
    std::vector<float> in(size, 0.0f);
    // The window fades both cut edges to zero. A hard cut would spread energy over the spectrum
    // and lower the share of a clean tone.
    for (std::size_t i = 0; i < n; ++i)
        in[i] = x[from + i] * float(0.5 - 0.5 * std::cos(2 * std::numbers::pi * double(i) / double(n - 1)));
    // A transform of real input yields size / 2 + 1 bins; the upper half would mirror them.
    std::vector<fftwf_complex> out(size / 2 + 1);
    // FFTW_ESTIMATE leaves the arrays untouched while planning. A measuring plan would overwrite
    // `in`, which is already filled.
    fftwf_plan plan = fftwf_plan_dft_r2c_1d(int(size), in.data(), out.data(), FFTW_ESTIMATE);
    fftwf_execute(plan);
    fftwf_destroy_plan(plan);
    double total = 0, near = 0, strongest = 0;
    ToneFocus focus;
    for (std::size_t k = 0; k < out.size(); ++k) {
        // The transform is unscaled, but the factor cancels in the share and does not move the
        // peak.
        const double power = double(out[k][0]) * out[k][0] + double(out[k][1]) * out[k][1];
        const double f = double(k) * sampleRate / double(size);
        total += power;
        if (std::fabs(f - hz) <= band) near += power;
        if (power > strongest) strongest = power, focus.peak = f;
    }
    // Silence has no energy to divide by and counts as a share of 0, which fails the tests' lower
    // limit.
    focus.share = total > 0 ? near / total : 0;
    return focus;
}

}  // namespace

// A steady tone keeps its note when played faster or slower, and moves by
// exactly the interval asked when transposed; the same input always renders
// to the same output, whatever the block sizes.
TEST_F(TimePitchTest, StretchedAndTransposedTonesStayOnTheirNote) {
    const double seconds = 4;
    const auto tone = cached("sine", sine(440, seconds));
    struct Case { double rate, cents, hz; };
    for (const Case& c : {Case{0.5, 0, 440}, Case{1.5, 0, 440}, Case{2, 0, 440}, Case{1, 1200, 880},
                          Case{1, -700, 440 * std::pow(2.0, -7.0 / 12)}}) {
        // Half a second more than the expected length, so a sound that runs too long shows in the
        // measured end. At rate 0.5 this is 8.5 s.
        const int frames = int(44100 * (seconds / c.rate + 0.5));
        player.play(1, tone, 0, c.rate, c.cents);
        const auto first = render(frames);
        player.play(1, tone, 0, c.rate, c.cents);
        // Blocks of 97 instead of 256 frames must give bit-identical samples, so no state may
        // depend on where a block ends.
        const auto second = render(frames, 97);
        EXPECT_TRUE(first == second) << "rate " << c.rate << " cents " << c.cents;
        std::size_t end = first.size();
        while (end > 0 && std::fabs(first[end - 1]) < 1e-3f) --end;
        EXPECT_NEAR(double(end) / 44100, seconds / c.rate, 0.05) << "rate " << c.rate << " cents " << c.cents;
        const ToneFocus focus = toneFocus(first, end, c.hz, 3, 44100);
        EXPECT_GE(focus.share, 0.85) << "rate " << c.rate << " cents " << c.cents;
        EXPECT_NEAR(focus.peak, c.hz, 1.0) << "rate " << c.rate << " cents " << c.cents;
    }
}

TEST_F(TimePitchTest, TheRenderThreadNeverAllocates) {
    const auto tone = cached("sine", sine(440, 2.0));
    player.setLooping(true);
    // One loop with changed rate and pitch and a gap, then a second that replaces it. The watched
    // blocks therefore cover the fade of the first as well as steady looping.
    player.play(1, tone, 0, 1.5, 300, -6, 0.2);
    player.play(2, tone, 0.5, 1, 0, 3, 0);
    std::vector<float> left(256), right(256);
    int allocations = 0;
    // 400 blocks of 256 + 1 frames are about 2.3 s. The second sound has 1.5 s left from its start
    // offset, so its loop also wraps while watched.
    for (int block = 0; block < 400; ++block) {
        {
            const velk::test::AllocationWatch watch;
            output->renderInto(left.data(), right.data(), 256);
            allocations += watch.count();
        }
        output->render(1);  // hands the events over, off the watched span
        queue.runPending();
    }
    EXPECT_EQ(allocations, 0);
    {
        // The watch does see allocations: the test's own rendering makes one.
        const velk::test::AllocationWatch watch;
        output->render(1);
        EXPECT_GE(watch.count(), 1);
    }
    // The looped sound is still playing, so the count of zero was not taken from an idle player.
    EXPECT_TRUE(player.state().isPlaying(2));
}
