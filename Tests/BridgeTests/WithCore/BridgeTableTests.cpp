/*
 * Drives velk::VST3Instance through the installed bridge table against the test bundle, and reads
 * the plug-ins' call log to see what was opened, prepared and closed. Each test holds an
 * InstalledBridge for its whole length, so the table is in place before an instance is made and is
 * removed after it is gone.
 */
#include <gtest/gtest.h>

#include "BridgePlugins.hpp"
#include "VST3BridgeTable.hpp"
#include "VelkCore/Features/Music/Effects/VST3Error.hpp"
#include "VelkCore/Features/Music/Effects/VST3Instance.hpp"
#include "VelkCore/Features/Music/Effects/VST3Plugin.hpp"

namespace {

using namespace bridgetest;
using velktest::TestClass;

// Must be declared before any instance in a test, so that its destructor takes the table away
// last.
struct InstalledBridge {
    InstalledBridge() { velk::PluginBridge::install(&vst3BridgeTable()); }
    ~InstalledBridge() { velk::PluginBridge::install(nullptr); }
};

TEST(BridgeTable, AnInstanceOpensReadsPreparesAndClosesTheGainClass) {
    InstalledBridge installed;
    // The slash added to the path checks that a bundle named with a trailing separator opens as
    // well.
    const velk::VST3Plugin plugin{bundlePath("VelkTestEffects") + "/", velktest::classID(TestClass::Gain),
                                  "Velk Test Gain", velk::PluginKind::effect};
    {
        velk::VST3Instance instance(plugin);
        const std::vector<velk::VST3Parameter> expected{{velktest::gain, "Gain", 1.0, 0},
                                                        {velktest::mode, "Mode", 0.0, velktest::modeSteps}};
        EXPECT_EQ(instance.parameterValues(), expected);
        const velk::PluginState component = instance.state(false);
        const velk::PluginState controller = instance.state(true);
        ASSERT_TRUE(component);
        ASSERT_TRUE(controller);
        EXPECT_EQ(component->size(), velktest::parameterCount * sizeof(double));
        EXPECT_EQ(controller->size(), velktest::parameterCount * sizeof(double));
        pluginCalls();
        instance.prepare(48000, false);
        EXPECT_EQ(countOf(pluginCalls(), "Gain.component.setupProcessing(2,0,512,48000)"), 1);
        instance.close();
        // A second close must do nothing: the counts below stay at 1 even after the destructor has
        // run.
        instance.close();
    }
    const auto calls = pluginCalls();
    EXPECT_EQ(countOf(calls, "Gain.component.terminate"), 1);
    EXPECT_EQ(countOf(calls, "Gain.controller.terminate"), 1);
    EXPECT_EQ(countOf(calls, "module.exit"), 1);
}

TEST(BridgeTable, AnInstanceOfAClassTheModuleLacksFailsWithNothingLeftOpen) {
    InstalledBridge installed;
    const velk::VST3Plugin plugin{bundlePath("VelkTestEffects"), std::string(32, '0'), "Nothing",
                                  velk::PluginKind::effect};
    pluginCalls();
    try {
        velk::VST3Instance instance(plugin);
        ADD_FAILURE() << "made an instance of a class the module lacks";
    } catch (const velk::VST3Error& error) {
        EXPECT_STREQ(error.what(), "Could not start Nothing.");
    }
    // The constructor threw, so no destructor ran for the instance, yet the module must have been
    // shut down exactly once.
    EXPECT_EQ(countOf(pluginCalls(), "module.exit"), 1);
}

}  // namespace
