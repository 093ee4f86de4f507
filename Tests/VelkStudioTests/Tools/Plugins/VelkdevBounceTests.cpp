// `velkdev bounce`: a sample through a fake chain in the stand-in host.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport/FakePluginBridge.hpp"
#include "TestSupport/SoundFiles.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkCore/Features/Music/Effects/EffectsJson.hpp"
#include "../VelkdevRun.hpp"

namespace velk {
namespace {

// Writes a one-effect chain, an empty chain and two sound files, then runs `bounce` over a table
// of cases. Each case pairs the arguments with the exact JSON line expected, either the facts of
// the written file or an error. The environment mode and all files must be in place before the
// loop, because each run is a process of its own that reads them from disk.
TEST(VelkdevBounceTest, PrintsTheBounceReadBackOrItsError) {
    const test::TempDir folder;
    const test::ScopedEnv mode("VELK_TEST_HOST_MODE", "bridge");
    test::FakePluginBridge::writeBundle(folder / "Gain.vst3",
                                        R"({"classes": [{"id": "G", "name": "Gain", "gain": 0.5}]})");
    const EffectSlot gain = EffectSlot::make({(folder / "Gain.vst3").native(), "G", "Gain", PluginKind::effect}, {});
    // The slot goes through the application's own encoder, so the chain file follows its format;
    // the brackets make it a list of one slot.
    test::writeFile(folder / "chain.json", "[" + EffectsJson::encode(gain) + "]");
    test::writeFile(folder / "empty.json", "[]");
    ASSERT_TRUE(test::writeSoundFile(folder / "mono.wav", test::SoundFormat::wav16, 8000, 1,
                                     std::vector<float>(8000, 0.5f)));
    ASSERT_TRUE(test::writeSoundFile(folder / "three.wav", test::SoundFormat::wav16, 8000, 3,
                                     std::vector<float>(300, 0.5f)));
    const std::string out = (folder / "out.wav").string();
    const std::string mono = (folder / "mono.wav").string();

    struct Case {
        std::vector<std::string> arguments;
        nlohmann::json printed;
    };
    // The mono file lasts one second. Cutting it from 0.25 to 0.75 with no tail leaves 0.5 × 8000
    // = 4000 frames. An empty chain starts no host job and gets no tail, so `--tail 4` still gives
    // 8000 frames and not 40000. Both results are stereo although the sample is mono. The second
    // case writes over the file of the first, while the fourth is refused that same path because
    // `--protect` names it.
    const Case cases[] = {
        {{mono, out, "--chain", (folder / "chain.json").string(), "--start", "0.25", "--end", "0.75", "--tail", "0"},
         {{"path", out}, {"frames", 4000}, {"sampleRate", 8000}, {"channels", 2}, {"hostJob", true}}},
        {{mono, out, "--chain", (folder / "empty.json").string(), "--tail", "4"},
         {{"path", out}, {"frames", 8000}, {"sampleRate", 8000}, {"channels", 2}, {"hostJob", false}}},
        {{(folder / "three.wav").string(), out, "--chain", (folder / "chain.json").string()},
         {{"error", "Effects currently support mono and stereo samples."}}},
        {{mono, out, "--chain", (folder / "chain.json").string(), "--protect", out},
         {{"error", "Choose a new file name. Original samples are only read, never changed."}}},
        {{mono, out, "--chain", (folder / "chain.json").string(), "--start", "1"},
         {{"error", "--start and --end go together."}}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments{"bounce"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        // Every case gets the test host, even those that must fail or need no host job.
        arguments.insert(arguments.end(), {"--host", VELK_TEST_HOST});
        const test::VelkdevRun ran = test::runVelkdev(arguments);
        // Success is expected exactly when the expected line has no error.
        EXPECT_EQ(ran.status == 0, !c.printed.contains("error")) << c.printed;
        ASSERT_EQ(ran.lines.size(), 1u);
        EXPECT_EQ(ran.lines[0], c.printed);
    }
}

}  // namespace
}  // namespace velk
