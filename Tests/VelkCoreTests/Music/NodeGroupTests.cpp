/*
 * Checks frame-exact scheduling, volumes, the clock and the tap of a node group that shares an
 * engine with the sample player's voices. Buffers are scheduled from the test, the engine mixes
 * them into its output, and the tests read the rendered samples back. A manual output renders when
 * told to, so frame numbers are exact; one test uses a paced output to read the clock while time
 * runs. Finished buffers stay counted until collect() is called.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "AllocationWatch.hpp"
#include "VelkCore/Features/Music/Playback/AudioEngine.hpp"
#include "VelkCore/Features/Music/Playback/NodeGroup.hpp"
#include "VelkCore/Support/Concurrency/MainQueue.hpp"

using namespace velk;

namespace {

constexpr double graphRate = 48000;

// The tests that compare mixes exactly use values such as 0.125, 0.25 and 0.5, whose sums have no
// rounding error in a float.
std::shared_ptr<const AudioPCMBuffer> filled(std::int64_t frames, float value) {
    auto b = AudioPCMBuffer::makeProcessing(graphRate, 2, frames);
    b->frameLength = frames;
    std::fill(b->floats.begin(), b->floats.end(), value);
    return std::make_shared<const AudioPCMBuffer>(std::move(*b));
}

// The sequencer's group beside the sample player's four voices, on one
// output rendered by hand in blocks of the parameter's size.
class FrameScheduleTest : public ::testing::TestWithParam<int> {
protected:
    // makeOutput() runs while `engine` is being initialised and sets `output`. That member must
    // stay declared before `engine`, or its nullptr initialiser would run afterwards and wipe the
    // pointer.
    FrameScheduleTest() : engine(makeOutput(), queue, 4), group(24) {
        engine.addGroup(group);
        engine.start();
    }

    // The engine takes ownership; `output` is just a view of the same object, for rendering by
    // hand.
    std::unique_ptr<AudioOutput> makeOutput() {
        auto made = std::make_unique<ManualOutput>(graphRate);
        output = made.get();
        return made;
    }

    // The left channel of the next `frames` frames.
    std::vector<float> render(int frames) {
        auto planar = output->render(frames, GetParam());
        // The left channel comes first in the result, so cutting it to `frames` leaves that
        // channel alone.
        planar.resize(std::size_t(frames));
        return planar;
    }

    // A looped constant gives a steady level under the group's sounds, so the mix shows when the
    // group falls silent.
    void playVoice(int node, float value) {
        NodeSound sound;
        sound.loop = filled(1000, value);
        engine.play(node, std::move(sound));
    }

    ManualMainQueue queue;
    ManualOutput* output = nullptr;
    AudioEngine engine;
    NodeGroup group;
};

// The first buffer would run to 15,000, but the second cuts it at 13,000 and ends at 14,000. The
// silence there shows that the first does not resume. These edges fall inside blocks for both
// block sizes, so a start rounded to a block would fail.
TEST_P(FrameScheduleTest, BuffersStartAtTheirFrameAndALaterOneCutsAnEarlier) {
    group.schedule(0, filled(5000, 0.25f), 10'000);
    group.schedule(0, filled(1000, 0.5f), 13'000);
    group.schedule(1, filled(500, 0.125f), 20'000);
    const auto left = render(24'000);
    EXPECT_EQ(left[9999], 0.0f);
    EXPECT_EQ(left[10'000], 0.25f);
    EXPECT_EQ(left[12'999], 0.25f);
    EXPECT_EQ(left[13'000], 0.5f);
    EXPECT_EQ(left[13'999], 0.5f);
    EXPECT_EQ(left[14'000], 0.0f);
    EXPECT_EQ(left[19'999], 0.0f);
    EXPECT_EQ(left[20'000], 0.125f);
    EXPECT_EQ(left[20'499], 0.125f);
    EXPECT_EQ(left[20'500], 0.0f);
    group.collect();
    EXPECT_EQ(group.heldBuffers(), 0);
}

TEST_P(FrameScheduleTest, ABufferForAFramePassedStartsWithTheNextBlock) {
    render(1000);
    // Frame 500 has passed, so the buffer starts late but from its own beginning. Skipping the
    // missed 500 frames would leave nothing of its 100.
    group.schedule(3, filled(100, 0.5f), 500);
    const auto left = render(200);
    EXPECT_EQ(left[0], 0.5f);
    EXPECT_EQ(left[99], 0.5f);
    EXPECT_EQ(left[100], 0.0f);
}

TEST_P(FrameScheduleTest, StoppingTheGroupSilencesItAndDropsWhatWasQueued) {
    playVoice(0, 0.125f);
    group.schedule(0, filled(48'000, 0.25f), 0);
    // Still waiting when the group stops at frame 1000. In the next render, index 2500 is frame
    // 3500, where this buffer would have been heard.
    group.schedule(1, filled(1000, 0.5f), 3000);
    EXPECT_EQ(render(1000)[999], 0.375f);
    group.stopAll();
    const auto left = render(5000);
    EXPECT_EQ(left[0], 0.125f);
    EXPECT_EQ(left[2500], 0.125f);
    EXPECT_EQ(left[4999], 0.125f);
    group.collect();
    EXPECT_EQ(group.heldBuffers(), 0);
}

// 97 does not divide the frame numbers used, so block edges fall elsewhere than with 256.
INSTANTIATE_TEST_SUITE_P(Blocks, FrameScheduleTest, ::testing::Values(256, 97));

TEST(NodeGroupVolumeTest, GroupAndNodeVolumesScaleOnlyTheirOwn) {
    // A sample-player voice at 0.125 and two sequencer nodes at 0.25 and 0.5.
    struct Case {
        float group;
        float second;
        float mix;
    };
    // The group volume scales both of its nodes but not the voice: 0.125 + group * (0.25 + 0.5 *
    // second). With 0.5 and 1 that is 0.125 + 0.375 = 0.5.
    for (const Case c : {Case{1, 1, 0.875f}, Case{0.5f, 1, 0.5f}, Case{1, 0, 0.375f}, Case{0.5f, 0, 0.25f}}) {
        ManualMainQueue queue;
        NodeGroup group(24);
        AudioEngine engine(std::make_unique<ManualOutput>(graphRate), queue, 4);
        engine.addGroup(group);
        engine.start();
        NodeSound sound;
        sound.loop = filled(1000, 0.125f);
        engine.play(0, std::move(sound));
        group.schedule(0, filled(1000, 0.25f), 0);
        group.schedule(5, filled(1000, 0.5f), 0);
        group.setVolume(c.group);
        group.setNodeVolume(5, c.second);
        auto& output = static_cast<ManualOutput&>(engine.output());
        EXPECT_EQ(output.render(256)[100], c.mix) << c.group << " " << c.second;
    }
}

TEST(FrameClockTest, AManualOutputsClockIsWhatWasRendered) {
    ManualMainQueue queue;
    AudioEngine engine(std::make_unique<ManualOutput>(graphRate), queue, 4);
    engine.start();
    auto& output = static_cast<ManualOutput&>(engine.output());
    output.render(12'345, 97);
    EXPECT_DOUBLE_EQ(engine.hostSeconds(), 12'345 / graphRate);
    // Compared as a distance from the rendered frames: 0.1 s at 48,000 is 4800, wherever the clock
    // stands.
    EXPECT_EQ(engine.frame(engine.hostSeconds() + 0.1) - engine.renderedFrames(), 4800);
    output.render(1000);
    EXPECT_DOUBLE_EQ(engine.hostSeconds(), 13'345 / graphRate);
}

TEST(FrameClockTest, ReadingsOnAPacedOutputNeverGoBack) {
    ManualMainQueue queue;
    AudioEngine engine(std::make_unique<NullOutput>(graphRate, 256), queue, 4);
    engine.start();
    std::atomic<int> wentBack{0};
    // Each thread compares its own successive readings, and the shared counter is atomic because
    // both may add to it.
    const auto read = [&] {
        double last = engine.hostSeconds();
        for (int i = 0; i < 10'000; ++i) {
            const double now = engine.hostSeconds();
            if (now < last) wentBack.fetch_add(1);
            last = now;
        }
    };
    std::thread a(read);
    std::thread b(read);
    a.join();
    b.join();
    EXPECT_EQ(wentBack.load(), 0);
    while (engine.renderedFrames() == 0) std::this_thread::yield();
    // Read before the clock. The other way round, a block finished between the two readings could
    // put the count ahead of the time and fail the check below.
    const std::int64_t rendered = engine.renderedFrames();
    EXPECT_GE(engine.hostSeconds(), double(rendered) / graphRate);
    engine.stop();
}

TEST(NodeGroupTapTest, OneSecondOfTheMixComesOutInOrder) {
    ManualMainQueue queue;
    NodeGroup group(24);
    // Opened before anything is rendered, so the first block tapped begins at frame 0, as
    // `nextFrame` expects.
    group.openTap();
    AudioEngine engine(std::make_unique<ManualOutput>(graphRate), queue, 4);
    engine.addGroup(group);
    engine.start();
    auto rising = AudioPCMBuffer::makeProcessing(graphRate, 2, 48'000);
    rising->frameLength = 48'000;
    // Each sample is its own frame number, which a float holds exactly at this size, so a lost or
    // swapped frame shows.
    for (std::int64_t f = 0; f < 48'000; ++f) rising->floatChannel(0)[f] = rising->floatChannel(1)[f] = float(f);
    group.schedule(2, std::make_shared<const AudioPCMBuffer>(std::move(*rising)), 0);

    std::vector<float> tapped;
    std::int64_t nextFrame = 0;
    int gaps = 0;
    // Drains while the main thread renders. The vector and the counters belong to this thread
    // until the join, after which the test may read them.
    std::thread drainer([&] {
        while (tapped.size() < 48'000) {
            group.drainTap([&](const NodeGroup::TapBlock& block) {
                if (block.firstFrame != nextFrame) ++gaps;
                nextFrame = block.firstFrame + block.frames;
                tapped.insert(tapped.end(), block.left.begin(), block.left.begin() + block.frames);
            });
            std::this_thread::yield();
        }
    });
    auto& output = static_cast<ManualOutput&>(engine.output());
    std::vector<float> mixed = output.render(48'000, 256);
    drainer.join();
    mixed.resize(48'000);
    EXPECT_EQ(gaps, 0);
    EXPECT_EQ(group.tapDropped(), 0);
    EXPECT_EQ(tapped, mixed);
}

TEST(NodeGroupRenderTest, PlayingAndSchedulingAllocatesNothingOnTheRenderThread) {
    ManualMainQueue queue;
    NodeGroup group(24);
    AudioEngine engine(std::make_unique<ManualOutput>(graphRate), queue, 4);
    engine.addGroup(group);
    engine.start();
    for (int v = 0; v < 4; ++v) {
        NodeSound sound;
        sound.loop = filled(3000, 0.01f);
        engine.play(v, std::move(sound));
    }
    std::vector<std::shared_ptr<const AudioPCMBuffer>> notes;
    // Made before the watched loop. The longest is 4300 frames, and a node gets its next note
    // after 24 blocks of 512, or 12,288 frames, so each note ends before its node is used again.
    for (int n = 0; n < 24; ++n) notes.push_back(filled(2000 + 100 * n, 0.02f));
    auto& output = static_cast<ManualOutput&>(engine.output());
    std::vector<float> left(512), right(512);
    int allocations = 0;
    for (int block = 0; block < 400; ++block) {
        const int node = block % 24;
        // 700 frames ahead is past the coming block and 188 frames into the one after it, so
        // starts happen in mid-block.
        group.schedule(node, notes[std::size_t(node)], engine.renderedFrames() + 700);
        {
            // The scope holds just the render call; scheduling on the control side is not counted.
            const velk::test::AllocationWatch watch;
            output.renderInto(left.data(), right.data(), 512);
            allocations += watch.count();
        }
    }
    EXPECT_EQ(allocations, 0);
    EXPECT_GT(left[0], 0.0f);
    // Finished notes came back: at most what each node still plays.
    group.collect();
    EXPECT_LE(group.heldBuffers(), 24);
}

}  // namespace
