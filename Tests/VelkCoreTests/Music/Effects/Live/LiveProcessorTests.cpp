/*
 * Drives VST3LiveProcessor against a fake plug-in bridge that counts created effects, process
 * calls and sent parameter changes. A test describes its plug-in classes as JSON, LiveChainBundle
 * writes them to a temporary bundle, and slots made from it form the chain given to the processor.
 * The assertions then compare the bridge's counters with what the processor reports. Those
 * counters run on through a whole test, so an expected number includes what earlier lines caused.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "../../AllocationWatch.hpp"
#include "../HostJobFixture.hpp"
#include "TestSupport/FakePluginBridge.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkCore/Features/Music/Effects/VST3EditorSession.hpp"
#include "VelkCore/Features/Music/Effects/VST3Error.hpp"
#include "VelkCore/Features/Music/Effects/VST3Instance.hpp"
#include "VelkCore/Features/Music/Effects/Live/VST3LiveProcessor.hpp"

namespace velk {
namespace {

using namespace velk::test;
using LiveJson = nlohmann::json;

const std::string liveChainChanged = "The effects chain changed. Start a new preview session.";
const std::string liveInvalidBlock = "Invalid preview audio block.";

// A fake bundle "Chain.vst3" of the classes described, and slots of them.
struct LiveChainBundle {
    // Members are destroyed in reverse order, so the folder the plug-in paths point into goes
    // last. A processor declared after the bundle is gone before either.
    TempDir folder;
    FakePluginBridge bridge;
    std::vector<VST3Plugin> plugins;

    explicit LiveChainBundle(std::vector<LiveJson> classes) {
        for (std::size_t index = 0; index < classes.size(); ++index) {
            // Room for 32 hexadecimal digits and the ending zero. Counting starts at one, so the
            // first class gets 31 zeros and a 1.
            char id[33];
            std::snprintf(id, sizeof id, "%032zX", index + 1);
            classes[index]["id"] = id;
            classes[index]["name"] = "Effect " + std::to_string(index);
            classes[index]["subCategories"] = "Fx";
            plugins.push_back({(folder / "Chain.vst3").native(), id, "Effect " + std::to_string(index),
                               PluginKind::effect});
        }
        // Written after the loop, once each class has the id its plug-in entry refers to.
        FakePluginBridge::writeBundle(folder / "Chain.vst3", LiveJson{{"classes", classes}}.dump());
    }
    EffectSlot slot(std::size_t index, std::vector<VST3Parameter> parameters = {}) const {
        return EffectSlot::make(plugins[index], std::move(parameters));
    }
    // Holds only after the processors of a test were closed or destroyed, since the counters cover
    // whatever is still open.
    void expectAllClosed() const {
        EXPECT_EQ(bridge.openModules(), 0);
        EXPECT_EQ(bridge.liveEffects(), 0);
        EXPECT_EQ(bridge.openEditors(), 0);
    }
};

LiveJson liveParameters(int count) {
    LiveJson list = LiveJson::array();
    // Ids run from 1 to count and values start at 0.5, which is what tests compare against when
    // they expect nothing to have moved.
    for (int i = 0; i < count; ++i) list.push_back({{"id", i + 1}, {"title", "P"}, {"value", 0.5}});
    return list;
}

void processBlock(VST3LiveProcessor& processor, std::size_t frames) {
    std::vector<float> left(frames, 0.25f), right(frames, 0.25f);
    processor.process(left, right);
}

TEST(LiveProcessorTest, TailsAddUpToTenSecondsEachAndBypassedOnesAddNothing) {
    LiveChainBundle bundle({{{"tail", 2 * 44100}}, {{"tail", 15 * 44100}}, {{"tail", 0}}, {{"tail", 44100}}});
    EffectChain chain{bundle.slot(0), bundle.slot(1), bundle.slot(2), bundle.slot(3)};
    chain[3].bypass = true;
    VST3LiveProcessor processor(chain, 44100);
    // 2 seconds, plus 15 cut to 10, plus 0, with the bypassed fourth left out: 12 seconds. The
    // poll interval is 20 ms of audio, 44100 / 50 = 882 frames. The bypassed effect is prepared
    // all the same, hence four calls.
    EXPECT_EQ(processor.tailFrames(), 12 * 44100);
    EXPECT_EQ(processor.pollInterval(), 882);
    EXPECT_EQ(bundle.bridge.count("prepare_live"), 4);

    // Flipping bypass keeps every instance and recomputes the tail.
    chain[3].bypass = false;
    // Now the second is left out and the fourth counts: 2 + 0 + 1 = 3 seconds.
    chain[1].bypass = true;
    processor.update(chain);
    EXPECT_EQ(processor.tailFrames(), 3 * 44100);
    EXPECT_EQ(bundle.bridge.count("effect_create"), 4);
    EXPECT_EQ(bundle.bridge.liveEffects(), 4);

    // At 50 frames a second 20 ms is a single frame.
    EXPECT_EQ(VST3LiveProcessor({}, 50).pollInterval(), 1);
    EXPECT_EQ(VST3LiveProcessor({}, 44100).tailFrames(), 0);
}

TEST(LiveProcessorTest, UpdatesOfOtherEffectsAreRefusedAndChangeNothing) {
    LiveChainBundle bundle({{{"tail", 100}}, {{"tail", 200}}, {{"tail", 400}}});
    const EffectChain chain{bundle.slot(0), bundle.slot(1)};
    VST3LiveProcessor processor(chain, 44100);
    const EffectChain before = processor.snapshot();

    // Order, number, plug-in and even the plug-in's name must match the running chain. Taking over
    // the added slot would raise the tail from 300 to 700, while the swapped chain keeps 300 and
    // would show only in the snapshot.
    EffectChain swapped{chain[1], chain[0]};
    EffectChain added{chain[0], chain[1], bundle.slot(2)};
    EffectChain removed{chain[0]};
    EffectChain otherPlugin = chain;
    otherPlugin[1].plugin = bundle.plugins[2];
    EffectChain renamed = chain;
    renamed[0].plugin.name = "Renamed";
    for (const EffectChain& changed : {swapped, added, removed, otherPlugin, renamed}) {
        EXPECT_EQ(failureOf<VST3Error>([&] { processor.update(changed); }), liveChainChanged);
        EXPECT_EQ(processor.tailFrames(), 300);
        EXPECT_EQ(processor.snapshot(), before);
    }
    EXPECT_EQ(bundle.bridge.count("effect_create"), 2);
    processor.close();
    // A closed processor refuses even the chain it was made with.
    EXPECT_EQ(failureOf<VST3Error>([&] { processor.update(chain); }), liveChainChanged);
}

TEST(LiveProcessorTest, BlocksCarryOnlyParametersThatMoved) {
    LiveChainBundle bundle({{{"parameters", liveParameters(3)}, {"editor", true}}, {{"parameters", liveParameters(2)}}});
    EffectChain chain{bundle.slot(0, {{1, "P", 0.5, 0}, {2, "P", 0.5, 0}, {3, "P", 0.5, 0}}), bundle.slot(1)};
    VST3LiveProcessor processor(chain, 44100);

    processBlock(processor, 512);
    // The second slot lists no parameters of its own, yet its two values are sent as well: 3 + 2 =
    // 5.
    EXPECT_EQ(bundle.bridge.processChanges(), 5);  // every parameter of both
    processBlock(processor, 512);
    processBlock(processor, 512);  // polls (1,024 frames since the last), nothing moved
    EXPECT_EQ(bundle.bridge.processChanges(), 5);

    // An edit in the plug-in's own editor travels with the first block
    // after 20 ms of audio since the last poll.
    const auto session = processor.editor(chain[0].id);
    // Goes through the bridge as a plug-in's own report would, so the processor learns of 0.9 only
    // at its next poll.
    PluginBridge::current().parameterSet(session->instance().effect(), 2, 0.9);
    // The block that polled counts towards the next interval: 512 + 300 + 69 = 881 frames, one
    // short when the block of a single frame begins.
    processBlock(processor, 300);
    processBlock(processor, 69);
    processBlock(processor, 1);  // 882 frames since the poll: the next block polls
    EXPECT_EQ(bundle.bridge.processChanges(), 5);
    processBlock(processor, 16);
    EXPECT_EQ(bundle.bridge.processChanges(), 6);

    // An update polls at once: the value it set travels, the rest do not.
    chain[0].parameters[1].value = 0.75;
    processor.update(chain);
    processBlock(processor, 16);
    EXPECT_EQ(bundle.bridge.processChanges(), 7);
    processor.update(chain);
    processBlock(processor, 16);
    EXPECT_EQ(bundle.bridge.processChanges(), 7);
    EXPECT_EQ(processor.parameterValues()[0][1].value, 0.75);
}

TEST(LiveProcessorTest, BlocksBetweenPollsAllocateNothing) {
    LiveChainBundle bundle({{{"parameters", liveParameters(8)}, {"gain", 0.5}}, {{"parameters", liveParameters(8)}}});
    VST3LiveProcessor processor({bundle.slot(0), bundle.slot(1)}, 44100);
    std::vector<float> left(64, 0.5f), right(64, 0.5f);
    processor.process(left, right);  // the first block polls
    int allocations = 0;
    for (int block = 0; block < 13; ++block) {  // 13 × 64 < 882: no poll
        // A new watch for each block keeps the test's own work between blocks out of the count.
        const AllocationWatch watch;
        processor.process(left, right);
        allocations += watch.count();
    }
    EXPECT_EQ(allocations, 0);
    // The first block and the 13 after it pass through two effects: 14 × 2 = 28 calls. The buffers
    // are processed in place and the gain of 0.5 halves them 14 times, giving 0.5 / 16384.
    EXPECT_EQ(bundle.bridge.processCalls(), 28);
    EXPECT_FLOAT_EQ(left[0], 0.5f / 16384.0f);
}

TEST(LiveProcessorTest, RefusesBadBlocksAndPassesOnFailingEffects) {
    LiveChainBundle bundle({LiveJson::object(), {{"failsProcess", true}}, {{"nan", true}}});
    VST3LiveProcessor processor({bundle.slot(0)}, 44100);
    // One frame above the largest block of 512, channels of unequal length, and an empty block.
    // They are refused before an effect is called, so the call count stays 0.
    for (const auto& [leftFrames, rightFrames] :
         std::vector<std::pair<std::size_t, std::size_t>>{{513, 513}, {256, 255}, {0, 0}}) {
        std::vector<float> left(leftFrames), right(rightFrames);
        EXPECT_EQ(failureOf<VST3Error>([&] { processor.process(left, right); }), liveInvalidBlock) << leftFrames;
    }
    EXPECT_EQ(bundle.bridge.processCalls(), 0);

    VST3LiveProcessor failing({bundle.slot(1)}, 44100);
    EXPECT_EQ(failureOf<VST3Error>([&] { processBlock(failing, 8); }),
              "The effect could not play this sample. Original files are unchanged.");
    VST3LiveProcessor invalid({bundle.slot(0), bundle.slot(2)}, 44100);
    EXPECT_EQ(failureOf<VST3Error>([&] { processBlock(invalid, 8); }),
              "The effect produced invalid audio and was stopped.");
    // A failing effect raises an error but leaves the processor open; closing it is up to the
    // caller.
    EXPECT_FALSE(invalid.closed());
}

TEST(LiveProcessorTest, TooMuchLatencyClosesWhatWasMade) {
    LiveChainBundle bundle({LiveJson::object(), {{"latency", 30 * 1000}}, {{"latency", 30 * 1000 + 1}}});
    // At 1000 frames a second the limit is 30,000 frames, and exactly that much is still accepted.
    // The temporary processor is destroyed at the end of this statement.
    EXPECT_NO_THROW(VST3LiveProcessor({bundle.slot(0), bundle.slot(1)}, 1000));
    EXPECT_EQ(failureOf<VST3Error>([&] { VST3LiveProcessor({bundle.slot(0), bundle.slot(2), bundle.slot(1)}, 1000); }),
              "This effect reports more than 30 seconds of latency.");
    // Two effects from the accepted chain and two from the refused one. No destructor runs for an
    // object whose constructor threw, so the check below shows that construction itself cleaned
    // up.
    EXPECT_EQ(bundle.bridge.count("effect_create"), 4);  // the third slot never loads
    bundle.expectAllClosed();
}

TEST(LiveProcessorTest, EditorsAndSnapshotsUntilClosed) {
    LiveChainBundle bundle(std::vector<LiveJson>{{{"editor", true}, {"parameters", liveParameters(1)}, {"componentState", "C"}}});
    const EffectSlot slot = bundle.slot(0, {{1, "P", 0.25, 0}});
    VST3LiveProcessor processor({slot}, 44100);
    EXPECT_EQ(failureOf<VST3Error>([&] { processor.editor("00000000-0000-0000-0000-000000000000"); }),
              "The effect is no longer in the chain.");
    const auto session = processor.editor(slot.id);
    EXPECT_EQ(bundle.bridge.openEditors(), 1);
    const EffectChain snapshot = processor.snapshot();
    ASSERT_EQ(snapshot.size(), 1u);
    // The slot's 0.25 wins over the plug-in's initial 0.5, and the component state is read from
    // the plug-in.
    EXPECT_EQ(snapshot[0].parameters, (std::vector<VST3Parameter>{{1, "P", 0.25, 0}}));
    EXPECT_EQ(snapshot[0].componentState, (PluginState{{'C'}}));

    processor.close();
    // Closing twice is allowed: the effect is destroyed once, as the count below confirms.
    processor.close();
    EXPECT_TRUE(session->closed());
    EXPECT_EQ(failureOf<VST3Error>([&] { processor.snapshot(); }), "The effects session was closed.");
    EXPECT_EQ(failureOf<VST3Error>([&] { processor.editor(slot.id); }), "The effect is no longer in the chain.");
    EXPECT_EQ(failureOf<VST3Error>([&] { processBlock(processor, 8); }), liveInvalidBlock);
    // The last parameter values stay readable after closing, whereas a snapshot, which needs the
    // live effect, throws.
    EXPECT_EQ(processor.parameterValues(), (std::vector<std::vector<VST3Parameter>>{slot.parameters}));
    EXPECT_EQ(bundle.bridge.count("effect_destroy"), 1);
    bundle.expectAllClosed();
}

}  // namespace
}  // namespace velk
