#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <vector>

#include "TestSupport/SoundFiles.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkCore/Features/Library/Export/ExportFormat.hpp"
#include "VelkCore/Features/Library/Export/SampleExporter.hpp"

using namespace velk;
using velk::test::SoundFormat;
namespace fs = std::filesystem;

TEST(ExportFormat, DefaultsKeptFormatsAndRawValues) {
    EXPECT_TRUE(ExportFormat{}.isDefault());
    std::vector<ExportFormat> changed(5);
    changed[0].bitDepth = ExportFormat::BitDepth::int16;
    changed[1].mono = true;
    changed[2].stereo = true;
    changed[3].sampleRate = 44100;
    changed[4].container = ExportContainer::aiff;
    for (const auto& f : changed) EXPECT_FALSE(f.isDefault());

    struct Case {
        AudioFileSettings settings;
        ExportFormat::SampleFormat kept;
    };
    const Case cases[] = {
        {{}, {16, false}},           {{4, std::nullopt}, {16, false}}, {{8, false}, {8, false}},
        {{32, false}, {24, false}},  {{20, std::nullopt}, {20, false}}, {{32, true}, {32, true}},
    };
    for (const auto& c : cases) EXPECT_EQ(ExportFormat::keptSampleFormat(c.settings), c.kept);

    EXPECT_EQ(exportContainerFrom("aiff"), ExportContainer::aiff);
    EXPECT_EQ(exportContainerFrom("AIFF"), std::nullopt);
    EXPECT_EQ(exportBitDepthFrom("float32"), ExportFormat::BitDepth::float32);
    EXPECT_EQ(label(ExportContainer::flac), "FLAC");
    EXPECT_EQ(label(AudioContainer::other), "Audio");
    EXPECT_EQ(audioContainerFrom("ogg"), AudioContainer::ogg);
    EXPECT_FALSE(exportContainer(AudioContainer::mp3));
}

TEST(ExportFormat, SourceFormatsReadFromTheFile) {
    velk::test::TempDir dir;
    const std::vector<float> frames(200, 0.1f);
    ASSERT_TRUE(velk::test::writeSoundFile(dir / "a.wav", SoundFormat::wav24, 48000, 2, frames));
    ASSERT_TRUE(velk::test::writeSoundFile(dir / "f.wav", SoundFormat::wavFloat, 44100, 1, frames));
    ASSERT_TRUE(velk::test::writeSoundFile(dir / "m.mp3", SoundFormat::mp3, 44100, 1, std::vector<float>(4410, 0.1f)));
    ASSERT_TRUE(velk::test::writeSoundFile(dir / "c.caf", SoundFormat::caf16, 22050, 1, frames));
    fs::copy_file(dir / "c.caf", dir / "take.BWF");

    EXPECT_EQ(AudioSourceFormat::read(dir / "a.wav"), (AudioSourceFormat{AudioContainer::wav, 24, false, 48000, 2, false}));
    EXPECT_EQ(AudioSourceFormat::read(dir / "f.wav"), (AudioSourceFormat{AudioContainer::wav, 32, true, 44100, 1, false}));
    const auto mp3 = AudioSourceFormat::read(dir / "m.mp3");
    EXPECT_EQ(mp3.container, AudioContainer::mp3);
    EXPECT_TRUE(mp3.isLossy);
    EXPECT_FALSE(mp3.bitDepth);
    // A file type the table does not know falls back to the extension.
    EXPECT_EQ(AudioSourceFormat::read(dir / "take.BWF").container, AudioContainer::wav);
    EXPECT_EQ(AudioSourceFormat::read(dir / "c.caf").container, AudioContainer::other);
    test::writeFile(dir / "junk.wav", "not audio");
    EXPECT_THROW(AudioSourceFormat::read(dir / "junk.wav"), AudioSourceFormatError);
}

TEST(ExportFormat, RateLabels) {
    const std::vector<std::pair<double, std::string>> cases = {
        {44100, "44.1 kHz"}, {88200, "88.2 kHz"}, {48000, "48 kHz"}, {11025, "11 kHz"},
        {22050, "22 kHz"},   {0, "0 kHz"},        {-1, "unknown rate"}, {INFINITY, "unknown rate"}};
    for (const auto& [rate, text] : cases) EXPECT_EQ(PackRate::label(rate), text) << rate;
}

TEST(SampleExporter, FreeNamesAndCopies) {
    velk::test::TempDir dir;
    test::writeFile(dir / "take.wav", "1");
    test::writeFile(dir / "take 3.wav", "3");
    EXPECT_EQ(SampleExporter::uniqueURL(dir.path(), "take.wav"), dir / "take 2.wav");
    EXPECT_EQ(SampleExporter::uniqueURL(dir.path(), "new.wav"), dir / "new.wav");
    fs::create_directories(dir / "Loop");
    EXPECT_EQ(SampleExporter::uniqueURL(dir.path(), "Loop"), dir / "Loop 2");
    test::writeFile(dir / "a.b.wav", "x");
    EXPECT_EQ(SampleExporter::uniqueURL(dir.path(), "a.b.wav"), dir / "a.b 2.wav");

    test::writeFile(dir / "one" / "x.wav", "one");
    test::writeFile(dir / "two" / "x.wav", "two");
    const auto report = SampleExporter::copy({dir / "one" / "x.wav", dir / "gone.wav", dir / "two" / "x.wav"},
                                             dir / "out" / "deep");
    EXPECT_EQ(report.copied, (std::vector<fs::path>{dir / "out" / "deep" / "x.wav", dir / "out" / "deep" / "x 2.wav"}));
    ASSERT_EQ(report.failures.size(), 1u);
    EXPECT_EQ(report.failures[0].source, dir / "gone.wav");
    EXPECT_EQ(test::readFile(dir / "out" / "deep" / "x 2.wav"), "two");

    test::writeFile(dir / "file", "");
    const auto blocked = SampleExporter::copy({dir / "one" / "x.wav"}, dir / "file" / "sub");
    EXPECT_TRUE(blocked.copied.empty());
    EXPECT_EQ(blocked.failures.size(), 1u);
}
