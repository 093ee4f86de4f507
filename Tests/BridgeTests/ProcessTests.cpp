/*
 * Sends audio blocks through the bridge's process call and checks the return code, the caller's
 * two sample arrays and the calls the test plug-ins logged. Most tests build a PreparedEffect,
 * process blocks in place and then read pluginCalls() to see what the plug-in was handed. One test
 * goes beneath the C interface and gives VelkHost::process an effect built by hand around a
 * processor defined here. Reading the log also empties it, so a test that counts calls depends on
 * when it was last read.
 */
#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <thread>
#include <vector>

#include "Bridge/VST3Bridge.hpp"
#include "BridgePlugins.hpp"
#include "BridgeReads.hpp"

namespace {

using namespace bridgetest;
using velktest::TestClass;

// The module is declared before the effect because members are initialised in that order and the
// effect is created from the module. Destruction runs the other way, so the effect goes while its
// module is still open.
struct PreparedEffect {
    ModuleHandle module = openEffects();
    EffectHandle effect;
    explicit PreparedEffect(TestClass which, double rate = 48000) : effect(createEffect(module.get(), which)) {
        // A constructor cannot use the ASSERT macros, since they return, so a failed prepare is
        // recorded and the test carries on.
        EXPECT_EQ(velk_vst3_prepare(effect.get(), rate), 1);
        // Drops the calls logged while creating and preparing, so that a test sees only what its
        // own process calls cause.
        pluginCalls();
    }
};

TEST(BridgeProcess, RefusedBlocksLeaveTheCallersArraysUntouched) {
    PreparedEffect gain(TestClass::Gain);
    PreparedEffect failing(TestClass::Failing);
    ModuleHandle module = openEffects();
    EffectHandle unprepared = createEffect(module.get(), TestClass::Gain);
    // Two usable entries, so that in the cases with a count of 2 the null pointer is the only
    // thing wrong.
    const std::uint32_t ids[2] = {0, 1};
    const double values[2] = {0.5, 0.5};
    struct Case {
        const char* name;
        velk_vst3_effect* effect;
        int frames;
        bool nullLeft, nullRight;
        const std::uint32_t* ids;
        const double* values;
        int count;
    };
    // Each case departs from an acceptable call in one respect. 513 is one more than the largest
    // block, 512, and still fits the 600 samples allocated below.
    for (const Case& c : {Case{"0 frames", gain.effect.get(), 0, false, false, ids, values, 0},
                          Case{"513 frames", gain.effect.get(), 513, false, false, ids, values, 0},
                          Case{"before prepare", unprepared.get(), 64, false, false, ids, values, 0},
                          Case{"null left", gain.effect.get(), 64, true, false, ids, values, 0},
                          Case{"null right", gain.effect.get(), 64, false, true, ids, values, 0},
                          Case{"count -1", gain.effect.get(), 64, false, false, ids, values, -1},
                          Case{"null ids", gain.effect.get(), 64, false, false, nullptr, values, 2},
                          Case{"null values", gain.effect.get(), 64, false, false, ids, nullptr, 2},
                          Case{"failing plug-in", failing.effect.get(), 64, false, false, ids, values, 0}}) {
        SCOPED_TRACE(c.name);
        Block block(600);
        // The copy covers all 600 samples of both channels, so the comparison also notices a write
        // beyond the frames asked for.
        const Block before = block;
        EXPECT_EQ(velk_vst3_process(c.effect, c.nullLeft ? nullptr : block.left.data(),
                                    c.nullRight ? nullptr : block.right.data(), c.frames, c.ids, c.values, c.count),
                  0);
        EXPECT_TRUE(block == before);
    }
    // The failing plug-in ran, and wrote its outputs, before it failed.
    EXPECT_EQ(callsStarting(pluginCalls(), "Failing.component.process").size(), 1u);
}

// A processor that writes nothing into its outputs, keeping the input it
// was given and the first output sample it saw.
class SilentProcessor final : public Steinberg::Vst::IAudioProcessor {
public:
    std::vector<float> seenLeft, seenRight;
    // Starts at a value the test does not expect, so a process call that never came cannot pass
    // for a cleared output.
    float outputAtStart = -1;

    Steinberg::tresult PLUGIN_API setBusArrangements(Steinberg::Vst::SpeakerArrangement*, Steinberg::int32,
                                                     Steinberg::Vst::SpeakerArrangement*, Steinberg::int32) override {
        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API getBusArrangement(Steinberg::Vst::BusDirection, Steinberg::int32,
                                                    Steinberg::Vst::SpeakerArrangement&) override {
        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API canProcessSampleSize(Steinberg::int32) override { return Steinberg::kResultOk; }
    Steinberg::uint32 PLUGIN_API getLatencySamples() override { return 0; }
    Steinberg::tresult PLUGIN_API setupProcessing(Steinberg::Vst::ProcessSetup&) override { return Steinberg::kResultOk; }
    Steinberg::tresult PLUGIN_API setProcessing(Steinberg::TBool) override { return Steinberg::kResultOk; }
    Steinberg::tresult PLUGIN_API process(Steinberg::Vst::ProcessData& data) override {
        const auto frames = static_cast<std::size_t>(data.numSamples);
        float** in = data.inputs[0].channelBuffers32;
        // Copied during the call, because the test compares the samples after process has returned
        // and the block has been overwritten.
        seenLeft.assign(in[0], in[0] + frames);
        seenRight.assign(in[1], in[1] + frames);
        outputAtStart = data.outputs[0].channelBuffers32[0][0];
        return Steinberg::kResultOk;
    }
    Steinberg::uint32 PLUGIN_API getTailSamples() override { return 0; }
    // A refused query must still set the caller's pointer to null, as the interface rules ask.
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID, void** object) override {
        *object = nullptr;
        return Steinberg::kNoInterface;
    }
    // The processor lives on the test's stack, so the count is a constant and releasing it never
    // deletes anything.
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }
};

TEST(BridgeProcess, APlugInThatWritesNothingGivesSilenceOverTheBlockAlone) {
    // Block lengths around the steps the input is taken in, and the largest,
    // each with the channels starting at several places within a cache line.
    for (const std::size_t start : {0, 1, 8, 15}) {
        for (const int frames : {1, 15, 16, 17, 31, 33, 100, 511, 512}) {
            SCOPED_TRACE(testing::Message() << "start " << start << ", frames " << frames);
            // Declared before the effect that points to it, so it is destroyed after the effect.
            SilentProcessor processor;
            VelkHost::Effect effect;  // as prepare leaves it: one bus each way
            effect.processor = &processor;
            effect.processing = true;
            effect.inputBuses = effect.outputBuses = 1;
            effect.inputDescriptions.resize(1);
            effect.outputDescriptions.resize(1);
            Block block(600);
            const Block before = block;
            ASSERT_EQ(VelkHost::process(effect, block.left.data() + start, block.right.data() + start, frames, nullptr,
                                        nullptr, 0),
                      1);
            const auto from = static_cast<std::ptrdiff_t>(start);
            const auto to = from + static_cast<std::ptrdiff_t>(frames);
            EXPECT_EQ(processor.seenLeft, std::vector<float>(before.left.begin() + from, before.left.begin() + to));
            EXPECT_EQ(processor.seenRight, std::vector<float>(before.right.begin() + from, before.right.begin() + to));
            // The outputs have to be cleared before the plug-in is called, since a plug-in that
            // leaves them alone would otherwise return whatever they held.
            EXPECT_EQ(processor.outputAtStart, 0.0f);
            for (std::size_t i = 0; i < block.left.size(); ++i) {
                // With start 8 and 17 frames, samples 8 to 24 must be zero, while 7 and 25 must
                // keep their old values.
                const bool inBlock = i >= start && i < start + static_cast<std::size_t>(frames);
                ASSERT_EQ(block.left[i], inBlock ? 0.0f : before.left[i]) << i;
                ASSERT_EQ(block.right[i], inBlock ? 0.0f : before.right[i]) << i;
            }
        }
    }
}

TEST(BridgeProcess, AGainChangeScalesTheBlock) {
    PreparedEffect gain(TestClass::Gain);
    Block block(512);
    const Block input = block;
    const std::uint32_t id = velktest::gain;
    // A quarter is a power of two, so scaling by it is exact in floating point and the samples can
    // be compared for equality.
    const double value = 0.25;
    ASSERT_EQ(velk_vst3_process(gain.effect.get(), block.left.data(), block.right.data(), 512, &id, &value, 1), 1);
    for (std::size_t i = 0; i < 512; ++i) {
        ASSERT_EQ(block.left[i], 0.25f * input.left[i]);
        ASSERT_EQ(block.right[i], 0.25f * input.right[i]);
    }
    // Without changes the plug-in keeps the value it was given.
    Block next(100);
    const Block nextInput = next;
    ASSERT_EQ(velk_vst3_process(gain.effect.get(), next.left.data(), next.right.data(), 100, nullptr, nullptr, 0), 1);
    EXPECT_EQ(next.left[99], 0.25f * nextInput.left[99]);
}

TEST(BridgeProcess, ChangesArriveAsOneQueueEachWithOnePointAtTheStart) {
    PreparedEffect gain(TestClass::Gain);
    Block block(64);
    // The gain's ID comes twice on purpose: the expected text has queues for 0, 1 and 0 again, in
    // the order given, so the repeated change is neither merged nor dropped.
    const std::uint32_t ids[3] = {velktest::gain, velktest::mode, velktest::gain};
    const double values[3] = {0.5, 0.75, 0.125};
    ASSERT_EQ(velk_vst3_process(gain.effect.get(), block.left.data(), block.right.data(), 64, ids, values, 3), 1);
    const auto calls = pluginCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_NE(calls[0].find(",queues=0:0.5@0x1;1:0.75@0x1;0:0.125@0x1,"), std::string::npos) << calls[0];
    // Asking for a second point or adding one is refused.
    EXPECT_NE(calls[0].find(",point1=2,addPoint=3)"), std::string::npos) << calls[0];
}

TEST(BridgeProcess, ThePlugInSeesTheRunningPositionTempoAndRate) {
    // The two effects run at different rates, 44100 here and the default 48000 below, and are
    // driven in turn, so each must keep a position of its own.
    PreparedEffect gain(TestClass::Gain, 44100);
    PreparedEffect failing(TestClass::Failing);
    for (int block = 0; block < 3; ++block) {
        Block samples(512);
        ASSERT_EQ(velk_vst3_process(gain.effect.get(), samples.left.data(), samples.right.data(), 512, nullptr,
                                    nullptr, 0),
                  1);
        EXPECT_EQ(velk_vst3_process(failing.effect.get(), samples.left.data(), samples.right.data(), 512, nullptr,
                                    nullptr, 0),
                  0);
    }
    // Read once for both effects, because a second read would no longer find these calls.
    const auto calls = pluginCalls();
    const std::vector<std::string> expected{
            "Gain.component.process(frames=512,mode=2,inputs=2,outputs=1,in1=0/silent,position=0,flags=0x2402,"
            "tempo=120,signature=4/4,rate=44100,queues=)",
            "Gain.component.process(frames=512,mode=2,inputs=2,outputs=1,in1=0/silent,position=512,flags=0x2402,"
            "tempo=120,signature=4/4,rate=44100,queues=)",
            "Gain.component.process(frames=512,mode=2,inputs=2,outputs=1,in1=0/silent,position=1024,flags=0x2402,"
            "tempo=120,signature=4/4,rate=44100,queues=)",
    };
    // Comparing the whole list checks the number and order of the calls too: three blocks of 512
    // frames start at 0, 512 and 1024.
    EXPECT_EQ(callsStarting(calls, "Gain.component.process"), expected);
    // A failed block does not move the position on.
    for (const std::string& call : callsStarting(calls, "Failing.component.process"))
        EXPECT_NE(call.find(",position=0,"), std::string::npos) << call;
}

TEST(BridgeProcess, AnEffectMayBeDrivenFromAThreadOfItsOwn) {
    PreparedEffect gain(TestClass::Gain);
    long worker = 0;
    std::thread thread([&] {
        // The kernel's thread ID, which can be matched as text with the one logged for the
        // plug-in's call.
        worker = ::syscall(SYS_gettid);
        Block block(32);
        EXPECT_EQ(velk_vst3_process(gain.effect.get(), block.left.data(), block.right.data(), 32, nullptr, nullptr, 0),
                  1);
    });
    // Joining comes before the reads below, since it is what makes the thread's write to worker
    // visible here.
    thread.join();
    std::vector<std::string> threads;
    // The second argument receives the thread of each logged call, at the same index as the call.
    const auto calls = pluginCalls("VelkTestEffects", &threads);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(threads[0], std::to_string(worker));
}

}  // namespace
