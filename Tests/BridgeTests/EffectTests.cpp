/*
 * Drives the VST3 side of the flat interface against test plug-ins that log each call made on
 * them. A test opens the module, creates an effect by class id, empties the log, takes one step
 * and compares what was logged, so the order of calls is part of what is checked. The cases follow
 * an effect's life: creation and teardown, parameters, state blocks and preparation. Block 0 is
 * the component's state and block 1 the controller's. The log is shared by the effects of the
 * module, so it must be read before a step whose calls are to be seen alone.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "BridgePlugins.hpp"
#include "BridgeReads.hpp"
#include "pluginterfaces/vst/ivsteditcontroller.h"

namespace {

using namespace bridgetest;
using velktest::TestClass;

// Replaces two characters, one byte of the id, and leaves the length as it was. The id is taken by
// value, so the caller's stays whole.
std::string classIDWith(std::string id, std::size_t at, const char* text) { return id.replace(at, 2, text); }

TEST(BridgeEffects, ClassIDsOfTheWrongLengthOrWithNonHexadecimalPairsCreateNothing) {
    ModuleHandle module = openEffects();
    const std::string gain = velktest::classID(TestClass::Gain);
    // A class id is 32 hexadecimal digits. The cases are one digit short, one too many, a pair
    // with no digit in it, a last pair whose second character alone is wrong, and nothing at all.
    for (const std::string& id : {gain.substr(0, 31), gain + "0", classIDWith(gain, 10, "ZZ"),
                                  classIDWith(gain, 30, "0G"), std::string()}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(velk_vst3_effect_create(module.get(), id.c_str()), nullptr);
    }
    EXPECT_EQ(velk_vst3_effect_create(module.get(), nullptr), nullptr);
    // Lower-case digits read as well.
    std::string lower = gain;
    // tolower is undefined for negative values, which a plain char can hold, hence the cast.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EffectHandle effect(velk_vst3_effect_create(module.get(), lower.c_str()));
    EXPECT_NE(effect, nullptr);
}

TEST(BridgeEffects, CreatingConnectsTheSeparateControllerAndSendsItTheComponentState) {
    ModuleHandle module = openEffects();
    pluginCalls();
    EffectHandle effect = createEffect(module.get(), TestClass::Connected);
    ASSERT_NE(effect, nullptr);
    EXPECT_NE(velk_vst3_controller(effect.get()), nullptr);
    const auto calls = pluginCalls();
    // Both halves are made and initialised before they are connected. The component sends its
    // greeting from within its own connect, so the controller must accept a message before its
    // connect is called. The component's state comes last, once the handler is set, and brings the
    // controller to the values the component holds.
    const std::vector<std::string> expected{
            "Connected.component.made",
            "Connected.component.initialize",
            "Connected.controller.made",
            "Connected.controller.initialize",
            "Connected.component.connect",
            "Connected.controller.notify(greeting,answer=42,ratio=0.5,word=velk,blob=3)",
            "Connected.controller.connect",
            "Connected.controller.setComponentHandler(handler)",
            "Connected.component.getState",
            "Connected.controller.setComponentState",
    };
    EXPECT_EQ(calls, expected);
}

TEST(BridgeEffects, DestroyingAPreparedEffectUndoesItsSetUpInOrder) {
    ModuleHandle module = openEffects();
    EffectHandle effect = createEffect(module.get(), TestClass::Connected);
    // Prepared first, so that there is processing and activity to undo; these two calls then come
    // first in the teardown.
    ASSERT_EQ(velk_vst3_prepare(effect.get(), 48000), 1);
    pluginCalls();
    effect.reset();
    // Set-up undone backwards: processing stops, then activity, then the connection is cut on both
    // sides while both objects still live. The controller loses its handler before it is
    // terminated, and it is gone before the component is terminated.
    const std::vector<std::string> expected{
            "Connected.component.setProcessing(0)",
            "Connected.component.setActive(0)",
            "Connected.component.disconnect",
            "Connected.controller.disconnect",
            "Connected.controller.setComponentHandler(null)",
            "Connected.controller.terminate",
            "Connected.controller.~",
            "Connected.component.terminate",
            "Connected.component.~",
    };
    EXPECT_EQ(pluginCalls(), expected);
}

TEST(BridgeEffects, AControllerInsideTheComponentIsUsedAndNotTerminatedTwice) {
    ModuleHandle module = openEffects();
    EffectHandle effect = createEffect(module.get(), TestClass::Single);
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(velk_vst3_parameter_count(effect.get()), velktest::parameterCount);
    pluginCalls();
    effect.reset();
    // Component and controller are one object here. Treated as two it would be terminated twice,
    // so the counts matter more than the order; the handler must still be cleared, once.
    const auto calls = pluginCalls();
    EXPECT_EQ(countOf(calls, "Single.component.terminate"), 1);
    EXPECT_EQ(countOf(calls, "Single.component.~"), 1);
    EXPECT_EQ(countOf(calls, "Single.component.setComponentHandler(null)"), 1);
}

TEST(BridgeEffects, ComponentsThatCannotBeMadeOrHaveNoProcessorGiveNoEffectAndLeakNothing) {
    ModuleHandle module = openEffects();
    pluginCalls();
    // No object came into being, so there is nothing to undo and nothing is logged.
    EXPECT_EQ(createEffect(module.get(), TestClass::Uncreatable), nullptr);
    EXPECT_TRUE(pluginCalls().empty());
    EXPECT_EQ(createEffect(module.get(), TestClass::NoProcessor), nullptr);
    // The component was initialised before its missing processor was noticed, so it is terminated
    // before it is released.
    const std::vector<std::string> expected{"NoProcessor.component.made", "NoProcessor.component.initialize",
                                            "NoProcessor.component.terminate", "NoProcessor.component.~"};
    EXPECT_EQ(pluginCalls(), expected);
}

TEST(BridgeEffects, AControllerThatCannotStartIsDroppedAndTheEffectWorksWithoutIt) {
    ModuleHandle module = openEffects();
    pluginCalls();
    EffectHandle effect = createEffect(module.get(), TestClass::Uncontrolled);
    ASSERT_NE(effect, nullptr);
    // An initialize that failed owes no terminate: the controller is only released. The component
    // is neither connected nor asked for its state, since nobody is there to receive it.
    const std::vector<std::string> expected{"Uncontrolled.component.made", "Uncontrolled.component.initialize",
                                            "Uncontrolled.controller.made", "Uncontrolled.controller.initialize",
                                            "Uncontrolled.controller.~"};
    EXPECT_EQ(pluginCalls(), expected);
    EXPECT_EQ(velk_vst3_controller(effect.get()), nullptr);
    // All that a controller answers for gives nothing from here on: the count, the parameters and
    // its state block. The component's own block, preparing and processing still work.
    EXPECT_EQ(velk_vst3_parameter_count(effect.get()), 0);
    std::uint32_t id = 0;
    std::uint16_t title[128];
    double value = 0;
    std::int32_t steps = 0;
    EXPECT_EQ(velk_vst3_parameter_info(effect.get(), 0, &id, title, &value, &steps), 0);
    EXPECT_EQ(velk_vst3_parameter_set(effect.get(), velktest::gain, 0.5), 0);
    std::uint8_t* bytes = nullptr;
    std::size_t count = 0;
    EXPECT_EQ(velk_vst3_state_get(effect.get(), 1, &bytes, &count), 0);
    EXPECT_EQ(velk_vst3_state_get(effect.get(), 0, &bytes, &count), 1);
    // The bytes belong to the caller after a successful read and go back through the bridge's own
    // function.
    velk_vst3_bytes_free(bytes);
    ASSERT_EQ(velk_vst3_prepare(effect.get(), 48000), 1);
    // The initialiser sets the first sample to 1 and the others to 0, so the check of left[0]
    // finds the one sample that matters.
    float left[8] = {1}, right[8] = {1};
    EXPECT_EQ(velk_vst3_process(effect.get(), left, right, 8, nullptr, nullptr, 0), 1);
    EXPECT_EQ(left[0], 1.0f);
}

TEST(BridgeParameters, HiddenAndReadOnlyParametersAreSkippedAtValidIndexes) {
    ModuleHandle module = openEffects();
    EffectHandle effect = createEffect(module.get(), TestClass::Gain);
    ASSERT_EQ(velk_vst3_parameter_count(effect.get()), velktest::parameterCount);
    // For this test plug-in the ids are also the indexes, so the same constants serve as both.
    const ParameterRead gain = readParameter(effect.get(), velktest::gain);
    EXPECT_EQ(gain.result, 1);
    EXPECT_EQ(gain.id, velktest::gain);
    EXPECT_EQ(gain.title, u"Gain");
    EXPECT_EQ(gain.value, 1.0);
    EXPECT_EQ(gain.steps, 0);
    const ParameterRead mode = readParameter(effect.get(), velktest::mode);
    EXPECT_EQ(mode.result, 1);
    EXPECT_EQ(mode.steps, velktest::modeSteps);
    // Hidden and read-only parameters keep their places in the count and answer 0. The others are
    // not moved up, so a result of 0 does not mean the end of the list.
    EXPECT_EQ(readParameter(effect.get(), velktest::hidden).result, 0);
    EXPECT_EQ(readParameter(effect.get(), velktest::meter).result, 0);
    EXPECT_EQ(readParameter(effect.get(), velktest::parameterCount).result, 0);
}

TEST(BridgeParameters, AnEditThePlugInReportsWinsUntilTheHostSetsTheParameter) {
    ModuleHandle module = openEffects();
    EffectHandle effect = createEffect(module.get(), TestClass::Gain);
    // The controller comes as an untyped pointer and is not released here; queryInterface below
    // adds a reference of its own, which is.
    auto* controller = static_cast<Steinberg::Vst::IEditController*>(velk_vst3_controller(effect.get()));
    ASSERT_NE(controller, nullptr);
    void* found = nullptr;
    ASSERT_EQ(controller->queryInterface(velktest::IVelkTestControl::iid, &found), Steinberg::kResultOk);
    auto* control = static_cast<velktest::IVelkTestControl*>(found);
    // The edit reaches the handler only; the controller still holds 1.0.
    ASSERT_EQ(control->reportEdit(velktest::gain, 0.7), Steinberg::kResultOk);
    control->release();
    EXPECT_EQ(controller->getParamNormalized(velktest::gain), 1.0);
    // Read twice, since looking at a reported edit must not use it up: both reads give 0.7 while
    // the controller itself still says 1.0.
    EXPECT_EQ(readParameter(effect.get(), velktest::gain).value, 0.7);
    EXPECT_EQ(readParameter(effect.get(), velktest::gain).value, 0.7);
    // The host's value replaces the reported edit. Were the edit kept, the read below would still
    // give 0.7 and not 0.2.
    ASSERT_EQ(velk_vst3_parameter_set(effect.get(), velktest::gain, 0.2), 1);
    EXPECT_EQ(readParameter(effect.get(), velktest::gain).value, 0.2);
}

TEST(BridgeParameters, SettingPassesAnyIDToThePlugInAndGivesItsAnswer) {
    ModuleHandle module = openEffects();
    EffectHandle effect = createEffect(module.get(), TestClass::Gain);
    pluginCalls();
    // The bridge does not look the id up: 999 reaches the controller, as the log shows, and the 0
    // is the controller's refusal.
    EXPECT_EQ(velk_vst3_parameter_set(effect.get(), 999, 0.5), 0);
    EXPECT_EQ(velk_vst3_parameter_set(effect.get(), velktest::mode, 0.5), 1);
    const std::vector<std::string> expected{"Gain.controller.setParamNormalized(999,0.5)",
                                            "Gain.controller.setParamNormalized(1,0.5)"};
    EXPECT_EQ(pluginCalls(), expected);
}

TEST(BridgeState, EmptyAndOversizedStatesGiveNothing) {
    ModuleHandle module = openEffects();
    EffectHandle empty = createEffect(module.get(), TestClass::EmptyState);
    const StateRead none = readState(empty.get(), 0);
    // Two different failures: 0 for a state with no bytes, -1 for one that is too large. Both
    // leave the output pointer null, so there is nothing to free.
    EXPECT_EQ(none.result, 0);
    EXPECT_TRUE(none.nullOut);
    EffectHandle huge = createEffect(module.get(), TestClass::HugeState);
    const StateRead tooLarge = readState(huge.get(), 0);
    EXPECT_EQ(tooLarge.result, -1);
    EXPECT_TRUE(tooLarge.nullOut);
    // Their controllers' states are ordinary.
    EXPECT_EQ(readState(huge.get(), 1).bytes.size(), velktest::parameterCount * sizeof(double));
    std::uint8_t* bytes = nullptr;
    // A missing output pointer gives 0 even for the state that otherwise gives -1, so the pointers
    // are checked before the size counts.
    EXPECT_EQ(velk_vst3_state_get(huge.get(), 0, &bytes, nullptr), 0);
    std::size_t count = 0;
    EXPECT_EQ(velk_vst3_state_get(huge.get(), 0, nullptr, &count), 0);
}

TEST(BridgeState, SettingChecksTheSizeAndTheComponentsAnswer) {
    ModuleHandle module = openEffects();
    EffectHandle gain = createEffect(module.get(), TestClass::Gain);
    EffectHandle refusing = createEffect(module.get(), TestClass::Refusing);
    const std::string state = readState(gain.get(), 0).bytes;
    ASSERT_FALSE(state.empty());
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(state.data());
    pluginCalls();
    // No bytes is a success that does nothing: the plug-in is not called.
    EXPECT_EQ(velk_vst3_state_set(gain.get(), 0, bytes, 0), 1);
    EXPECT_TRUE(pluginCalls().empty());
    // The size is checked before the bytes are read.
    EXPECT_EQ(velk_vst3_state_set(gain.get(), 0, bytes, (16u << 20) + 1), 0);
    // A null pointer with a count above zero is refused before the plug-in hears of it.
    EXPECT_EQ(velk_vst3_state_set(gain.get(), 0, nullptr, 4), 0);
    EXPECT_TRUE(pluginCalls().empty());
    EXPECT_EQ(velk_vst3_state_set(refusing.get(), 0, bytes, state.size()), 0);
    // The controller is not told of a state its component refused.
    EXPECT_EQ(pluginCalls(), std::vector<std::string>{"Refusing.component.setState"});
    // Once the component accepts the state, the controller is given it too, so both show the same
    // values.
    EXPECT_EQ(velk_vst3_state_set(gain.get(), 0, bytes, state.size()), 1);
    const std::vector<std::string> expected{"Gain.component.setState", "Gain.controller.setComponentState"};
    EXPECT_EQ(pluginCalls(), expected);
    // The controller's answer to its own state is not read.
    EXPECT_EQ(velk_vst3_state_set(gain.get(), 1, bytes, 3), 1);
}

TEST(BridgeState, AStateReadFromOneEffectRestoresTheSameValuesInAFreshOne) {
    ModuleHandle module = openEffects();
    EffectHandle first = createEffect(module.get(), TestClass::Gain);
    ASSERT_EQ(velk_vst3_parameter_set(first.get(), velktest::gain, 0.3), 1);
    // Two parameters are changed, so a restore that brought back only the first would be noticed.
    ASSERT_EQ(velk_vst3_parameter_set(first.get(), velktest::mode, 0.75), 1);
    const StateRead component = readState(first.get(), 0);
    const StateRead controller = readState(first.get(), 1);
    ASSERT_EQ(component.result, 1);
    ASSERT_EQ(controller.result, 1);

    EffectHandle second = createEffect(module.get(), TestClass::Gain);
    // The fresh effect must differ first, or the equality at the end would hold without any
    // restoring.
    ASSERT_NE(parameterValues(second.get()), parameterValues(first.get()));
    // The component's block goes first, since setting it also updates the controller; the
    // controller's own block then has the last word.
    EXPECT_EQ(velk_vst3_state_set(second.get(), 0, reinterpret_cast<const std::uint8_t*>(component.bytes.data()),
                                  component.bytes.size()),
              1);
    EXPECT_EQ(velk_vst3_state_set(second.get(), 1, reinterpret_cast<const std::uint8_t*>(controller.bytes.data()),
                                  controller.bytes.size()),
              1);
    EXPECT_EQ(parameterValues(second.get()), parameterValues(first.get()));
}

TEST(BridgePrepare, PreparingSetsUpStereoOnceAtTheRate) {
    ModuleHandle module = openEffects();
    EffectHandle effect = createEffect(module.get(), TestClass::Gain);
    pluginCalls();
    ASSERT_EQ(velk_vst3_prepare(effect.get(), 48000), 1);
    // The order is fixed: buses are arranged and switched before setupProcessing, which must come
    // before setActive, and setProcessing is last. The second audio input is switched off, and the
    // first input and output are switched on. The largest block is 512 frames, whatever the rate.
    const std::vector<std::string> expected{
            "Gain.component.setBusArrangements(3,0/3)",
            "Gain.component.activateBus(audio,in,1,0)",
            "Gain.component.activateBus(audio,in,0,1)",
            "Gain.component.activateBus(audio,out,0,1)",
            "Gain.component.setupProcessing(2,0,512,48000)",
            "Gain.component.setActive(1)",
            "Gain.component.setProcessing(1)",
    };
    EXPECT_EQ(pluginCalls(), expected);
    EXPECT_EQ(velk_vst3_prepare(effect.get(), 48000), 0);
    EXPECT_EQ(velk_vst3_prepare_live(effect.get(), 48000), 0);

    // The live variant passes 0 as the first number of setupProcessing where the other passes 2,
    // and the rate it was given. The instrument's event input is left switched off.
    EffectHandle live = createEffect(module.get(), TestClass::Instrument);
    pluginCalls();
    ASSERT_EQ(velk_vst3_prepare_live(live.get(), 44100), 1);
    const auto calls = pluginCalls();
    EXPECT_EQ(countOf(calls, "Instrument.component.activateBus(event,in,0,0)"), 1);
    EXPECT_EQ(countOf(calls, "Instrument.component.setupProcessing(0,0,512,44100)"), 1);
}

TEST(BridgePrepare, TheAnswersOfSetProcessingAndTheBusesDecide) {
    ModuleHandle module = openEffects();
    struct Case {
        TestClass which;
        int prepared;
    };
    // MonoInput and Unprocessing fail to prepare. Unnotified and Latent succeed, so not every
    // unusual answer of a plug-in is a refusal.
    for (const Case& c : {Case{TestClass::MonoInput, 0}, Case{TestClass::Unnotified, 1},
                          Case{TestClass::Unprocessing, 0}, Case{TestClass::Latent, 1}}) {
        SCOPED_TRACE(static_cast<int>(c.which));
        EffectHandle effect = createEffect(module.get(), c.which);
        EXPECT_EQ(velk_vst3_prepare(effect.get(), 48000), c.prepared);
        // A refused setProcessing leaves the effect active: it cannot be prepared again.
        EXPECT_EQ(velk_vst3_prepare(effect.get(), 48000), 0);
    }
    EffectHandle latent = createEffect(module.get(), TestClass::Latent);
    // Latency and tail can be read from an effect that was never prepared. The tail is the largest
    // 32-bit value and must come through unsigned and unclamped.
    EXPECT_EQ(velk_vst3_latency(latent.get()), 4800u);
    EXPECT_EQ(velk_vst3_tail(latent.get()), 0xFFFFFFFFu);
}

}  // namespace
