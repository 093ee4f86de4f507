// What the flat interface promises whichever standard stands behind a module:
// one table of the two test modules' gain plug-ins, every case run over both.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "BridgePlugins.hpp"
#include "BridgeReads.hpp"

namespace {

using namespace bridgetest;

// Holds what differs between the standards, so the tests need no branch on which one they run.
// Each row pairs a module with the ids and texts its gain plug-in is expected to give.
struct Standard {
    const char* name;
    std::string module;
    std::string gainClass;
    std::string category;
    std::string subCategories;
    std::uint32_t gainParameter;
    std::uint32_t unknownParameter;
    // The state block that holds what parameter_set set: a VST3 controller's
    // own, CLAP's only one.
    std::int32_t setValuesState;
};

// Built at the first call, when a test already runs, and kept until the process ends, so the
// references the tests hold while they loop stay valid.
const std::vector<Standard>& standards() {
    static const std::vector<Standard> table{
            {"VST3", bundlePath("VelkTestEffects"), velktest::classID(velktest::TestClass::Gain), "Audio Module Class",
             "Fx", velktest::gain, 999, 1},
            {"CLAP", clapPath("VelkTestEffects"), velktest::clap::gain, "", "audio-effect|stereo",
             velktest::clap::gainLevel, 999, 0},
    };
    return table;
}

ModuleHandle openModule(const Standard& standard) {
    return ModuleHandle(velk_vst3_module_open(standard.module.c_str()));
}

// The handle is null when creation fails. Tests declare the module before the effects made from
// it; locals are destroyed in reverse order, so the effects go first and the module closes last.
EffectHandle createGain(velk_vst3_module* module, const Standard& standard) {
    return EffectHandle(velk_vst3_effect_create(module, standard.gainClass.c_str()));
}

// The listed parameter of an id, read through its index.
ParameterRead parameterOf(velk_vst3_effect* effect, std::uint32_t id) {
    // An index may be refused without ending the list, so the search goes on past a result of 0
    // and matches by id, not by position. An id that is not listed gives an empty read, which
    // callers notice by its result.
    for (int i = 0; i < velk_vst3_parameter_count(effect); ++i)
        if (const ParameterRead read = readParameter(effect, i); read.result && read.id == id) return read;
    return {};
}

TEST(BridgeContract, TheGainClassIsListedAndCreatedByItsID) {
    for (const Standard& standard : standards()) {
        SCOPED_TRACE(standard.name);
        ModuleHandle module = openModule(standard);
        ASSERT_NE(module, nullptr);
        // Without this flag a module that listed no matching class would pass, since none of the
        // checks inside the loop would run.
        bool listed = false;
        for (int i = 0; i < velk_vst3_class_count(module.get()); ++i) {
            char id[257], name[64], category[32], subCategories[1024];
            // The letters show up in the comparison below if the call leaves the category
            // unwritten, which matters for CLAP, where it must come back empty.
            std::memset(category, 'x', sizeof category);
            // The result is tested first, so the id buffer is compared only once the call has
            // filled it.
            if (!velk_vst3_class_info(module.get(), i, id, name, category, subCategories) ||
                standard.gainClass != id)
                continue;
            listed = true;
            EXPECT_STREQ(name, "Velk Test Gain");
            EXPECT_EQ(category, standard.category);
            EXPECT_EQ(subCategories, standard.subCategories);
        }
        EXPECT_TRUE(listed);
        EXPECT_NE(createGain(module.get(), standard), nullptr);
        // An unknown id, an empty one and a null one are all refused with a null effect.
        EXPECT_EQ(velk_vst3_effect_create(module.get(), "velk.test.none"), nullptr);
        EXPECT_EQ(velk_vst3_effect_create(module.get(), ""), nullptr);
        EXPECT_EQ(velk_vst3_effect_create(module.get(), nullptr), nullptr);
    }
}

TEST(BridgeContract, ParametersReadAndSetNormalised) {
    for (const Standard& standard : standards()) {
        SCOPED_TRACE(standard.name);
        ModuleHandle module = openModule(standard);
        EffectHandle effect = createGain(module.get(), standard);
        const ParameterRead gain = parameterOf(effect.get(), standard.gainParameter);
        EXPECT_EQ(gain.result, 1);
        EXPECT_EQ(gain.title, u"Gain");
        EXPECT_EQ(gain.value, 1.0);
        EXPECT_EQ(gain.steps, 0);
        // The count itself is the first index past the end and must be refused.
        EXPECT_EQ(readParameter(effect.get(), velk_vst3_parameter_count(effect.get())).result, 0);
        // The value set must come back as exactly 0.2, with no rounding through the plug-in's own
        // range.
        ASSERT_EQ(velk_vst3_parameter_set(effect.get(), standard.gainParameter, 0.2), 1);
        EXPECT_EQ(parameterOf(effect.get(), standard.gainParameter).value, 0.2);
        EXPECT_EQ(velk_vst3_parameter_set(effect.get(), standard.unknownParameter, 0.5), 0);
    }
}

TEST(BridgeContract, AStateReadFromOneEffectRestoresItsValuesInAFreshOne) {
    for (const Standard& standard : standards()) {
        SCOPED_TRACE(standard.name);
        ModuleHandle module = openModule(standard);
        EffectHandle first = createGain(module.get(), standard);
        ASSERT_EQ(velk_vst3_parameter_set(first.get(), standard.gainParameter, 0.3), 1);
        // The block to save depends on the row: 1 for VST3, 0 for CLAP. The other VST3 block is
        // not the one that parameter_set changes.
        const StateRead state = readState(first.get(), standard.setValuesState);
        ASSERT_EQ(state.result, 1);
        ASSERT_FALSE(state.bytes.empty());

        EffectHandle second = createGain(module.get(), standard);
        // If a fresh effect already held the first one's values, the comparison after restoring
        // would prove nothing.
        ASSERT_NE(parameterValues(second.get()), parameterValues(first.get()));
        EXPECT_EQ(velk_vst3_state_set(second.get(), standard.setValuesState,
                                      reinterpret_cast<const std::uint8_t*>(state.bytes.data()), state.bytes.size()),
                  1);
        EXPECT_EQ(parameterValues(second.get()), parameterValues(first.get()));
    }
}

TEST(BridgeContract, AnEffectIsPreparedOnce) {
    for (const Standard& standard : standards()) {
        SCOPED_TRACE(standard.name);
        ModuleHandle module = openModule(standard);
        EffectHandle effect = createGain(module.get(), standard);
        // The two ways of preparing share one state: after either succeeds, both answer 0, even at
        // the same rate.
        EXPECT_EQ(velk_vst3_prepare(effect.get(), 48000), 1);
        EXPECT_EQ(velk_vst3_prepare(effect.get(), 48000), 0);
        EXPECT_EQ(velk_vst3_prepare_live(effect.get(), 48000), 0);
        // The first effect can no longer be prepared, so the other order needs an effect of its
        // own.
        EffectHandle live = createGain(module.get(), standard);
        EXPECT_EQ(velk_vst3_prepare_live(live.get(), 44100), 1);
        EXPECT_EQ(velk_vst3_prepare(live.get(), 44100), 0);
    }
}

TEST(BridgeContract, AGainChangeOfAQuarterScalesTheBlockAndStays) {
    for (const Standard& standard : standards()) {
        SCOPED_TRACE(standard.name);
        ModuleHandle module = openModule(standard);
        EffectHandle effect = createGain(module.get(), standard);
        ASSERT_EQ(velk_vst3_prepare(effect.get(), 48000), 1);
        Block block(512);
        // Processing overwrites the buffers in place, so the input is kept as a copy to compare
        // with.
        const Block input = block;
        const double value = 0.25;
        // The changes are parallel arrays of ids and values with their count, here one of each.
        ASSERT_EQ(velk_vst3_process(effect.get(), block.left.data(), block.right.data(), 512,
                                    &standard.gainParameter, &value, 1),
                  1);
        // A quarter is a power of two, so the product of a sample is exact and equality can be
        // asked without a tolerance. The check starts at frame 0: the change holds for the whole
        // block, with no ramp towards it.
        for (std::size_t i = 0; i < 512; ++i) {
            ASSERT_EQ(block.left[i], 0.25f * input.left[i]) << i;
            ASSERT_EQ(block.right[i], 0.25f * input.right[i]) << i;
        }
        // The second block carries no change and is shorter. Its last frame is still scaled by
        // 0.25, so the value is kept between calls and does not fall back to 1.
        Block next(100);
        const Block nextInput = next;
        ASSERT_EQ(velk_vst3_process(effect.get(), next.left.data(), next.right.data(), 100, nullptr, nullptr, 0), 1);
        EXPECT_EQ(next.left[99], 0.25f * nextInput.left[99]);
    }
}

TEST(BridgeContract, BlocksOfNoFramesOrOverTheLimitLeaveTheBuffersUntouched) {
    for (const Standard& standard : standards()) {
        SCOPED_TRACE(standard.name);
        ModuleHandle module = openModule(standard);
        EffectHandle effect = createGain(module.get(), standard);
        ASSERT_EQ(velk_vst3_prepare(effect.get(), 48000), 1);
        const double value = 0.25;
        // The test above processes 512 frames, so 513 is the first count over the limit; 0 and -1
        // are the other refusals.
        for (const int frames : {0, 513, -1}) {
            SCOPED_TRACE(frames);
            // With 600 frames, 513 would still fit, so a block processed by mistake shows as a
            // difference in the buffers and not as a write past their end.
            Block block(600);
            const Block before = block;
            EXPECT_EQ(velk_vst3_process(effect.get(), block.left.data(), block.right.data(), frames,
                                        &standard.gainParameter, &value, 1),
                      0);
            EXPECT_TRUE(block == before);
        }
    }
}

}  // namespace
