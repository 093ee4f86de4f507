// velkdev's model loaders finish an install that stopped halfway through
// its placement (the journal and the staging folder left behind) before
// they load, as the application does when it opens a library.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "TestSupport/SoundFiles.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkCore/Features/Audio/ML/Packs/ModelCatalog.hpp"
#include "VelkCore/Features/Audio/ML/Packs/ModelStore.hpp"
#include "../VelkdevRun.hpp"

namespace velk {
namespace {

namespace fs = std::filesystem;

// The listening pack's files all still in the staging folder, its journal
// written: the process stopped after the journal, before the first move.
void leaveInterruptedInstall(const fs::path& models) {
    const ModelPack pack = *ModelCatalog::pack("clap");
    const fs::path staging = models / ".installing-journal-test";
    fs::create_directories(staging);
    const fs::path fixtures = VELK_MODEL_FIXTURES;
    fs::copy(fixtures / "CLAPAudio.ptpackage", staging / "CLAPAudio.ptpackage", fs::copy_options::recursive);
    fs::copy(fixtures / "CLAPText.ptpackage", staging / "CLAPText.ptpackage", fs::copy_options::recursive);
    test::writeFile(staging / "clap_vocab.json", R"({"<s>": 0, "a": 1})");
    test::writeFile(staging / "clap_merges.txt", "#version: 0.2\na b\n");
    const ModelStore store{models, std::nullopt};
    const ModelInstallJournal journal{pack.id, "5555555555555555555555555555555555555555", staging.filename().string(),
                                      ".replaced-journal-test", {}, pack.files, {}};
    test::writeFile(store.journalURL(pack.id), journal.encoded());
}

TEST(VelkdevModelJournal, LoadersFinishAnInterruptedInstallFirst) {
    test::TempDir dir("velkdev-journal");
    const fs::path sound = dir / "tone.wav";
    std::vector<float> samples(48000);
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = 0.4f * static_cast<float>(i % 109) / 109.0f;
    ASSERT_TRUE(test::writeSoundFile(sound, test::SoundFormat::wav16, 48000, 1, samples));
    struct Row {
        std::vector<std::string> arguments;
        std::string key;  // what the last line holds when the listening model loaded
    };
    const std::vector<Row> rows = {
        {{"model-load", "CLAPAudio"}, "location"},
        {{"embed", sound.string()}, "embedding"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.arguments.front());
        const fs::path models = dir / row.arguments.front() / "models";
        leaveInterruptedInstall(models);
        const test::ScopedEnv folder("TESSMERE_MODELS_DIR", models.c_str());
        const test::VelkdevRun ran = test::runVelkdev(row.arguments);
        ASSERT_FALSE(ran.lines.empty());
        const auto& last = ran.lines.back();
        EXPECT_EQ(ran.status, 0) << last.dump();
        EXPECT_TRUE(last.contains(row.key)) << last.dump();
        if (last.contains("embedder")) {
            EXPECT_EQ(last["embedder"]["isFallback"], false) << last.dump();
        }
        EXPECT_TRUE(fs::is_directory(models / "CLAPAudio.ptpackage"));
        EXPECT_FALSE(fs::exists(ModelStore{models, std::nullopt}.journalURL("clap")));
        EXPECT_FALSE(fs::exists(models / ".installing-journal-test"));
        EXPECT_EQ(ModelStore(models, std::nullopt).installedVersions(),
                  (std::map<std::string, std::string>{{"clap", "5555555555555555555555555555555555555555"}}));
    }
}

}  // namespace
}  // namespace velk
