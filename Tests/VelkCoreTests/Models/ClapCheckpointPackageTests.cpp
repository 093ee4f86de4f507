/*
 * Installs a made-up checkpoint folder as an audio and a text model package, then reads back what
 * reached the disk. The input files hold short strings rather than real weights, since no model is
 * run here. After the install, each package's io.json goes through the same readers the runtime
 * headers offer, which ties the written descriptions to the code that parses them. The remaining
 * tests feed incomplete or foreign input and expect a named failure or an empty answer.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "ModelTestSupport.hpp"
#include "VelkCore/Features/Audio/ML/Packs/ClapCheckpointPackage.hpp"
#include "VelkCore/Features/Audio/ML/Runtime/ModelRuntime.hpp"

namespace velk::test {
namespace {

// Zero stands for a failed stat, so two absent files would compare equal; the test reads the audio
// weights first to show that they exist.
ino_t inode(const fs::path& file) {
    struct stat info {};
    return ::stat(file.c_str(), &info) == 0 ? info.st_ino : 0;
}

TEST(ClapCheckpointPackageTests, LaysThePackOutWithOneWeightFileAndReadableIOJson) {
    TempDir dir;
    const fs::path checkpoint = dir / "checkpoint";
    // Each file's content spells its own name, so a later read tells which source an installed
    // file came from, even after a rename such as vocab.json to clap_vocab.json.
    for (const auto& name : ClapCheckpointPackage::checkpointFiles()) writeFile(checkpoint / name, "bytes of " + name);
    const fs::path models = dir / "models";
    // An older layout is replaced, not added to.
    writeFile(models / "CLAPAudio.ptpackage" / "model.safetensors", "old weights");
    ClapCheckpointPackage::install(checkpoint, models);

    const fs::path audio = models / "CLAPAudio.ptpackage", text = models / "CLAPText.ptpackage";
    EXPECT_EQ(readFile(audio / "model.safetensors"), "bytes of model.safetensors");
    // Equal inodes mean both packages and the checkpoint share one set of bytes on disk; a copy
    // would have an inode of its own and fail here.
    EXPECT_EQ(inode(audio / "model.safetensors"), inode(text / "model.safetensors"));
    EXPECT_EQ(inode(audio / "model.safetensors"), inode(checkpoint / "model.safetensors"));
    EXPECT_EQ(readFile(audio / "config.json"), "bytes of config.json");
    EXPECT_EQ(readFile(text / "config.json"), "bytes of config.json");
    EXPECT_EQ(readFile(audio / "preprocessor_config.json"), "bytes of preprocessor_config.json");
    EXPECT_EQ(readFile(models / "clap_vocab.json"), "bytes of vocab.json");
    EXPECT_EQ(readFile(models / "clap_merges.txt"), "bytes of merges.txt");

    const ModelIO audioIO = ModelIO::read(audio / "io.json");
    // ASSERT rather than EXPECT, because the next lines index into the list.
    ASSERT_EQ(audioIO.inputs.size(), 1u);
    EXPECT_EQ(audioIO.inputs[0].name, "mel");
    EXPECT_EQ(audioIO.inputs[0].shape, (std::vector<std::int64_t>{1, 1, 1001, 64}));
    EXPECT_EQ(audioIO.outputs[0].name, "embedding");
    EXPECT_EQ(checkpointArchitecture(audio / "io.json"), "clap-htsat-audio");
    const ModelIO textIO = ModelIO::read(text / "io.json");
    ASSERT_EQ(textIO.inputs.size(), 2u);
    EXPECT_EQ(textIO.inputs[1].name, "attention_mask");
    EXPECT_EQ(textIO.inputs[0].type, StridedArrayView::ElementType::int32);
    EXPECT_EQ(checkpointArchitecture(text / "io.json"), "clap-roberta-text");
    EXPECT_NE(readFile(text / "io.json").find("\"revision\": \"365dea6ef167def6676140ed93bbc43f84dabb28\""),
              std::string::npos);
}

TEST(ClapCheckpointPackageTests, AMissingCheckpointFileIsNamed) {
    TempDir dir;
    // With config.json present, the error has to name a file that is really absent, not just the
    // first one looked at.
    writeFile(dir / "checkpoint" / "config.json", "{}");
    try {
        ClapCheckpointPackage::install(dir / "checkpoint", dir / "models");
        ADD_FAILURE() << "installed";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "model.safetensors is missing from the checkpoint");
    }
}

TEST(ClapCheckpointPackageTests, TorchScriptPackagesNameNoArchitectureAndUnknownFormatsAreRefused) {
    TempDir dir;
    // No format entry gives an empty answer instead of an error; the two files below do name a
    // format, one unknown and one without an architecture, and both throw.
    writeFile(dir / "plain.json", R"({"inputs": [], "outputs": []})");
    EXPECT_EQ(checkpointArchitecture(dir / "plain.json"), std::nullopt);
    writeFile(dir / "other.json", R"({"format": "onnx", "inputs": [], "outputs": []})");
    EXPECT_THROW((void)checkpointArchitecture(dir / "other.json"), std::exception);
    writeFile(dir / "bare.json", R"({"format": "hub-checkpoint", "inputs": [], "outputs": []})");
    EXPECT_THROW((void)checkpointArchitecture(dir / "bare.json"), std::exception);
}

}  // namespace
}  // namespace velk::test
