#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include <nlohmann/json.hpp>

#include "HostJobFixture.hpp"
#include "TestSupport/FakePluginBridge.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkCore/Features/Music/Effects/VST3Error.hpp"
#include "VelkCore/Features/Music/Effects/VST3Instance.hpp"
#include "VelkCore/Features/Music/Effects/VST3PluginReading.hpp"
#include "VelkCore/Features/Music/Effects/Host/VST3Process.hpp"

namespace velk {
namespace {

using namespace velk::test;
using FakeBundleJson = nlohmann::json;

// One sentence covers every failed prepare: an impossible rate, a rate the plug-in refuses, a
// second prepare and a plug-in that fails outright.
const std::string stereoRefusalSentence = "This effect does not support stereo audio at this sample rate.";
const std::string stateTooLargeSentence = "The plug-in\u2019s settings are too large to save safely.";
// Written both into the bundle's JSON and into the plugin record, so the class that is asked for
// is the class the bundle lists.
const std::string fakeDelayID = "0123456789ABCDEF0123456789ABCDEF";

// One fake bundle "Delay.vst3" with one class, described by `plugin`.
struct FakeDelayBundle {
    TempDir folder;
    // Opening needs a bridge to exist: the test that creates none gets "Could not load Delay." for
    // a bundle written the same way.
    FakePluginBridge bridge;
    VST3Plugin plugin;

    // The id and the name are overwritten whatever the caller passes, the subcategories are only a
    // default, and a bundle that brings its own "classes" replaces the single Delay class. A
    // default argument is a JSON null, which turns into an object at the first assignment by key.
    explicit FakeDelayBundle(FakeBundleJson delay = {}, FakeBundleJson bundle = {}) {
        delay["id"] = fakeDelayID;
        delay["name"] = "Delay";
        if (!delay.contains("subCategories")) delay["subCategories"] = "Fx|Delay";
        // array() is spelled out because a bare brace list is ambiguous to the JSON library, which
        // may build an object or a copy from it.
        if (!bundle.contains("classes")) bundle["classes"] = FakeBundleJson::array({delay});
        FakePluginBridge::writeBundle(folder / "Delay.vst3", bundle.dump());
        plugin = VST3Plugin{(folder / "Delay.vst3/").native(), fakeDelayID, "Delay", PluginKind::effect};
    }
    // Meaningful only after the instances of this bundle are closed, since a live one still holds
    // its module and effect.
    void expectAllClosed() const {
        EXPECT_EQ(bridge.openModules(), 0);
        EXPECT_EQ(bridge.liveEffects(), 0);
        EXPECT_EQ(bridge.heldStates(), 0);
    }
};

// Closes twice and then lets the scope end, so the destructor runs as well before the counts are
// read. The effect and the module must still be released exactly once.
TEST(PluginInstanceTest, OpensAndClosesOnce) {
    FakeDelayBundle bundle;
    {
        VST3Instance instance(bundle.plugin);
        // The plugin's path ends in "/", but the bridge receives it without the slash.
        EXPECT_EQ(bundle.bridge.calls().front(), "module_open " + (bundle.folder / "Delay.vst3").string());
        EXPECT_EQ(bundle.bridge.liveEffects(), 1);
        instance.close();
        instance.close();
        EXPECT_TRUE(instance.closed());
    }
    EXPECT_EQ(bundle.bridge.count("effect_destroy"), 1);
    EXPECT_EQ(bundle.bridge.count("module_close"), 1);
    bundle.expectAllClosed();
}

// A constructor that throws leaves the caller no instance to close, so whatever was opened must be
// released on the way out. The second bundle gets further than the first: its module opens before
// the effect fails to start, so one module_close is expected.
TEST(PluginInstanceTest, OpeningFailuresLeaveNothingOpen) {
    FakeDelayBundle missing(FakeBundleJson{}, FakeBundleJson{{"opens", false}});
    EXPECT_EQ(failureOf<VST3Error>([&] { VST3Instance{missing.plugin}; }), "Could not load Delay.");
    missing.expectAllClosed();

    FakeDelayBundle stuck(FakeBundleJson{{"starts", false}});
    EXPECT_EQ(failureOf<VST3Error>([&] { VST3Instance{stuck.plugin}; }), "Could not start Delay.");
    EXPECT_EQ(stuck.bridge.count("module_close"), 1);
    stuck.expectAllClosed();
}

// The bundle on disk is well formed and no bridge object is created, so the missing bridge is the
// only cause of the failure.
TEST(PluginInstanceTest, NoInstalledBridgeLoadsNothing) {
    TempDir folder;
    FakePluginBridge::writeBundle(folder / "Delay.vst3", R"({"classes": [{"id": "A", "name": "Delay"}]})");
    EXPECT_EQ(failureOf<VST3Error>([&] { VST3Instance{VST3Plugin{folder / "Delay.vst3", "A", "Delay"}}; }),
              "Could not load Delay.");
}

// Zero, negative, infinite and NaN rates are turned down before the bridge is asked, while 48000
// is a proper rate that the fake plug-in itself refuses. Both routes end in the same sentence.
TEST(PluginInstanceTest, PrepareRefusesBadRatesWithoutCallingTheBridge) {
    FakeDelayBundle bundle(FakeBundleJson{{"refusedRates", {48000}}});
    VST3Instance instance(bundle.plugin);
    for (const double rate : {0.0, -44100.0, std::numeric_limits<double>::infinity(), std::nan("")}) {
        EXPECT_EQ(failureOf<VST3Error>([&] { instance.prepare(rate, false); }), stereoRefusalSentence) << rate;
    }
    EXPECT_EQ(bundle.bridge.count("prepare") + bundle.bridge.count("prepare_live"), 0);

    EXPECT_EQ(failureOf<VST3Error>([&] { instance.prepare(48000, false); }), stereoRefusalSentence);
    // An empty string from failureOf means nothing was thrown. The refusals above did not use up
    // the instance, and passing true ends in prepare_live.
    EXPECT_EQ(failureOf<VST3Error>([&] { instance.prepare(44100, true); }), "");
    EXPECT_EQ(bundle.bridge.count("prepare_live"), 1);
    // The same call that has just succeeded is refused the second time, so a prepared instance
    // cannot be prepared again.
    EXPECT_EQ(failureOf<VST3Error>([&] { instance.prepare(44100, true); }), stereoRefusalSentence);
    instance.close();
}

// Keeps "no state" and "empty state" apart: an "absent" reply gives nullopt, a "null" reply gives
// a vector of no bytes. The reply is freed once in each case, also when there was nothing to read
// or the read throws.
TEST(PluginInstanceTest, StatesAreReadAsTheBridgeAnswersAndAlwaysFreed) {
    struct Case {
        const char* reply;
        PluginState expected;
        std::string failure;
    };
    const Case cases[] = {
        {"bytes", std::vector<std::uint8_t>{'a', 'b'}, ""},
        {"absent", std::nullopt, ""},
        {"null", std::vector<std::uint8_t>{}, ""},
        {"tooLarge", std::nullopt, stateTooLargeSentence},
    };
    for (const Case& c : cases) {
        FakeDelayBundle bundle(FakeBundleJson{{"componentState", "ab"}, {"componentReply", c.reply}});
        VST3Instance instance(bundle.plugin);
        // Stays nullopt when state() throws, which is why the "tooLarge" row expects nullopt
        // beside its sentence.
        PluginState read;
        EXPECT_EQ(failureOf<VST3Error>([&] { read = instance.state(false); }), c.failure) << c.reply;
        EXPECT_EQ(read, c.expected) << c.reply;
        EXPECT_EQ(bundle.bridge.count("bytes_free"), 1) << c.reply;
        instance.close();
        bundle.expectAllClosed();
    }
}

// The class does describe a controller state, "x", yet asking for it with true gives nullopt
// because the bundle is a CLAP.
TEST(PluginInstanceTest, AClapControllerHasNoState) {
    TempDir folder;
    FakePluginBridge bridge;
    FakePluginBridge::writeBundle(folder / "Verb.clap",
                                  R"({"classes": [{"id": "org.verb", "name": "Verb", "controllerState": "x"}]})");
    VST3Instance instance(VST3Plugin{folder / "Verb.clap", "org.verb", "Verb"});
    EXPECT_EQ(instance.state(true), std::nullopt);
}

TEST(PluginInstanceTest, SlotsRestoreStatesThenSanitisedValues) {
    FakeDelayBundle bundle(FakeBundleJson{{"parameters", {{{"id", 1}, {"title", "Mix"}}, {{"id", 2}, {"title", "Time"}}}}});
    EffectSlot slot = EffectSlot::make(bundle.plugin, {{1, "Mix", 1.7, 0}, {2, "Time", std::nan(""), 0}, {9, "?", 0.5, 0}});
    slot.componentState = std::vector<std::uint8_t>{1, 2, 3};
    slot.controllerState = std::vector<std::uint8_t>{4};
    VST3Instance instance(slot);
    const std::vector<std::string> calls = bundle.bridge.calls();
    // Opening logs calls of its own, so only the last five are compared; a call added after the
    // parameters would shift this window.
    const std::vector<std::string> restoring(calls.end() - 5, calls.end());
    // state_set logs 0 for the component or 1 for the controller, then the byte count. Parameter 9
    // is sent although the plug-in declares only 1 and 2, and it does not show up in the values
    // read back.
    EXPECT_EQ(restoring, (std::vector<std::string>{"state_set 0 3", "state_set 1 1", "parameter_set 1 1",
                                                   "parameter_set 2 0", "parameter_set 9 0.5"}));
    const auto values = instance.parameterValues();
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(values[0].value, 1);
    EXPECT_EQ(values[1].value, 0);
    instance.close();
}

// A state that is absent, empty or above 16,777,216 bytes (16 MiB) is left out without an error,
// unlike an oversized state being read, which throws. The limit itself still passes.
TEST(PluginInstanceTest, StateRestoreSkipsEmptyAndOversizedStates) {
    FakeDelayBundle bundle;
    const auto restoring = [&](PluginState state) {
        EffectSlot slot = EffectSlot::make(bundle.plugin, {});
        slot.componentState = std::move(state);
        // The bridge's log grows across the calls of this lambda, so the difference counts the
        // current instance alone.
        const int before = bundle.bridge.count("state_set");
        VST3Instance instance(slot);
        instance.close();
        return bundle.bridge.count("state_set") - before;
    };
    EXPECT_EQ(restoring(std::nullopt), 0);
    EXPECT_EQ(restoring(std::vector<std::uint8_t>{}), 0);
    EXPECT_EQ(restoring(std::vector<std::uint8_t>(16'777'217)), 0);
    EXPECT_EQ(restoring(std::vector<std::uint8_t>(16'777'216)), 1);
    // The two calls after state_set are the effect_destroy and module_close of closing; with no
    // parameters in the slot nothing else comes between.
    EXPECT_EQ(bundle.bridge.calls().end()[-3], "state_set 0 16777216");
}

// Covers the limits on count, value and steps. Of 5000 declared parameters the first 4096 are
// read, and one of those is hidden, which leaves 4095.
TEST(PluginInstanceTest, ParametersAreReadWithinTheirLimits) {
    const std::string fullTitle(128, 'T');
    FakeDelayBundle bundle(FakeBundleJson{{"parameterCount", 5000},
                        {"parameters",
                         {{{"id", 7}, {"title", fullTitle}, {"value", 2.5}, {"steps", -3}},
                          {{"id", 8}, {"title", "Hidden"}, {"hidden", true}},
                          {{"id", 9}, {"title", "Z\u00FCge \U0001F3B5"}, {"value", 0.25}, {"steps", 4}}}}});
    VST3Instance instance(bundle.plugin);
    const auto parameters = instance.parameterValues();
    ASSERT_EQ(parameters.size(), 4095u);  // 4,096 read, the hidden one skipped
    // A value of 2.5 is cut to 1 and -3 steps become 0, while the title of 128 characters is kept
    // whole.
    EXPECT_EQ(parameters[0], (VST3Parameter{7, fullTitle, 1, 0}));
    EXPECT_EQ(parameters[1], (VST3Parameter{9, "Z\u00FCge \U0001F3B5", 0.25, 4}));
    // Indices start at 0, so the last of the 4096 parameters read is number 4095.
    EXPECT_EQ(parameters.back().name, "P 4095");
    instance.close();
}

// Calls the bridge directly on a prepared effect, where 1 means processed and 0 means refused.
// Samples start at 0.5, so a gain of 0.5 gives 0.25 and a refused block still holds 0.5. A block
// of 512 frames is accepted and 513 is not, and NaN output comes through unchanged.
TEST(PluginInstanceTest, PreparedEffectsProcessAsTheirDescriptionSays) {
    struct Case {
        const char* name;
        FakeBundleJson delay;
        std::int32_t frames;
        bool prepared;
        std::int32_t result;
        float left;
    };
    const Case cases[] = {
        {"gain", {{"gain", 0.5}, {"latency", 64}, {"tail", 4410}}, 512, true, 1, 0.25f},
        {"nan", {{"nan", true}}, 1, true, 1, std::nanf("")},
        {"failing", {{"failsProcess", true}}, 16, true, 0, 0.5f},
        {"unprepared", FakeBundleJson::object(), 16, false, 0, 0.5f},
        {"too long", FakeBundleJson::object(), 513, true, 0, 0.5f},
    };
    for (const Case& c : cases) {
        FakeDelayBundle bundle(c.delay);
        VST3Instance instance(bundle.plugin);
        if (c.prepared) instance.prepare(44100, false);
        // Sized for the longest row, so the call with 513 frames stays inside the buffers even if
        // it were processed.
        std::vector<float> left(513, 0.5f), right(513, 0.5f);
        const PluginBridge& bridge = PluginBridge::current();
        EXPECT_EQ(bridge.process(instance.effect(), left.data(), right.data(), c.frames, nullptr, nullptr, 0),
                  c.result)
                << c.name;
        // NaN is not equal to itself, so this row needs its own check.
        if (std::isnan(c.left)) {
            EXPECT_TRUE(std::isnan(left[0]) && std::isnan(right[0])) << c.name;
        } else {
            EXPECT_EQ(left[0], c.left) << c.name;
        }
        // Rows that describe no latency or tail expect 0 from the bridge.
        EXPECT_EQ(bridge.latency(instance.effect()), c.delay.value("latency", 0u)) << c.name;
        EXPECT_EQ(bridge.tail(instance.effect()), c.delay.value("tail", 0u)) << c.name;
    }
    FakeDelayBundle refusing(FakeBundleJson{{"failsPrepare", true}});
    VST3Instance instance(refusing.plugin);
    EXPECT_EQ(failureOf<VST3Error>([&] { instance.prepare(44100, false); }), stereoRefusalSentence);
}

// A bundle "X" of these classes (or this many made-up ones).
std::vector<VST3Plugin> bundleClassesOf(const std::string& name, const FakeBundleJson& description) {
    TempDir folder;
    FakePluginBridge bridge;
    FakePluginBridge::writeBundle(folder / name, description.dump());
    auto plugins = VST3PluginReading::pluginsInProcess((folder / name).native() + "/");
    // Checked here for every caller: the module must be closed again by the time the list is
    // returned, even when no class was accepted.
    EXPECT_EQ(bridge.openModules(), 0) << name;
    for (const VST3Plugin& plugin : plugins) EXPECT_EQ(plugin.bundle.native(), (folder / name).native() + "/");
    return plugins;
}

// Controller classes and classes with an empty id are dropped, while instruments stay in the list
// with their own kind. A class that gives no name is shown by its id.
TEST(PluginReadingTest, BundlesListTheirAcceptedClasses) {
    const auto plugins = bundleClassesOf("Pack.vst3", {{"classes",
                                                  {{{"id", "A1"}, {"name", "Echo"}, {"subCategories", "Fx|Delay"}},
                                                   {{"id", "B2"}, {"name", "Ctl"}, {"category", "Component Controller Class"}},
                                                   {{"id", "C3"}, {"name", "Piano"}, {"subCategories", "Instrument"}}}}});
    ASSERT_EQ(plugins.size(), 2u);
    EXPECT_EQ(plugins[0].classID, "A1");
    EXPECT_EQ(plugins[0].name, "Echo");
    EXPECT_EQ(plugins[0].kind, PluginKind::effect);
    EXPECT_EQ(plugins[1].kind, PluginKind::instrument);

    const auto clap = bundleClassesOf("Verb.clap", {{"classes", {{{"id", "org.verb"}, {"subCategories", "audio-effect"}},
                                                            {{"id", ""}, {"name", "Nameless"}}}}});
    ASSERT_EQ(clap.size(), 1u);
    EXPECT_EQ(clap[0].name, "org.verb");
    EXPECT_EQ(clap[0].kind, PluginKind::effect);
}

// Out of 2000 classes the first 1024 are listed, the last being index 1023. A negative count, like
// a bundle holding only a controller class, gives an empty list and no error.
TEST(PluginReadingTest, ClassListsStayWithinTheirLimits) {
    EXPECT_EQ(bundleClassesOf("Many.vst3", {{"classCount", 2000}}).size(), 1024u);
    EXPECT_EQ(bundleClassesOf("Many.vst3", {{"classCount", 2000}}).back().name, "Class 1023");
    EXPECT_TRUE(bundleClassesOf("Negative.vst3", {{"classCount", -1}}).empty());
    EXPECT_TRUE(bundleClassesOf("Ctl.vst3", {{"classes", {{{"id", "A"}, {"category", "Component Controller Class"}}}}})
                        .empty());
    // 62 letters and a two-byte letter: the bridge cuts at 63 bytes, inside it.
    const std::string cut = std::string(62, 'a') + "\u00E9";
    // 61 letters and the two-byte letter make exactly 63 bytes, the longest name that arrives
    // whole.
    const std::string whole = std::string(61, 'a') + "\u00E9";
    const auto names = bundleClassesOf("Names.vst3", {{"classes", {{{"id", "A"}, {"name", cut}}, {{"id", "B"}, {"name", whole}}}}});
    ASSERT_EQ(names.size(), 2u);
    // A name cut inside a character becomes empty instead of shrinking to its 62 letters, and the
    // class stays listed.
    EXPECT_EQ(names[0].name, "");
    EXPECT_EQ(names[1].name, whole);
}

// The sentence names the last part of the path, ignoring the closing "/".
TEST(PluginReadingTest, ABundleThatDoesNotOpenIsNamed) {
    FakePluginBridge bridge;
    EXPECT_EQ(failureOf<VST3Error>([] { VST3PluginReading::pluginsInProcess("/nowhere/X.vst3/"); }),
              "Could not load X.vst3. Check that the plugin supports this computer.");
}

// Reading a slot opens the plug-in, collects everything and closes it before returning. A new slot
// is not bypassed.
TEST(PluginReadingTest, FreshSlotsCarryParametersStatesAndTheEditorFlag) {
    FakeDelayBundle bundle(FakeBundleJson{{"editor", true},
                        {"componentState", "c"},
                        {"controllerState", "k"},
                        {"parameters", {{{"id", 3}, {"title", "Feedback"}, {"value", 0.5}}}}});
    const EffectSlot slot = VST3PluginReading::slotInProcess(bundle.plugin);
    EXPECT_EQ(slot.plugin, bundle.plugin);
    EXPECT_EQ(slot.parameters, (std::vector<VST3Parameter>{{3, "Feedback", 0.5, 0}}));
    EXPECT_TRUE(slot.hasEditor);
    EXPECT_FALSE(slot.bypass);
    EXPECT_EQ(slot.componentState, std::vector<std::uint8_t>{'c'});
    EXPECT_EQ(slot.controllerState, std::vector<std::uint8_t>{'k'});
    // The length of a UUID in text: 32 hex digits and 4 hyphens.
    EXPECT_EQ(slot.id.size(), 36u);
    EXPECT_EQ(bundle.bridge.openEditors(), 0);
    bundle.expectAllClosed();
}

// The controller's reply fails when the effect is already open, so the exception must not skip
// closing it.
TEST(PluginReadingTest, AFailedControllerStateClosesTheInstance) {
    FakeDelayBundle bundle(FakeBundleJson{{"controllerReply", "tooLarge"}});
    EXPECT_EQ(failureOf<VST3Error>([&] { VST3PluginReading::slotInProcess(bundle.plugin); }), stateTooLargeSentence);
    EXPECT_EQ(bundle.bridge.count("effect_destroy"), 1);
    bundle.expectAllClosed();
}

// The application's reads go through the stand-in host, which reads the fake
// bundles through the fake bridge.
struct PluginHostReads : ::testing::Test {
    ScopedEnv mode{"VELK_TEST_HOST_MODE", "bridge"};
    PluginHostReads() { VST3Process::useHostExecutable(testHost()); }
    ~PluginHostReads() override { VST3Process::useHostExecutable(std::nullopt); }
};

// No bridge exists in this process, so correct results show that the reading happened in the host.
TEST_F(PluginHostReads, ReadersGetWhatTheHostReads) {
    TempDir folder;
    FakePluginBridge::writeBundle(folder / "Pack.vst3",
                                  R"({"classes": [{"id": "A", "name": "Piano", "subCategories": "Instrument"},
                                                  {"id": "B", "name": "Echo", "subCategories": "Fx"},
                                                  {"id": "C", "name": "Odd", "subCategories": "Weird"}]})");
    const std::filesystem::path bundle = (folder / "Pack.vst3").native() + "/";
    EXPECT_EQ(VST3PluginReading::plugins(bundle).size(), 3u);
    // Drops the instrument but keeps "Odd": a kind that is not recognised still counts as an
    // effect.
    const auto effects = VST3PluginReading::effects(bundle);
    ASSERT_EQ(effects.size(), 2u);
    EXPECT_EQ(effects[0].name, "Echo");
    EXPECT_EQ(effects[1].name, "Odd");
    EXPECT_EQ(effects[0].bundle, bundle);

    FakePluginBridge::writeBundle(folder / "Delay.vst3", R"({"classes": [{"id": "D", "name": "Delay",
                                  "parameters": [{"id": 4, "title": "Mix", "value": 0.75}]}]})");
    const VST3Plugin delay{folder / "Delay.vst3", "D", "Delay", PluginKind::effect};
    EXPECT_EQ(VST3PluginReading::parameters(delay), (std::vector<VST3Parameter>{{4, "Mix", 0.75, 0}}));
    // The host's failure reaches the caller as the same exception type and wording as a read in
    // this process.
    EXPECT_EQ(failureOf<VST3Error>([&] { VST3PluginReading::plugins(folder / "Missing.vst3"); }),
              "Could not load Missing.vst3. Check that the plugin supports this computer.");
}

// Replaces the fixture's mode, so the host answers with a fixed "{}" and the bundle path need not
// exist. A missing slot is an error, but a missing class list reads as an empty one.
TEST_F(PluginHostReads, AReplyWithoutASlotIsAFailure) {
    const ScopedEnv canned("VELK_TEST_HOST_REPLY", "{}");
    const ScopedEnv plain("VELK_TEST_HOST_MODE", "reply");
    const VST3Plugin delay{"/p/Delay.vst3", "D", "Delay", PluginKind::effect};
    EXPECT_EQ(failureOf<VST3Error>([&] { VST3PluginReading::makeSlot(delay); }),
              "The plug-in did not return its settings.");
    EXPECT_TRUE(VST3PluginReading::plugins("/p/Delay.vst3").empty());
}

}  // namespace
}  // namespace velk
