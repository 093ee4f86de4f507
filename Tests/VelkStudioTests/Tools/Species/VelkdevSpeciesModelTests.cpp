// `velkdev species-model`: the installed species classifier and the species
// it hears in a file's first window, on the generated stand-ins.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "TestSupport/SoundFiles.hpp"
#include "TestSupport/TempDir.hpp"
#include "../VelkdevRun.hpp"

namespace velk {
namespace {

namespace fs = std::filesystem;

// Runs `velkdev species-model` against a models folder that each test fills by itself, and checks
// the single JSON line the command prints. The constructor points the environment at an empty
// temporary folder, `install` copies fixtures into it under the names the command looks for, and
// each later run reads whatever lies there at that moment. One test covers two complete sets of
// models, the other the errors and values reported while the model or its labels are absent.
class VelkdevSpeciesModelTest : public ::testing::Test {
protected:
    VelkdevSpeciesModelTest()
        : models_("TESSMERE_MODELS_DIR", (dir_ / "models").c_str()),
          guard_("TESSMERE_LAUNCH_GUARD_DIR", (dir_ / "guard").c_str()) {
        // `install` copies into this folder and needs it to exist. It starts empty, which is the
        // state the test without a model begins from.
        fs::create_directories(dir_ / "models");
    }

    void install(const std::string& fixture, const std::string& as) {
        // The recursive option lets one call serve both a package folder and a plain label file.
        // Without an overwrite option, copying a file onto an existing one throws, so a test
        // empties the folder before it installs a second set.
        fs::copy(fs::path(VELK_MODEL_FIXTURES) / fixture, dir_ / "models" / as, fs::copy_options::recursive);
    }

    // Declared first because members are initialised in declaration order and the two environment
    // guards build their paths from it.
    test::TempDir dir_{"species-model"};
    test::ScopedEnv models_;
    test::ScopedEnv guard_;
};

TEST_F(VelkdevSpeciesModelTest, ReportsTheClassifierAndAFilesSpecies) {
    install("SpeciesHalf8.ptpackage", "BirdNET3.ptpackage");
    install("species_labels.txt", "species_labels.txt");
    // A 4 kHz tone: the stand-in's sixth species, the common toad.
    std::vector<float> samples(96000);
    // 4000 / 32000 is an eighth of a cycle per sample, so the sine repeats every 8 samples, and
    // 96000 samples make exactly 3 s.
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<float>(0.25 * std::sin(2 * std::numbers::pi * 4000.0 * double(i) / 32000.0));
    const auto file = dir_ / "tone.wav";
    ASSERT_TRUE(test::writeSoundFile(file, test::SoundFormat::wavFloat, 32000, 1, samples));

    auto ran = test::runVelkdev({"species-model", file.string()});
    EXPECT_EQ(ran.status, 0);
    ASSERT_EQ(ran.lines.size(), 1u);
    const auto& line = ran.lines[0];
    EXPECT_EQ(line["installed"], true);
    EXPECT_EQ(line["inputMode"], "spectrogram");
    EXPECT_EQ(line["batch"], 8);
    EXPECT_EQ(line["half"], true);
    EXPECT_EQ(line["labels"], 16);
    EXPECT_EQ(line["geoInstalled"], false);
    const auto& workers = line["workers"];
    // Stops the test if the third worker is absent, so the loop reaches both kinds: workers 0 and
    // 1 are primary, any from 2 on are cpu.
    ASSERT_GE(workers.size(), 3u);
    for (std::size_t i = 0; i < workers.size(); ++i) {
        EXPECT_EQ(workers[i]["model"], i < 2 ? "primary" : "cpu");
        // The cpu threshold differs between models: 4 with this batch of 8, and 2 with the batch
        // of 1 further down.
        EXPECT_EQ(workers[i]["minRemainingBatches"], i < 2 ? 0 : 4);
    }
    ASSERT_EQ(line["candidates"].size(), 1u);
    EXPECT_EQ(line["candidates"][0]["scientific"], "Bufo bufo");
    EXPECT_EQ(line["candidates"][0]["common"], "Common Toad");
    EXPECT_GT(line["candidates"][0]["probability"].get<double>(), 0.1);
    EXPECT_LE(line["candidates"][0]["probability"].get<double>(), 1.0);

    // Audio input, and the location model beside it; no file, no candidates.
    fs::remove_all(dir_ / "models");
    // The removal took the folder along with its contents, and the copies below need it back.
    fs::create_directories(dir_ / "models");
    install("SpeciesAudio.ptpackage", "BirdNET3.ptpackage");
    install("species_labels.txt", "species_labels.txt");
    install("SpeciesGeo.ptpackage", "BirdNET3Geo.ptpackage");
    install("species_geo_labels.txt", "species_geo_labels.txt");
    ran = test::runVelkdev({"species-model"});
    EXPECT_EQ(ran.status, 0);
    ASSERT_EQ(ran.lines.size(), 1u);
    EXPECT_EQ(ran.lines[0]["inputMode"], "audio");
    EXPECT_EQ(ran.lines[0]["batch"], 1);
    EXPECT_EQ(ran.lines[0]["half"], false);
    EXPECT_EQ(ran.lines[0]["geoInstalled"], true);
    EXPECT_FALSE(ran.lines[0].contains("candidates"));
    EXPECT_EQ(ran.lines[0]["workers"][2]["minRemainingBatches"], 2);
}

TEST_F(VelkdevSpeciesModelTest, WithoutTheModelOrItsLabels) {
    auto ran = test::runVelkdev({"species-model"});
    EXPECT_NE(ran.status, 0);
    ASSERT_EQ(ran.lines.size(), 1u);
    EXPECT_EQ(ran.lines[0]["error"], "BirdNET3 model not found");

    // With a model but no labels the command still succeeds and reads the batch size, yet reports
    // the classifier as not installed.
    install("SpeciesFloat1.ptpackage", "BirdNET3.ptpackage");
    ran = test::runVelkdev({"species-model"});
    EXPECT_EQ(ran.status, 0);
    ASSERT_EQ(ran.lines.size(), 1u);
    EXPECT_EQ(ran.lines[0]["installed"], false);
    EXPECT_EQ(ran.lines[0]["labels"], 0);
    EXPECT_EQ(ran.lines[0]["batch"], 1);

    // This file does not exist either, so the expected message shows that missing labels are
    // reported ahead of a missing file.
    ran = test::runVelkdev({"species-model", (dir_ / "none.wav").string()});
    EXPECT_NE(ran.status, 0);
    ASSERT_EQ(ran.lines.size(), 1u);
    EXPECT_EQ(ran.lines[0]["error"], "The species labels are missing: install the species model again.");
}

}  // namespace
}  // namespace velk
