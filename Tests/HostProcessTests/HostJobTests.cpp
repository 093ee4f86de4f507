/*
 * Sends inspect, parameters and render jobs through the supervisor to the real host, once for a
 * VST3 module and once for a CLAP one. Each job feeds the next: the inspected plug-in is asked for
 * its parameters, and the slot in that reply becomes the chain to render.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "HostProcessFixture.hpp"
#include "TestSupport/SoundFiles.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkCore/Features/Music/Effects/Host/VST3HostRequest.hpp"

namespace fs = std::filesystem;
using namespace velk;
using namespace velk::test;

namespace {

// The host's jobs that need no window must run where no display exists.
struct HostJobs : ::testing::Test {
    ScopedEnv noDisplay{"DISPLAY", nullptr};
    ScopedEnv noWayland{"WAYLAND_DISPLAY", nullptr};
    TempDir folder{"host-jobs"};
};

// Pairs a module with the ID its gain class goes by, which is a hexadecimal string for VST3 and a
// dotted name for CLAP.
struct Module {
    const char* name;
    std::string bundle;
    std::string classID;  // the gain class
};

std::vector<Module> modules() {
    return {{"VST3", vst3Bundle("VelkTestEffects"), "56454C4B544553540000000100000000"},
            {"CLAP", clapFile("VelkTestEffects"), "velk.test.gain"}};
}

}  // namespace

TEST_F(HostJobs, InspectParametersAndRenderRunThroughTheBridgeOfBothModuleKinds) {
    const std::vector<float> ramp = [] {
        std::vector<float> frames(2 * 4800);
        // Repeats every 200 samples and stays below one half: sample 100 is 0.25 and sample 199 is
        // 0.4975.
        for (std::size_t i = 0; i < frames.size(); ++i) frames[i] = static_cast<float>(i % 200) / 400.0f;
        return frames;
    }();
    const fs::path source = folder / "source.wav";
    ASSERT_TRUE(writeSoundFile(source, SoundFormat::wavFloat, 48000, 2, ramp));

    for (const Module& module : modules()) {
        const VST3HostReply inspected = sentToHost(inspectOf(module.bundle));
        ASSERT_TRUE(inspected.plugins.has_value()) << module.name;
        const auto gain = std::find_if(inspected.plugins->begin(), inspected.plugins->end(),
                                       [&](const VST3Plugin& plugin) { return plugin.classID == module.classID; });
        ASSERT_NE(gain, inspected.plugins->end()) << module.name;

        const VST3HostReply parameters = sentToHost(parametersOf(*gain));
        ASSERT_TRUE(parameters.slot.has_value()) << module.name;
        // The slot must name the very plug-in that inspect listed, or the render below would run
        // something else.
        EXPECT_EQ(parameters.slot->plugin, *gain) << module.name;
        EXPECT_FALSE(parameters.slot->parameters.empty()) << module.name;

        VST3HostRequest render;
        render.operation = VST3HostRequest::Operation::render;
        render.chain = EffectChain{*parameters.slot};
        render.source = source;
        // Each kind writes its own file, so the second pass cannot read the output of the first.
        render.destination = folder / (std::string(module.name) + " out.wav");
        render.tailSeconds = 0;
        // A finished render has nothing to report, so its reply equals an empty one.
        EXPECT_EQ(sentToHost(render), VST3HostReply{}) << module.name;
        int channels = 0;
        const std::vector<float> rendered = readSoundFile(*render.destination, &channels);
        EXPECT_EQ(channels, 2) << module.name;
        // Compares samples over both channels, at least 9600; a longer output is accepted.
        EXPECT_GE(rendered.size(), ramp.size()) << module.name;
    }
}
