// CLAP effects through the flat interface: creation and destruction, the
// parameter list, parameter events, state, preparation, blocks and threads.
#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "BridgePlugins.hpp"
#include "BridgeReads.hpp"

namespace {

using namespace bridgetest;
namespace clap = velktest::clap;

// One CLAP effect of the test module, its log read up to now.
struct ClapEffect {
    // Declared before the effect, so it opens first and closes last: the effect is destroyed while
    // its module is still open.
    ModuleHandle module = openClapEffects();
    EffectHandle effect;
    explicit ClapEffect(const char* id, bool prepared = false) : effect(createClapEffect(module.get(), id)) {
        EXPECT_NE(effect, nullptr);
        if (prepared) {
            EXPECT_EQ(velk_vst3_prepare(effect.get(), 48000), 1);
        }
        // Reading empties the log, so a test sees the calls made after this point and not those of
        // creation or preparation.
        clapCalls();
    }
    velk_vst3_effect* get() const { return effect.get(); }
};

// The events text of the blocks logged since the last read ("0:0.25@0/56").
std::vector<std::string> blockEvents(const std::vector<std::string>& calls, const std::string& plugin = "gain") {
    // Gives one entry per block, "" for a block without events, so the position in the list is the
    // block's number.
    std::vector<std::string> events;
    for (const std::string& call : callsStarting(calls, plugin + ".process(")) {
        // The 8 is the length of ",events=". From "events=0:0.25@0/56,main=0" the text up to
        // ",main=" is kept: "0:0.25@0/56", where 0 is the parameter's id and 0.25 its plain value.
        const std::size_t start = call.find(",events=") + 8;
        events.push_back(call.substr(start, call.find(",main=") - start));
    }
    return events;
}

// Runs one block of fresh samples and drops the output; callers look at the result and the log.
// The change count is taken from `ids`, so `values` must be at least as long.
int processBlock(velk_vst3_effect* effect, std::vector<std::uint32_t> ids = {}, std::vector<double> values = {},
                 int frames = 64) {
    Block block(static_cast<std::size_t>(frames));
    return velk_vst3_process(effect, block.left.data(), block.right.data(), frames, ids.data(), values.data(),
                             static_cast<std::int32_t>(ids.size()));
}

// The kernel's thread id as text, the form in which the log names the thread of a call.
std::string thisThread() { return std::to_string(::syscall(SYS_gettid)); }

TEST(ClapEffects, CreatingGivesThePlugInTheHostRecordAndItsExtensions) {
    ModuleHandle module = openClapEffects();
    // Drops what opening the module logged, so the list below must match the creation alone.
    clapCalls();
    EffectHandle gain = createClapEffect(module.get(), clap::gain);
    ASSERT_NE(gain, nullptr);
    const std::vector<std::string> expected{
            "gain.made",
            "gain.init(host=Tessmere/Tessmere//1/1.2.10,extensions=clap.thread-check|clap.params|clap.state|"
            "clap.latency|clap.tail|clap.log|clap.audio-ports|clap.gui)",
    };
    EXPECT_EQ(clapCalls(), expected);
    // A CLAP effect has no separate controller to hand out, so the answer is null rather than an
    // error.
    EXPECT_EQ(velk_vst3_controller(gain.get()), nullptr);

    // A plug-in that cannot start is destroyed; one the factory cannot make leaves nothing.
    EXPECT_EQ(createClapEffect(module.get(), clap::uninitialising), nullptr);
    // The failed start must log three calls, made first and destroyed last, which shows that the
    // half-made instance is not leaked. The entry between them is not compared.
    const auto calls = clapCalls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0], "uninitialising.made");
    EXPECT_EQ(calls[2], "uninitialising.destroy");
    EXPECT_EQ(createClapEffect(module.get(), clap::uncreatable), nullptr);
    // The trailing space makes this an unknown id: ids are matched whole, and neither this nor the
    // uncreatable one may reach a plug-in instance.
    EXPECT_EQ(createClapEffect(module.get(), "velk.test.gain "), nullptr);
    EXPECT_TRUE(clapCalls().empty());
}

// The inner braces end the effect's life before the log is read. Stopping must be reported as the
// audio thread even though the test's own thread destroys the effect, and deactivation may only
// follow the stop.
TEST(ClapEffects, DestroyingStopsOnTheAudioThreadThenDeactivatesAndDestroys) {
    { ClapEffect gain(clap::gain, true); }
    const std::vector<std::string> expected{"gain.stop_processing(main=0,audio=1)", "gain.deactivate", "gain.destroy",
                                            "module.deinit"};
    // The log is read after the module has closed, so the library must still be loaded:
    // callsOfLibrary gives an empty list otherwise.
    EXPECT_EQ(clapCalls(), expected);
    // An effect never prepared is only destroyed.
    { ClapEffect gain(clap::gain); }
    EXPECT_EQ(clapCalls(), (std::vector<std::string>{"gain.destroy", "module.deinit"}));
}

TEST(ClapParameters, OnlyUsableParametersAreListedTitledByTheirGroupAndName) {
    ClapEffect gain(clap::gain);
    ASSERT_EQ(velk_vst3_parameter_count(gain.get()), clap::listedCount);
    struct Expected {
        std::uint32_t id;
        std::u16string title;
        double value;
        int steps;
    };
    // Values are normalized: Mode starts at 0.0 of its range and has modeMaximum steps, while 0
    // steps marks a continuous parameter. The third title joins the group's words and the name
    // with spaces.
    const Expected expected[] = {{clap::gainLevel, u"Gain", 1.0, 0},
                                 {clap::mode, u"Mode", 0.0, static_cast<int>(clap::modeMaximum)},
                                 {clap::attack, u"Filter Env Attack", 0.5, 0}};
    for (int i = 0; i < clap::listedCount; ++i) {
        SCOPED_TRACE(i);
        const ParameterRead read = readParameter(gain.get(), i);
        EXPECT_EQ(read.result, 1);
        EXPECT_EQ(read.id, expected[i].id);
        EXPECT_EQ(read.title, expected[i].title);
        EXPECT_EQ(read.value, expected[i].value);
        EXPECT_EQ(read.steps, expected[i].steps);
    }
    // The indices just outside the list, one before the first and one past the last, must fail.
    for (const int index : {-1, clap::listedCount}) EXPECT_EQ(readParameter(gain.get(), index).result, 0);
    // The left-out parameters cannot be set either.
    for (const std::uint32_t id : std::initializer_list<std::uint32_t>{clap::hidden, clap::meter, clap::flat,
                                                                       clap::endless, 999u})
        EXPECT_EQ(velk_vst3_parameter_set(gain.get(), id, 0.5), 0) << id;
}

// Index 4095 is the last one listed. The limit of 127 units leaves room for the closing zero in
// the 128 units that readParameter passes, so the name of 200 letters is cut to 127. A name in
// broken UTF-8 gives an empty title, yet the parameter stays listed and readable.
TEST(ClapParameters, AtMost4096IndicesAreReadAndTitlesAreUTF16OfAtMost127Units) {
    ClapEffect many(clap::many);
    ASSERT_EQ(velk_vst3_parameter_count(many.get()), 4096);
    EXPECT_EQ(readParameter(many.get(), 4095).id, 4095u);
    struct Case {
        int index;
        std::u16string title;
    };
    // Index 1 is named in broken UTF-8, 2 in 200 letters, 3 with umlauts.
    for (const Case& c : {Case{0, u"P0"}, Case{1, u""}, Case{2, std::u16string(127, u'a')}, Case{3, u"Größe"}}) {
        SCOPED_TRACE(c.index);
        const ParameterRead read = readParameter(many.get(), c.index);
        EXPECT_EQ(read.result, 1);
        EXPECT_EQ(read.title, c.title);
    }
}

TEST(ClapParameters, SettingSendsThePlainValueSteppedValuesRoundedHalvesAwayFromZero) {
    ClapEffect gain(clap::gain);
    struct Case {
        std::uint32_t id;
        double value;
        const char* sent;
        double reads;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const Case& c : {Case{clap::mode, 0.7, "1:7@0/56", 0.7}, Case{clap::mode, 0.74, "1:7@0/56", 0.7},
                          Case{clap::mode, 0.75, "1:8@0/56", 0.8}, Case{clap::mode, nan, "1:0@0/56", 0.0},
                          Case{clap::mode, 1.5, "1:10@0/56", 1.0}, Case{clap::mode, -2, "1:0@0/56", 0.0},
                          Case{clap::gainLevel, 0.125, "0:0.125@0/56", 0.125}}) {
        SCOPED_TRACE(c.value);
        ASSERT_EQ(velk_vst3_parameter_set(gain.get(), c.id, c.value), 1);
        EXPECT_EQ(clapCalls(), std::vector<std::string>{"gain.flush(events=" + std::string(c.sent) +
                                                        ",main=1,audio=0)"});
        // Reads back what was sent, not what was asked for; the comparison allows for the rounding
        // of a division such as 7 / 10.
        EXPECT_DOUBLE_EQ(parameterValues(gain.get())[c.id], c.reads);
    }
}

// Six blocks give six entries. The second repeats 0.25 and sends nothing. The third sends gain and
// mode, and the unlisted id is left out without failing the block.
TEST(ClapEvents, OnlyChangesFromTheKnownValueAreSent) {
    ClapEffect gain(clap::gain, true);
    ASSERT_EQ(processBlock(gain.get(), {clap::gainLevel}, {0.25}), 1);
    ASSERT_EQ(processBlock(gain.get(), {clap::gainLevel}, {0.25}), 1);
    ASSERT_EQ(processBlock(gain.get(), {clap::gainLevel, clap::mode, clap::hidden}, {0.5, 0.3, 0.1}), 1);
    // The value the plug-in reports in a block becomes known.
    ASSERT_EQ(clapPoke("gain", "report 0 0.75"), 1);
    // This block carries the plug-in's own report of 0.75. The next block passes 0.75 and sends
    // nothing; the last passes 0.5, which goes out although 0.5 was also the last value sent,
    // because the report has replaced it.
    ASSERT_EQ(processBlock(gain.get()), 1);
    ASSERT_EQ(processBlock(gain.get(), {clap::gainLevel}, {0.75}), 1);
    ASSERT_EQ(processBlock(gain.get(), {clap::gainLevel}, {0.5}), 1);
    const std::vector<std::string> expected{"0:0.25@0/56", "", "0:0.5@0/56;1:3@0/56", "", "", "0:0.5@0/56"};
    EXPECT_EQ(blockEvents(clapCalls()), expected);
}

// The flush before preparation made 0.25 the known value. The first block passes 0.25 again and
// must still send it, so preparation has to clear the known values.
TEST(ClapEvents, PreparingForgetsWhatWasSentBefore) {
    ClapEffect gain(clap::gain);
    ASSERT_EQ(velk_vst3_parameter_set(gain.get(), clap::gainLevel, 0.25), 1);
    ASSERT_EQ(velk_vst3_prepare(gain.get(), 48000), 1);
    clapCalls();
    ASSERT_EQ(processBlock(gain.get(), {clap::gainLevel}, {0.25}), 1);
    EXPECT_EQ(blockEvents(clapCalls()), std::vector<std::string>{"0:0.25@0/56"});
}

// Once prepared, a set is stored instead of flushed. The last set for an id wins, so 0.5 followed
// by 0.25 leaves 0.25 pending, and it is sent although the plug-in was already given 0.25 in the
// first block: pending values are not compared with known ones.
TEST(ClapEvents, SetsWhileProcessingWaitAndGoOnceWithTheNextBlock) {
    ClapEffect gain(clap::gain, true);
    ASSERT_EQ(processBlock(gain.get(), {clap::gainLevel}, {0.25}), 1);
    ASSERT_EQ(velk_vst3_parameter_set(gain.get(), clap::gainLevel, 0.5), 1);
    ASSERT_EQ(velk_vst3_parameter_set(gain.get(), clap::gainLevel, 0.25), 1);
    // The pending value is readable at once, before any block has carried it to the plug-in.
    EXPECT_EQ(readParameter(gain.get(), 0).value, 0.25);
    ASSERT_EQ(velk_vst3_parameter_set(gain.get(), clap::mode, 0.5), 1);
    // A change the caller passes for an id replaces its pending value.
    ASSERT_EQ(processBlock(gain.get(), {clap::mode}, {0.2}), 1);
    // A block without changes of its own shows that the pending values were used up by the one
    // before. In that one the caller's mode 0.2, sent as 2, comes ahead of the pending gain, and
    // the pending mode 0.5 is gone.
    ASSERT_EQ(processBlock(gain.get()), 1);
    const auto calls = clapCalls();
    EXPECT_TRUE(callsStarting(calls, "gain.flush").empty());
    const std::vector<std::string> expected{"0:0.25@0/56", "1:2@0/56;0:0.25@0/56", ""};
    EXPECT_EQ(blockEvents(calls), expected);
}

TEST(ClapState, EmptyOversizedAndRefusedStates) {
    struct Case {
        const char* plugin;
        int result;
    };
    // An empty state is a success, told from a failure by the result 1 and not by the pointer: all
    // three cases hand out null and a count of 0.
    for (const Case& c : {Case{clap::emptyState, 1}, Case{clap::hugeState, -1}, Case{clap::hugeWrite, -1}}) {
        SCOPED_TRACE(c.plugin);
        ClapEffect effect(c.plugin);
        const StateRead read = readState(effect.get(), 0);
        EXPECT_EQ(read.result, c.result);
        EXPECT_TRUE(read.nullOut);
    }
    ClapEffect gain(clap::gain);
    const StateRead state = readState(gain.get(), 0);
    ASSERT_EQ(state.result, 1);
    // The test plug-in saves one double for each of its parameters, the unlisted ones included.
    EXPECT_EQ(state.bytes.size(), clap::parameterCount * sizeof(double));
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(state.bytes.data());
    // There is no controller state.
    EXPECT_EQ(readState(gain.get(), 1).result, 0);
    EXPECT_EQ(velk_vst3_state_set(gain.get(), 1, bytes, state.bytes.size()), 0);
    // From here on an entry in the log would mean that a refused state had reached the plug-in.
    clapCalls();
    // One byte more than 16 MiB. The buffer is far shorter than the size claimed, so the refusal
    // must come from the size alone, before any byte is read.
    EXPECT_EQ(velk_vst3_state_set(gain.get(), 0, bytes, (16u << 20) + 1), 0);
    EXPECT_EQ(velk_vst3_state_set(gain.get(), 0, nullptr, 4), 0);
    EXPECT_TRUE(clapCalls().empty());
    // A short state is refused by the plug-in, and so is any by the refusing one.
    EXPECT_EQ(velk_vst3_state_set(gain.get(), 0, bytes, 3), 0);
    ClapEffect refusing(clap::refusing);
    EXPECT_EQ(velk_vst3_state_set(refusing.get(), 0, bytes, state.bytes.size()), 0);
    // The refusals above must leave the effect able to take a full state.
    EXPECT_EQ(velk_vst3_state_set(gain.get(), 0, bytes, state.bytes.size()), 1);
}

// After the load the second block sends gain 0.25 again, though that was the known value, and has
// no mode event, so the pending 0.5 was dropped. Otherwise a value set before the load would
// overwrite the one the state brought.
TEST(ClapState, ALoadedStateForgetsTheKnownAndPendingValues) {
    ClapEffect gain(clap::gain, true);
    ASSERT_EQ(processBlock(gain.get(), {clap::gainLevel}, {0.25}), 1);
    const StateRead state = readState(gain.get(), 0);
    ASSERT_EQ(state.result, 1);
    ASSERT_EQ(velk_vst3_parameter_set(gain.get(), clap::mode, 0.5), 1);
    ASSERT_EQ(velk_vst3_state_set(gain.get(), 0, reinterpret_cast<const std::uint8_t*>(state.bytes.data()),
                                  state.bytes.size()),
              1);
    ASSERT_EQ(processBlock(gain.get(), {clap::gainLevel}, {0.25}), 1);
    EXPECT_EQ(blockEvents(clapCalls()), (std::vector<std::string>{"0:0.25@0/56", "0:0.25@0/56"}));
}

// A mono main input, no ports at all and a refused start of processing each make preparation fail;
// additional ports do not.
TEST(ClapPrepare, PortsStartProcessingAndTheRenderModeDecide) {
    struct Case {
        const char* plugin;
        int prepared;
    };
    for (const Case& c : {Case{clap::monoInput, 0}, Case{clap::portless, 0}, Case{clap::unprocessing, 0},
                          Case{clap::ports, 1}}) {
        SCOPED_TRACE(c.plugin);
        ClapEffect effect(c.plugin);
        EXPECT_EQ(velk_vst3_prepare(effect.get(), 48000), c.prepared);
        // A second preparation is refused whether the first succeeded or failed, so an effect gets
        // one attempt.
        EXPECT_EQ(velk_vst3_prepare(effect.get(), 48000), 0);
    }
    clapCalls();
    ClapEffect offline(clap::gain);
    ASSERT_EQ(velk_vst3_prepare(offline.get(), 48000), 1);
    // The render mode must be set before activation. Activation announces blocks of 1 to 512
    // frames, and processing starts as the audio thread.
    const std::vector<std::string> expected{"gain.render(offline)", "gain.activate(48000,1,512)",
                                            "gain.start_processing(main=0,audio=1)"};
    EXPECT_EQ(clapCalls(), expected);
    ClapEffect live(clap::gain);
    ASSERT_EQ(velk_vst3_prepare_live(live.get(), 44100), 1);
    // The effect's constructor has emptied the log, so the front entry is the first call of the
    // live preparation.
    EXPECT_EQ(clapCalls().front(), "gain.render(realtime)");

    ClapEffect latent(clap::latent);
    // Latency and tail can be asked for without preparing the effect.
    EXPECT_EQ(velk_vst3_latency(latent.get()), 4800u);
    EXPECT_EQ(velk_vst3_tail(latent.get()), 96000u);
    EXPECT_EQ(velk_vst3_latency(live.get()), 0u);
    EXPECT_EQ(velk_vst3_tail(live.get()), 0u);
}

// The first input port carries the block and the two after it are flagged silent and constant.
// Both output ports are given buffers of their own, so what the plug-in writes to the second does
// not land in the caller's samples.
TEST(ClapProcess, ExtraPortsGetSharedSilenceOrBuffersOfTheirOwn) {
    ClapEffect ports(clap::ports, true);
    ASSERT_EQ(processBlock(ports.get()), 1);
    const auto calls = callsStarting(clapCalls(), "ports.process(");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_NE(calls[0].find(",in=2:live/1:silent+constant/4:silent+constant,out=2:own/3:own)"), std::string::npos)
            << calls[0];
}

TEST(ClapProcess, RefusedAndFailedBlocksLeaveTheBuffersAndThePositionAlone) {
    ClapEffect gain(clap::gain, true);
    ClapEffect failing(clap::failing, true);
    ClapEffect unprepared(clap::gain);
    const std::uint32_t id = clap::gainLevel;
    const double value = 0.5;
    struct Case {
        const char* name;
        velk_vst3_effect* effect;
        bool nullLeft, nullRight;
        const std::uint32_t* ids;
        const double* values;
        int count;
    };
    // Each case breaks one precondition, with the other arguments valid, except the last, where
    // the plug-in itself fails.
    for (const Case& c : {Case{"before prepare", unprepared.get(), false, false, &id, &value, 1},
                          Case{"null left", gain.get(), true, false, &id, &value, 1},
                          Case{"null right", gain.get(), false, true, &id, &value, 1},
                          Case{"count -1", gain.get(), false, false, &id, &value, -1},
                          Case{"null ids", gain.get(), false, false, nullptr, &value, 1},
                          Case{"null values", gain.get(), false, false, &id, nullptr, 1},
                          Case{"failing plug-in", failing.get(), false, false, &id, &value, 1}}) {
        SCOPED_TRACE(c.name);
        // The second round shows that a refusal changes nothing: the same call fails the same way
        // again.
        for (int round = 0; round < 2; ++round) {
            Block block(64);
            const Block before = block;
            EXPECT_EQ(velk_vst3_process(c.effect, c.nullLeft ? nullptr : block.left.data(),
                                        c.nullRight ? nullptr : block.right.data(), 64, c.ids, c.values, c.count),
                      0);
            EXPECT_TRUE(block == before);
        }
    }
    // Both the prepared and the unprepared gain log as "gain", so exactly three process entries
    // prove that no refused block reached either. Their positions 0, 512 and 1024 show that the
    // refusals did not move the position.
    for (int block = 0; block < 3; ++block) ASSERT_EQ(processBlock(gain.get(), {}, {}, 512), 1);
    const auto calls = clapCalls();
    const auto failed = callsStarting(calls, "failing.process(");
    // The failing plug-in is reached in both rounds, each time at position 0, since a block counts
    // only when it succeeds.
    ASSERT_EQ(failed.size(), 2u);
    for (const std::string& call : failed) EXPECT_NE(call.find(",steady=0,"), std::string::npos) << call;
    const auto blocks = callsStarting(calls, "gain.process(");
    ASSERT_EQ(blocks.size(), 3u);
    for (int block = 0; block < 3; ++block)
        EXPECT_NE(blocks[block].find(",steady=" + std::to_string(512 * block) + ","), std::string::npos)
                << blocks[block];
}

// Processing from a worker thread is answered as the audio thread, loading a state as the main
// thread.
TEST(ClapThreads, ThreadChecksAnswerByWhereTheBridgeCallsFrom) {
    ClapEffect gain(clap::gain, true);
    std::thread worker([&] { EXPECT_EQ(processBlock(gain.get()), 1); });
    worker.join();
    // An empty state, unlike a null pointer with a size above 0, is passed on to the plug-in,
    // which refuses it; the load entry below depends on that.
    ASSERT_EQ(velk_vst3_state_set(gain.get(), 0, nullptr, 0), 0);
    const auto calls = clapCalls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_NE(calls[0].find(",main=0,audio=1)"), std::string::npos) << calls[0];
    EXPECT_EQ(calls[1], "gain.load(main=1,audio=0)");
}

// Each case makes two requests and then two calls. The requests must merge into a single callback,
// run by the first call, and the second call must find nothing left to do. A request to flush is
// served in the same way as one for a callback.
TEST(ClapThreads, ACallbackAskedForElsewhereRunsOnceOnTheCallingThreadAtTheNextCall) {
    ClapEffect gain(clap::gain);
    std::uint8_t* bytes = nullptr;
    std::size_t size = 0;
    struct Case {
        const char* request;
        const char* call;
        std::function<void()> make;
    };
    const Case cases[] = {
            {"callback", "parameter_count", [&] { velk_vst3_parameter_count(gain.get()); }},
            {"flush", "parameter_info", [&] { readParameter(gain.get(), 0); }},
            {"callback", "parameter_set", [&] { velk_vst3_parameter_set(gain.get(), clap::gainLevel, 0.5); }},
            {"callback", "state_get", [&] {
                 velk_vst3_state_get(gain.get(), 0, &bytes, &size);
                 velk_vst3_bytes_free(bytes);
             }},
            {"flush", "state_set", [&] { velk_vst3_state_set(gain.get(), 0, nullptr, 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        ASSERT_EQ(clapPoke("gain", c.request), 1);
        ASSERT_EQ(clapPoke("gain", c.request), 1);
        // The request alone must not run the callback; it waits for a call through the interface.
        EXPECT_TRUE(clapCalls().empty());
        c.make();
        c.make();
        std::vector<std::string> threads;
        const auto calls = clapCalls("VelkTestEffects", &threads);
        ASSERT_FALSE(calls.empty());
        // The callback comes first in the log, ahead of whatever the call itself asks of the
        // plug-in.
        EXPECT_EQ(calls[0], "gain.on_main_thread(main=1,audio=0)");
        EXPECT_EQ(threads[0], thisThread());
        EXPECT_EQ(countOf(calls, "gain.on_main_thread(main=1,audio=0)"), 1);
    }
}

// The revealed parameter takes index 2, which the filter attack held before, so an index is good
// only until the next rescan, while ids stay valid. The id that could not be set while hidden is
// now accepted.
TEST(ClapThreads, ARescanFromAnotherThreadRebuildsTheListAtTheNextParameterCall) {
    ClapEffect gain(clap::gain);
    ASSERT_EQ(velk_vst3_parameter_count(gain.get()), clap::listedCount);
    ASSERT_EQ(clapPoke("gain", "reveal"), 1);
    ASSERT_EQ(velk_vst3_parameter_count(gain.get()), clap::listedCount + 1);
    EXPECT_EQ(readParameter(gain.get(), 2).id, clap::hidden);
    EXPECT_EQ(velk_vst3_parameter_set(gain.get(), clap::hidden, 0.25), 1);
}

TEST(ClapThreads, AResizeAskedForWithoutAnEditorIsRefused) {
    ClapEffect gain(clap::gain);
    // The 1 says that one live instance was found to act, not that the resize went through; the 0
    // in the log is the answer the plug-in got.
    ASSERT_EQ(clapPoke("gain", "resize 640 480"), 1);
    EXPECT_EQ(clapCalls(), std::vector<std::string>{"gain.request_resize=0"});
}

}  // namespace
