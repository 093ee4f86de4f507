// Float files whose samples are finite but near 3e38 (far beyond any sound),
// indexed and searched by with the installed listening model
// (TESSMERE_MODELS_DIR, about 615 MB: without it the test skips): the
// damaged samples count as silence before the model hears them, so the files
// are embedded and Find Similar by one answers, and no sentence blames the
// model for the file's fault.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "TestSupport/RiffBuilder.hpp"
#include "TestSupport/TempDir.hpp"
#include "../VelkdevRun.hpp"

namespace velk {
namespace {

namespace fs = std::filesystem;

void writeFloatWav(const fs::path& path, const std::vector<float>& samples) {
    test::writeFile(path, test::RiffBuilder()
                                  .fmt(test::WavFormat::float32(1, 48000))
                                  .data(test::RiffBuilder::float32(samples))
                                  .bytes());
}

TEST(VelkdevOutOfRangeSamples, TheListeningModelIndexesAndComparesThemByTheirGoodSamples) {
    const char* installed = std::getenv("TESSMERE_MODELS_DIR");
    if (!installed || !*installed || !fs::is_directory(fs::path(installed) / "CLAPAudio.ptpackage"))
        GTEST_SKIP() << "set TESSMERE_MODELS_DIR to a models folder with the listening model installed";

    test::TempDir dir("velkdev-out-of-range");
    const fs::path sounds = dir / "sounds";
    fs::create_directories(sounds);
    // Longer than the model's 10 s window, so the fused pass hears them too.
    const std::size_t frames = 12 * 48000;
    std::vector<float> tone(frames);
    for (std::size_t i = 0; i < tone.size(); ++i) tone[i] = 0.5f * std::sin(0.05f * static_cast<float>(i));
    std::vector<float> amongGood = tone;
    for (std::size_t i = 0; i < amongGood.size(); i += 7) amongGood[i] = 3.3e38f;
    std::vector<float> allHuge(frames);
    for (std::size_t i = 0; i < allHuge.size(); ++i) allHuge[i] = 3.0e38f * std::sin(0.05f * static_cast<float>(i));
    writeFloatWav(sounds / "tone.wav", tone);
    writeFloatWav(sounds / "among-good.wav", amongGood);
    writeFloatWav(sounds / "all-huge.wav", allHuge);

    const test::ScopedEnv guard("TESSMERE_LAUNCH_GUARD_DIR", (dir / "guard").c_str());
    for (const char* example : {"among-good.wav", "all-huge.wav"}) {
        SCOPED_TRACE(example);
        const test::VelkdevRun ran =
                test::runVelkdev({"app", "--library", (dir / "library").string(), "--add-folder", sounds.string(),
                                  "--wait", "idle", "--similar-to-file", (sounds / example).string()});
        ASSERT_EQ(ran.status, 0);
        ASSERT_FALSE(ran.lines.empty());
        const auto& out = ran.lines.back();
        // Embedded by the listening model, not by the built-in features.
        EXPECT_EQ(out["failed"], 0) << out.dump();
        EXPECT_EQ(out["pending"], 0) << out.dump();
        ASSERT_TRUE(out["modelVersion"].is_string()) << out.dump();
        EXPECT_FALSE(out["modelVersion"].get<std::string>().starts_with("handcrafted")) << out.dump();
        for (const auto& status : out["statusLog"]) EXPECT_EQ(status.dump().find("CLAP"), std::string::npos) << status;
        EXPECT_TRUE(out["errorMessage"].is_null()) << out.dump();
        const auto& search = out["search"];
        EXPECT_EQ(search["kind"], "example") << out.dump();
        ASSERT_EQ(search["rows"].size(), 3u) << out.dump();
        for (const auto& row : search["rows"]) {
            ASSERT_TRUE(row["score"].is_number()) << row;
            EXPECT_TRUE(std::isfinite(row["score"].get<double>())) << row;
        }
        // The tone with a few damaged samples sounds like the tone, not like
        // the file that holds nothing but damage.
        if (std::string(example) == "among-good.wav") {
            EXPECT_EQ(search["rows"][1]["name"].get<std::string>(), "tone") << out.dump();
        }
    }
}

}  // namespace
}  // namespace velk
