// `velkdev app` with the effects drawer over fake bundles in the stand-in host.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "TestSupport/FakePluginBridge.hpp"
#include "TestSupport/SoundFiles.hpp"
#include "TestSupport/TempDir.hpp"
#include "../VelkdevRun.hpp"

namespace velk {
namespace {

// Runs the application once over a small library and a folder of three fake bundles, and reads the
// outcome from the `effects` part of its one JSON line. The bundles and the sound files have to
// exist and be indexed first, since the run names the samples by number. Of the three bundles
// added, just the effect may reach the chain, and the bounce then writes each sample through it
// into a new folder.
TEST(VelkdevAppEffectsTest, AddsEffectsFromBundlesAndBouncesSamplesThroughThem) {
    const test::TempDir dir{"velkdev-effects"};
    // Set before the driver starts, so that the host process it launches inherits the mode and
    // reads the fake bundles.
    const test::ScopedEnv mode("VELK_TEST_HOST_MODE", "bridge");
    const auto plugins = dir / "plugins";
    test::FakePluginBridge::writeBundle(plugins / "Gain.vst3",
                                        R"({"classes": [{"id": "G", "name": "Gain", "subCategories": "Fx"}]})");
    test::FakePluginBridge::writeBundle(plugins / "Synth.vst3",
                                        R"({"classes": [{"id": "S", "name": "Synth", "subCategories": "Instrument"}]})");
    test::FakePluginBridge::writeBundle(plugins / "Empty.vst3", R"({"classes": []})");
    const auto sounds = dir / "Sounds";
    std::filesystem::create_directories(sounds);
    for (const char* name : {"Kick", "Snare"}) {
        ASSERT_TRUE(test::writeSoundFile(sounds / (std::string(name) + ".wav"), test::SoundFormat::wav16, 8000, 1,
                                         std::vector<float>(800, 0.25f)));
    }
    const auto data = (dir / "data").string();
    // A new library with two files, so 1 and 2 in the bounce below name both of them.
    ASSERT_EQ(test::runVelkdev({"index", sounds.string(), "--library", data}).status, 0);
    const auto into = dir / "out";

    // The order of the adds matters: Gain comes last, after the instrument and the bundle without
    // classes, so the run also shows that a refused add does not block the next one or leave its
    // message behind.
    const auto ran = test::runVelkdev(
            {"app", "--library", data, "--wait", "idle", "--effects-folder", plugins.string(), "--effects-host",
             VELK_TEST_HOST, "--effects-add", (plugins / "Synth.vst3/").string(), "--effects-add",
             (plugins / "Empty.vst3/").string(), "--effects-add", (plugins / "Gain.vst3/").string(),
             "--effects-bounce", "1,2", "--into", into.string()});
    ASSERT_EQ(ran.status, 0);
    ASSERT_EQ(ran.lines.size(), 1u);
    const nlohmann::json& effects = ran.lines[0].at("effects");
    // Discovery lists all three bundles, whether or not they can join the chain.
    EXPECT_EQ(effects["bundles"].size(), 3u);
    // Stops here on an empty chain, as the next lines index its first slot.
    ASSERT_EQ(effects["chain"].size(), 1u) << effects.dump();
    EXPECT_EQ(effects["chain"][0]["name"], "Gain");
    EXPECT_EQ(effects["chain"][0]["bypass"], false);
    EXPECT_EQ(effects["activity"], "idle");
    EXPECT_EQ(effects["progress"], "Bounced 2 of 2 samples.");
    EXPECT_EQ(effects["message"], nullptr) << "a later add clears the empty bundle's message";
    EXPECT_TRUE(std::filesystem::exists(into / "Kick - effects.wav"));
    EXPECT_TRUE(std::filesystem::exists(into / "Snare - effects.wav"));
}

}  // namespace
}  // namespace velk
