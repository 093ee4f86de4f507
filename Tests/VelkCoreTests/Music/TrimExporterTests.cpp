/*
 * Exports short generated sound files into temporary folders and checks the results by reading
 * them back with libsndfile or comparing bytes and folder listings. Sources are mostly constant in
 * level, so a declick ramp, a rounding step or a resampled length shows up directly in the
 * samples. Failures are injected through a FileSystemCalls subclass passed as the last argument of
 * the write, which can throw at a named step or interfere with the publishing rename. After a
 * refused or failed write the tests list the output folder, so a leftover temporary counts as a
 * failure.
 */
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cerrno>
#include <cmath>
#include <filesystem>
#include <vector>

#include "TestSupport/SoundFiles.hpp"
#include "ErrorText.hpp"
#include "TestSupport/RiffBuilder.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkCore/Features/Music/Trim/TrimExporter.hpp"
#include "VelkCore/Support/Files/PosixError.hpp"

using namespace velk;
using velk::test::messageOf;
using velk::test::SoundFormat;
namespace fs = std::filesystem;

namespace {

// The same frames decoded twice: as floats for level checks with a tolerance, and as integers for
// checks that must be exact to the bit.
struct ReadBack {
    SF_INFO info{};
    std::vector<float> frames;        // interleaved, full scale ±1
    std::vector<std::int16_t> shorts;  // the stored integers, for 16-bit files
};

// Decodes a whole file in one go. If it can't be opened, the expectation is recorded and an empty
// result comes back, because EXPECT does not stop the test.
ReadBack readTrimmed(const fs::path& path) {
    ReadBack r;
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &r.info);
    EXPECT_NE(f, nullptr) << path;
    if (!f) return r;
    r.frames.resize(size_t(r.info.frames * r.info.channels));
    sf_readf_float(f, r.frames.data(), r.info.frames);
    // The float read left the position at the end of the file, so without this seek the second
    // read would deliver no frames.
    sf_seek(f, 0, SEEK_SET);
    r.shorts.resize(r.frames.size());
    sf_readf_short(f, r.shorts.data(), r.info.frames);
    sf_close(f);
    return r;
}

// Directory iteration has no defined order, hence the sort. Names starting with a dot are listed
// too, so a temporary such as ".Kick.wav.…" can't go unnoticed.
std::vector<std::string> trimmedNamesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Constant-level stereo 16-bit WAV at 22,050 Hz.
fs::path source16(const fs::path& path, float level = 0.5f, int seconds = 1) {
    // The samples are interleaved, so one second takes 2 × 22,050 = 44,100 values.
    EXPECT_TRUE(velk::test::writeSoundFile(path, SoundFormat::wav16, 22050, 2,
                                           std::vector<float>(size_t(2 * 22050 * seconds), level)));
    return path;
}

// The live calls, with one step or the publishing rename made to fail.
class FailingCalls : public FileSystemCalls {
public:
    // The text is either a step name, matched in step(), or one of the two words that renameAt()
    // handles itself: "rename" and "seam".
    explicit FailingCalls(std::string failAt) : failAt_(std::move(failAt)) {}
    void step(std::string_view name) override {
        if (name == failAt_) throw PosixError(std::string(name), EIO);
    }
    // Reports failure by returning an error number, unlike step(), which throws. For "seam" the
    // target is created first and the real rename then runs, so it meets a file that was not there
    // a moment earlier.
    int renameAt(const fs::path& from, const fs::path& to, unsigned flags) override {
        if (failAt_ == "rename") return EIO;
        if (failAt_ == "seam") test::writeFile(to, "mine");  // someone else takes the name first
        return FileSystemCalls::renameAt(from, to, flags);
    }

private:
    std::string failAt_;
};

}  // namespace

// With no trim and a default format there is nothing to convert, so the output must equal the
// source byte for byte. Decoding and encoding the MP3 again would change it.
TEST(TrimExporter, UntrimmedDefaultExportsAreCopiedAsTheyAre) {
    velk::test::TempDir dir;
    fs::create_directories(dir / "in");
    ASSERT_TRUE(velk::test::writeSoundFile(dir / "in" / "song.mp3", SoundFormat::mp3, 44100, 1,
                                           std::vector<float>(4410, 0.1f)));
    const auto report = TrimExporter::exportItems({{dir / "in" / "song.mp3", std::nullopt, "song.mp3"}},
                                                  ExportFormat{}, dir / "out");
    ASSERT_EQ(report.copied, std::vector<fs::path>{dir / "out" / "song.mp3"});
    EXPECT_EQ(test::readFile(dir / "out" / "song.mp3"), test::readFile(dir / "in" / "song.mp3"));
}

TEST(TrimExporter, TrimmedSoundsAreWrittenDeclickedInTheKeptFormat) {
    velk::test::TempDir dir;
    const auto source = source16(dir / "kick.wav");
    // From 0.1 s to 0.5 s at 22,050 Hz is frame 2,205 up to 11,025, which gives the 8,820 frames
    // expected below.
    const SampleTrim trim(0.1, 0.5, 0);
    // The default format keeps the source's container, so the second item becomes a .wav although
    // its name asks for .aiff. "Kick.wav" is then taken by the first item, and the second is
    // numbered "Kick 2.wav".
    const auto report = TrimExporter::exportItems({{source, trim, "Kick.wav"}, {source, trim, "Kick.aiff"}},
                                                  ExportFormat{}, dir / "out");
    // The streamed message is evaluated only when the assertion fails, so front() is not called on
    // an empty list.
    ASSERT_TRUE(report.failures.empty()) << report.failures.front().message;
    ASSERT_EQ(report.copied, (std::vector<fs::path>{dir / "out" / "Kick.wav", dir / "out" / "Kick 2.wav"}));
    const auto r = readTrimmed(dir / "out" / "Kick.wav");
    EXPECT_EQ(r.info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    EXPECT_EQ(r.info.samplerate, 22050);
    ASSERT_EQ(r.info.channels, 2);
    ASSERT_EQ(r.info.frames, 8820);
    // 3 ms (66 frames) in, and out: silent at both ends, full level between.
    EXPECT_EQ(r.frames[0], 0.0f);
    // Index 2 × 33 is the left channel of frame 33, halfway up the 66-frame ramp: about 0.5 × 33 /
    // 66 = 0.25.
    EXPECT_GT(r.frames[2 * 33], 0.2f);
    EXPECT_LT(r.frames[2 * 33], 0.3f);
    EXPECT_NEAR(r.frames[2 * 4000], 0.5f, 1e-4);
    EXPECT_EQ(r.frames[r.frames.size() - 1], 0.0f);
    // Counted back from the last value, this is the right channel 33 frames before the end, again
    // about halfway through the ramp.
    EXPECT_LT(r.frames[r.frames.size() - 1 - 2 * 33], 0.3f);
}

TEST(TrimExporter, ChannelsRatesAndDeclickFollowTheFormat) {
    velk::test::TempDir dir;
    const auto source = source16(dir / "pad.wav");

    // Mono and stereo are both requested; the single channel expected below shows that mono wins.
    ExportFormat both;
    both.mono = true;
    both.stereo = true;
    both.sampleRate = 44100;
    TrimExporter::write(source, std::nullopt, both, dir / "mono.wav", std::nullopt, true);
    const auto mono = readTrimmed(dir / "mono.wav");
    EXPECT_EQ(mono.info.channels, 1);
    EXPECT_EQ(mono.info.samplerate, 44100);
    // Doubling the rate turns 22,050 frames into 44,100. The tolerance of two leaves room for the
    // resampler's handling of the ends.
    EXPECT_NEAR(double(mono.info.frames), 44100, 2);
    EXPECT_NEAR(mono.frames.front(), 0.0f, 2e-3);  // declicked without a trim: both ends
    EXPECT_NEAR(mono.frames.back(), 0.0f, 2e-3);
    EXPECT_NEAR(mono.frames[22050], 0.5f, 1e-3);

    ExportFormat flac;
    flac.bitDepth = ExportFormat::BitDepth::int24;
    flac.container = ExportContainer::flac;
    TrimExporter::write(source, std::nullopt, flac, dir / "pad.flac");
    const auto wide = readTrimmed(dir / "pad.flac");
    EXPECT_EQ(wide.info.format, SF_FORMAT_FLAC | SF_FORMAT_PCM_24);
    EXPECT_EQ(wide.info.frames, 22050);
    EXPECT_NEAR(wide.frames.front(), 0.5f, 1e-4);  // not declicked
}

TEST(TrimExporter, IntegerSamplesAreRoundedAwayFromZeroInEveryContainer) {
    velk::test::TempDir dir;
    ASSERT_TRUE(velk::test::writeSoundFile(dir / "edges.wav", SoundFormat::wavFloat, 8000, 1,
                                           {0.5f, -1.2f, 1.7f, -0.5f, 0.25f}));
    for (const auto container : allExportContainers) {
        ExportFormat format;
        format.bitDepth = ExportFormat::BitDepth::int16;
        format.container = container;
        const auto to = dir / ("rounded." + std::string(fileExtension(container)));
        // Declicking is switched off explicitly, since a ramp would pull the first and last of
        // these five samples to zero.
        TrimExporter::write(dir / "edges.wav", std::nullopt, format, to, std::nullopt, false);
        EXPECT_EQ(readTrimmed(to).shorts, (std::vector<std::int16_t>{16384, -32767, 32767, -16384, 8192}))
            << toString(container);
    }
}

TEST(TrimExporter, RefusedWritesLeaveNothingBehind) {
    velk::test::TempDir dir;
    const auto source = source16(dir / "kick.wav");
    // The folder must exist beforehand, because listing a missing directory throws.
    fs::create_directories(dir / "out");

    ExportFormat floatFlac;
    floatFlac.bitDepth = ExportFormat::BitDepth::float32;
    floatFlac.container = ExportContainer::flac;
    // FLAC stores integer samples, so a 32-bit float depth is refused, and no file may appear
    // under the final or a temporary name.
    EXPECT_EQ(messageOf([&] { TrimExporter::write(source, std::nullopt, floatFlac, dir / "out" / "k.flac"); }),
              "Audio conversion failed: unsupported FLAC depth");
    EXPECT_TRUE(trimmedNamesIn(dir / "out").empty());

    // The first two fail by an exception from step(), the last by an error number from renameAt().
    // The caller sees a PosixError in all three cases.
    for (const std::string failAt : {"write", "read back", "rename"}) {
        FailingCalls calls(failAt);
        EXPECT_THROW(TrimExporter::write(source, SampleTrim(0, 0.2, 0), ExportFormat{}, dir / "out" / "Kick.wav",
                                         std::nullopt, std::nullopt, false, DenoiseSource::none(), calls),
                     PosixError)
            << failAt;
        EXPECT_TRUE(trimmedNamesIn(dir / "out").empty()) << failAt;
    }

    FailingCalls seam("seam");
    EXPECT_EQ(messageOf([&] {
                  TrimExporter::write(source, SampleTrim(0, 0.2, 0), ExportFormat{}, dir / "out" / "Kick.wav",
                                      std::nullopt, std::nullopt, false, DenoiseSource::none(), seam);
              }),
              "Kick.wav already exists, so it was not replaced.");
    // One name in the list means two things: the other program's file survived the rename, and the
    // exporter removed its own temporary.
    EXPECT_EQ(trimmedNamesIn(dir / "out"), std::vector<std::string>{"Kick.wav"});
    EXPECT_EQ(test::readFile(dir / "out" / "Kick.wav"), "mine");
}

TEST(TrimExporter, LongNamesStillFitTheirTemporaryName) {
    velk::test::TempDir dir;
    const auto source = source16(dir / "kick.wav");
    std::string stem;
    for (int i = 0; i < 122; ++i) stem += "\xC3\xA9";  // é: 244 bytes
    for (const auto container : allExportContainers) {
        // 244 bytes of é plus "abc." and a three-letter extension make 251 bytes. That is a valid
        // name under the usual limit of 255, but leaves little room for what the temporary name
        // adds.
        const std::string name = stem + "abc." + std::string(fileExtension(container));
        ASSERT_GE(name.size(), 250u);
        const auto temporary = TrimExporter::temporaryName(name, container);
        EXPECT_LE(temporary.size(), 255u);
        // A 0xC3 directly before a dot would be the first byte of an é cut off from its second,
        // which is not valid UTF-8.
        EXPECT_EQ(temporary.find("\xC3."), std::string::npos);  // never half a character
        ExportFormat format;
        format.container = container;
        TrimExporter::write(source, SampleTrim(0, 0.1, 0), format, dir / name);
        EXPECT_TRUE(fs::exists(dir / name)) << toString(container);
    }
    // A short name is kept whole inside the temporary one. Searching with rfind from position 0
    // tests for a prefix.
    EXPECT_EQ(TrimExporter::temporaryName("Kick.wav", ExportContainer::wav).rfind(".Kick.wav.", 0), 0u);
}

TEST(TrimExporter, EditedRegionsPastTheExportLimitFailBeforeWriting) {
    velk::test::TempDir dir;
    // 40,000,000 silent frames in a sparse file: slowed by an octave they
    // would be 80,000,000.
    constexpr std::uint32_t frames = 40'000'000;
    const auto source = dir / "long.wav";
    test::writeFile(source, test::RiffBuilder()
                                .fmt(test::WavFormat::pcm(16, 1, 8000))
                                .rawChunk("data", frames * 2)
                                .bytes());
    // Extends the file by the 80,000,000 bytes announced for the data chunk, two per frame. The
    // added range reads as zeros and need not occupy disk space.
    fs::resize_file(source, fs::file_size(source) + std::uintmax_t(frames) * 2);
    SampleEdit slow;
    slow.speedSemitones = -12;
    fs::create_directories(dir / "out");
    EXPECT_EQ(messageOf([&] {
                  // 5,000 s at 8,000 Hz covers all 40,000,000 frames, and -12 semitones halves the
                  // speed, which doubles the length.
                  TrimExporter::write(source, SampleTrim(0, 5000, 0, slow), ExportFormat{}, dir / "out" / "long.wav",
                                      std::nullopt, std::nullopt, false, DenoiseSource::none());
              }),
              "long.wav is too large to export with its sound edit. Trim it in the inspector before exporting.");
    EXPECT_TRUE(trimmedNamesIn(dir / "out").empty());
}
