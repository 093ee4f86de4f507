// `velkdev species-detect` and `velkdev species-pass` end to end, on the
// generated species models and files and a library made here.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "TestSupport/SoundFiles.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkStudio/Coordination/StandIns/HeadlessModel.hpp"
#include "../VelkdevRun.hpp"

namespace velk {
namespace {

namespace fs = std::filesystem;

// 3-s stretches of tones: 4 kHz is the stand-in's common toad (only south of
// the equator), 5 kHz its tawny owl (only north).
std::vector<float> stretchesOf(const std::vector<double>& tones) {
    // Each tone gets 96000 samples, 3 s at 32 kHz: {4000, 5000} gives 192000 samples, or 6 s.
    std::vector<float> samples(tones.size() * 96000);
    // Integer division picks the tone: sample 95999 still belongs to tone 0 and sample 96000
    // starts tone 1. The phase counts from the start of the file, and whole-hertz tones complete
    // whole cycles in 3 s (4000 Hz makes 12000), so the stretches join without a jump.
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = float(0.25 * std::sin(2 * std::numbers::pi * tones[i / 96000] * double(i) / 32000.0));
    return samples;
}

// Gives each test a temporary folder holding a models folder, sound files and, for the pass, a
// library, with the environment pointing velkdev at the models. Tests write tones whose species is
// known in advance, run the command and compare its JSON lines. The models are not installed by
// the constructor, so a test can first see the command fail without them and then call
// `installModels`.
class VelkdevSpeciesPassTest : public ::testing::Test {
protected:
    VelkdevSpeciesPassTest()
        : models_("TESSMERE_MODELS_DIR", (dir_ / "models").c_str()),
          guard_("TESSMERE_LAUNCH_GUARD_DIR", (dir_ / "guard").c_str()) {
        fs::create_directories(dir_ / "models");
    }

    void installModels() {
        const fs::path fixtures(VELK_MODEL_FIXTURES);
        // The fixtures are copied under the installed names, the packages recursively because they
        // are folders. Both copies refuse to overwrite, so this runs once per test.
        fs::copy(fixtures / "SpeciesHalf8.ptpackage", dir_ / "models" / "BirdNET3.ptpackage", fs::copy_options::recursive);
        fs::copy(fixtures / "SpeciesGeo.ptpackage", dir_ / "models" / "BirdNET3Geo.ptpackage", fs::copy_options::recursive);
        for (const char* file : {"species_labels.txt", "species_geo_labels.txt"})
            fs::copy_file(fixtures / file, dir_ / "models" / file);
    }

    fs::path soundFile(const std::string& name, const std::vector<double>& tones) {
        const fs::path path = dir_ / name;
        // EXPECT rather than ASSERT, since a fatal assertion returns without a value and so cannot
        // be used in a function that returns a path.
        EXPECT_TRUE(test::writeSoundFile(path, test::SoundFormat::wavFloat, 32000, 1, stretchesOf(tones)));
        return path;
    }

    // Must stay ahead of the two guards, whose initialisers read it.
    test::TempDir dir_{"species-pass"};
    test::ScopedEnv models_;
    test::ScopedEnv guard_;
};

TEST_F(VelkdevSpeciesPassTest, DetectPrintsEachFilesWindowsAndFiltersByPlace) {
    installModels();
    const fs::path file = soundFile("walk.wav", {4000, 5000});
    // The second file does not exist. Its error takes a line of its own and makes the status
    // non-zero, but the first file's detections are still printed.
    auto ran = test::runVelkdev({"species-detect", file.string(), (dir_ / "none.wav").string()});
    EXPECT_NE(ran.status, 0);
    ASSERT_EQ(ran.lines.size(), 2u);
    const auto& line = ran.lines[0];
    EXPECT_EQ(line["file"], file.string());
    ASSERT_EQ(line["detections"].size(), 2u);
    EXPECT_EQ(line["detections"][0]["start"], 0.0);
    EXPECT_EQ(line["detections"][0]["end"], 3.0);
    EXPECT_EQ(line["detections"][0]["scientific"], "Bufo bufo");
    EXPECT_EQ(line["detections"][0]["common"], "Common Toad");
    EXPECT_GT(line["detections"][0]["confidence"].get<double>(), 0.1);
    // The second window starts where the first ends: tone 1 begins at sample 96000, which is 3.0
    // s.
    EXPECT_EQ(line["detections"][1]["start"], 3.0);
    EXPECT_EQ(line["detections"][1]["scientific"], "Strix aluco");
    EXPECT_TRUE(ran.lines[1].contains("error"));

    // Latitude 50 is north of the equator, so the location model drops the toad of the first
    // window and only the owl of the second remains.
    ran = test::runVelkdev({"species-detect", file.string(), "--latitude", "50", "--longitude", "8"});
    EXPECT_EQ(ran.status, 0);
    ASSERT_EQ(ran.lines.size(), 1u);
    ASSERT_EQ(ran.lines[0]["detections"].size(), 1u);
    EXPECT_EQ(ran.lines[0]["detections"][0]["scientific"], "Strix aluco");

    struct Case {
        std::vector<std::string> args;
        std::string error;
    };
    // In turn: no file at all, a latitude without its longitude, and a latitude that is not a
    // number. Each ends the run with a single error line.
    for (const Case& c : {Case{{"species-detect"}, "Usage: velkdev species-detect FILE... [--latitude LAT --longitude LON]"},
                          Case{{"species-detect", file.string(), "--latitude", "50"},
                               "--latitude and --longitude go together."},
                          Case{{"species-detect", file.string(), "--latitude", "north", "--longitude", "8"},
                               "Not a number: north"}}) {
        ran = test::runVelkdev(c.args);
        EXPECT_NE(ran.status, 0);
        ASSERT_EQ(ran.lines.size(), 1u);
        EXPECT_EQ(ran.lines[0]["error"], c.error);
    }
}

TEST_F(VelkdevSpeciesPassTest, PassReportsEachRecordingThenTheCount) {
    const fs::path data = dir_ / "library";
    addStandInFiles(data, {"dawn.wav"});
    // Puts real audio in the library's file: two stretches of the toad tone, 6 s in all, matching
    // the duration set in the row below.
    ASSERT_TRUE(test::writeSoundFile(data / "Sounds" / "dawn.wav", test::SoundFormat::wavFloat, 32000, 1,
                                     stretchesOf({4000, 4000})));
    {
        // The inner scope destroys this connection before velkdev opens the same database.
        SQLiteDB db(data / "library.sqlite");
        // There is no WHERE clause because the library holds just this one recording. The name set
        // here is the one the progress lines repeat.
        db.exec("UPDATE samples SET status = 'ok', category_manual = 'Field recording', duration = 6, indexed_at = 50, name = 'Dawn'");
    }
    // This failed run must not mark the recording as heard, since the next one still has to find
    // it.
    auto ran = test::runVelkdev({"species-pass", "--library", data.string()});
    EXPECT_NE(ran.status, 0);
    ASSERT_EQ(ran.lines.size(), 1u);
    EXPECT_EQ(ran.lines[0]["error"], "BirdNET3 model not found");

    installModels();
    ran = test::runVelkdev({"species-pass", "--library", data.string()});
    EXPECT_EQ(ran.status, 0);
    ASSERT_EQ(ran.lines.size(), 4u);
    const auto report = [](std::int64_t done, std::int64_t total, const std::string& name) {
        return nlohmann::json{{"done", done}, {"total", total}, {"name", name}};
    };
    // One line comes before the recording (0 of 1), one after it (1 of 1), and a closing one has
    // an empty name.
    EXPECT_EQ(ran.lines[0], report(0, 1, "Dawn"));
    EXPECT_EQ(ran.lines[1], report(1, 1, "Dawn"));
    EXPECT_EQ(ran.lines[2], report(1, 1, ""));
    // The count is 1 for the one recording, though its 6 s hold two windows. The extra parentheses
    // keep the macro from splitting its argument at the comma inside the braces.
    EXPECT_EQ(ran.lines[3], (nlohmann::json{{"saved", 1}}));

    // Heard: nothing is left for a second pass.
    ran = test::runVelkdev({"species-pass", "--library", data.string()});
    // Two lines instead of four: with a total of 0 only the closing report and the count are
    // printed.
    ASSERT_EQ(ran.lines.size(), 2u);
    EXPECT_EQ(ran.lines[0], report(0, 0, ""));
    EXPECT_EQ(ran.lines[1], (nlohmann::json{{"saved", 0}}));
}

}  // namespace
}  // namespace velk
