// `velkdev collections --export` and `--pack` end to end over real WAV files:
// the copies with their failures, and pack runs finished and cancelled.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "TestSupport/ProgramOutput.hpp"
#include "TestSupport/SoundFiles.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"

namespace velk::collectionexport {
namespace {

using nlohmann::json;

// Samples 1 to `count` as real files "s1.wav" ...; `missing` ids are listed but have no file.
void writeSamples(const test::TempDir& dir, int count, const std::vector<int>& missing = {}) {
    // The Sounds directory becomes the library's only root, so a sample's rel_path is just its
    // file name, such as "s1.wav".
    std::filesystem::create_directories(dir / "Sounds");
    LibraryStore store(dir / "library.sqlite");
    auto& db = store.writeConnection();
    // The sample rows below state root_id 1, so this has to be the first root in a new library.
    // Call the helper once per directory.
    db.run("INSERT INTO roots(path) VALUES(?)", {(dir / "Sounds").string()});
    // 4410 frames at 44100 Hz last 0.1 s, which agrees with the duration, rate and channel count
    // in the rows below.
    std::vector<float> tone(4410);
    for (std::size_t i = 0; i < tone.size(); ++i) tone[i] = 0.5f * std::sin(0.05f * static_cast<float>(i));
    for (int id = 1; id <= count; ++id) {
        const std::string name = "s" + std::to_string(id);
        if (std::find(missing.begin(), missing.end(), id) == missing.end()) {
            // A fatal assertion compiles only in a function returning void. When it fails it
            // leaves this helper, not the test that called it.
            ASSERT_TRUE(test::writeSoundFile(dir / "Sounds" / (name + ".wav"), test::SoundFormat::wav16, 44100, 1, tone));
        }
        db.run("INSERT INTO samples(id, root_id, rel_path, name, ext, size, mtime, duration, sample_rate, channels) "
               "VALUES(?, 1, ?, ?, 'wav', 1, 0, 0.1, 44100, 1)",
               {id, name + ".wav", name});
    }
}

// Use this only for runs that should exit with 0. `steps` is taken by value so that the command
// and library can be put in front of the caller's arguments.
json runCollections(const test::TempDir& dir, std::vector<std::string> steps) {
    steps.insert(steps.begin(), {"collections", "--library", dir.path().string()});
    const test::ProgramOutput output = test::runProgram(VELKDEV_PROGRAM, steps);
    EXPECT_EQ(output.status, 0) << output.text;
    return json::parse(output.text);
}

TEST(VelkdevCollectionExport, CopiesNameAndTellFailures) {
    test::TempDir dir;
    writeSamples(dir, 3, {3});
    const auto out = dir / "out";
    std::filesystem::create_directories(out);
    const json copied = runCollections(dir, {"--export", "1,2,3", "--to", out.string(), "--template", "{n} {name}"});
    EXPECT_EQ(copied["export"]["copied"], 2);
    // `{n}` is padded to two digits, and the revealed path is that of the first copy.
    EXPECT_EQ(copied["export"]["revealed"], (out / "01 s1.wav").string());
    // One failed copy neither stops the others nor changes the exit status, which runCollections
    // expects to be 0. The message names the source file, not the templated name.
    EXPECT_EQ(copied["export"]["errorMessage"], "Copied 2 of 3. Could not copy: s3.wav");
    EXPECT_TRUE(std::filesystem::exists(out / "02 s2.wav"));

    const json converted = runCollections(dir, {"--export", "1", "--to", out.string(), "--bits", "int24", "--mono"});
    EXPECT_EQ(converted["export"]["copied"], 1);
    EXPECT_TRUE(converted["export"]["errorMessage"].is_null());

    // An id that the library doesn't hold is no error: nothing is copied, and both the path and
    // the message are null.
    const json none = runCollections(dir, {"--export", "77", "--to", out.string()});
    EXPECT_EQ(none["export"], json::parse(R"({"copied":0,"revealed":null,"errorMessage":null})"));
}

TEST(VelkdevCollectionExport, APackIsWrittenOrCancelledLeavingNothing) {
    test::TempDir dir;
    writeSamples(dir, 4);
    const auto out = dir / "packs";
    std::filesystem::create_directories(out);
    // In a new library the first `--create` gets id 1, so `@1` nests Drops under Rain and `--pack
    // 1` means Rain. The pack takes in the nested samples too: 2 + 2 = 4 samples, times two
    // formats, gives 8 files.
    const json finished = runCollections(dir, {"--create", "Rain:1,2", "--create", "Drops:3,4@1", "--pack", "1",
                                               "--to", out.string(), "--formats", "wav-24-source,flac-16-44100"});
    const json& pack = finished["pack"];
    EXPECT_EQ(pack["phase"], "finished") << pack;
    EXPECT_EQ(pack["report"]["url"], (out / "Rain").string());
    EXPECT_EQ(pack["report"]["sampleCount"], 4);
    EXPECT_EQ(pack["report"]["fileCount"], 8);
    EXPECT_EQ(pack["report"]["formats"],
              json::parse(R"([{"format":"wav-24-source","count":4},{"format":"flac-16-44100","count":4}])"));
    EXPECT_EQ(pack["report"]["skips"], json::array());
    EXPECT_GE(pack["progressUpdates"], 1);
    EXPECT_TRUE(std::filesystem::is_directory(out / "Rain"));

    // This run relies on the collections that the first one saved, so the order of the two
    // matters.
    const json canceled = runCollections(dir, {"--pack", "1", "--to", out.string(), "--cancel-after", "2"});
    EXPECT_EQ(canceled["pack"]["phase"], "idle") << canceled;
    EXPECT_TRUE(canceled["pack"]["report"].is_null());
    EXPECT_FALSE(std::filesystem::exists(out / "Rain 2"));
    // Nothing staged is left behind.
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(out)) ++entries;
    // Counting entries catches leftovers under any name. The one allowed is the Rain folder from
    // the finished pack.
    EXPECT_EQ(entries, 1u);
}

}  // namespace
}  // namespace velk::collectionexport
