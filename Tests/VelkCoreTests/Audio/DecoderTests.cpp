#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <cstdint>
#include <functional>
#include <numbers>

#include "TestSupport/RiffBuilder.hpp"
#include "TestSupport/SoundFiles.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkCore/Features/Audio/Decoding/AudioDecoder.hpp"
#include "VelkCore/Features/Audio/Decoding/AudioFile.hpp"
#include "VelkCore/Features/Audio/FrontEnd/FloatBuffer.hpp"

namespace velk {
namespace {

using test::SoundFormat;

// Interleaved stereo: a 440 Hz tone left, 660 Hz right, at half scale.
std::vector<float> stereoTone(int rate, std::int64_t frames) {
    std::vector<float> out(std::size_t(frames) * 2);
    for (std::int64_t f = 0; f < frames; ++f) {
        const double t = double(f) / rate;
        out[std::size_t(f) * 2] = float(0.5 * std::sin(2 * std::numbers::pi * 440 * t));
        out[std::size_t(f) * 2 + 1] = float(0.5 * std::sin(2 * std::numbers::pi * 660 * t));
    }
    return out;
}

std::filesystem::path writeFixture(const test::TempDir& dir, const std::string& name, SoundFormat format,
                                   int rate, const std::vector<float>& frames) {
    const auto path = dir / name;
    EXPECT_TRUE(test::writeSoundFile(path, format, rate, 2, frames)) << name;
    return path;
}

// The same 30 s stereo file through the fast road (WAV) and the general road
// (AIFF): the facts and counts are the same.
TEST(AudioDecoderTest, AnalysisLengthsAndFactsOnBothRoads) {
    test::TempDir dir;
    const auto tone = stereoTone(44100, 30 * 44100);
    for (const auto& [name, format] : {std::pair{"a.wav", SoundFormat::wav16}, {"a.aiff", SoundFormat::aiff16}}) {
        SCOPED_TRACE(name);
        const auto path = writeFixture(dir, name, format, 44100, tone);
        const auto audio = AudioDecoder::decodeForAnalysis(path, 10, 48000);
        EXPECT_EQ(audio.samples.size(), 480000u);
        EXPECT_DOUBLE_EQ(audio.duration, 30.0);
        EXPECT_DOUBLE_EQ(audio.sampleRate, 44100.0);
        EXPECT_EQ(audio.channels, 2);
        // Rounded toward zero: 441,000.441 frames are 441,000.
        EXPECT_EQ(AudioDecoder::decodeForAnalysis(path, 10.00001, 44100).samples.size(), 441000u);
        const auto info = AudioDecoder::fileInfo(path);
        EXPECT_EQ(info, (AudioFileInfo{30.0, 44100.0, 2}));
    }
}

// NaN, infinities and finite numbers no sound can hold (up to 3.4e38, where
// squares overflow) in a float file count as silence on every road that
// decodes it: the WAV reader, libsndfile and FFmpeg. The good samples stay,
// loud ones too.
TEST(AudioDecoderTest, NonFiniteSamplesAreSilenceOnEveryRoad) {
    test::TempDir dir;
    std::vector<float> frames = stereoTone(8000, 800);
    frames[10] = NAN;                 // frame 5, left
    frames[21] = INFINITY;            // frame 10, right
    frames[40] = frames[41] = -INFINITY;  // frame 20, both
    frames[60] = 3.0e38f;             // frame 30, left
    frames[81] = -2.9e38f;            // frame 40, right
    frames[100] = frames[101] = 1.0e20f;  // frame 50, both
    frames[120] = frames[121] = 20000.0f;  // frame 60: loud, but a sound (16-bit values stored unscaled)
    const auto path = dir / "damaged.wav";
    test::writeFile(path, test::RiffBuilder().fmt(test::WavFormat::float32(2, 8000)).data(test::RiffBuilder::float32(frames)).bytes());
    auto check = [&](const std::vector<float>& mono) {
        ASSERT_EQ(mono.size(), 800u);
        for (std::size_t f = 0; f < mono.size(); ++f) {
            const bool damaged = f == 5 || f == 10 || f == 20 || f == 30 || f == 40 || f == 50;
            EXPECT_TRUE(std::isfinite(mono[f])) << f;
            if (damaged) EXPECT_LE(std::abs(mono[f]), 0.5f) << f;
            else EXPECT_FLOAT_EQ(mono[f], 0.5f * (frames[2 * f] + frames[2 * f + 1])) << f;
        }
    };
    {
        SCOPED_TRACE("wav reader");
        check(AudioDecoder::decodeForAnalysis(path, 10, 8000).samples);
    }
    for (auto open : {&openWithSndfile, &openWithFFmpeg}) {
        auto file = open(path, nullptr);
        ASSERT_TRUE(file);
        SCOPED_TRACE(file->readerName());
        check(AudioDecoder::decode(*file, 0, 1, 8000));
    }
}

TEST(AudioDecoderTest, DecodeStartsAtTheRoundedFrameAndIsEmptyPastTheEnd) {
    test::TempDir dir;
    const auto tone = stereoTone(44100, 2 * 44100);
    const auto expected = test::monoOf(tone, 2);
    for (const auto& [name, format] : {std::pair{"b.wav", SoundFormat::wavFloat}, {"b.flac", SoundFormat::flac16},
                                       {"b.caf", SoundFormat::caf16}}) {
        SCOPED_TRACE(name);
        const auto path = writeFixture(dir, name, format, 44100, tone);
        const auto samples = AudioDecoder::decode(path, 1.5, 0.01, 44100);
        ASSERT_EQ(samples.size(), 441u);
        for (std::size_t i = 0; i < samples.size(); ++i) {
            ASSERT_NEAR(samples[i], expected[66150 + i], 1.0 / 32768) << i;
        }
        EXPECT_TRUE(AudioDecoder::decode(path, 2.5, 1, 44100).empty());
        // The count stops at the end of the file.
        EXPECT_EQ(AudioDecoder::decode(path, 1.9, 1, 44100).size(), 4410u);
    }
}

TEST(AudioDecoderTest, FileWithoutFramesIsEmptyOnTheGeneralRoad) {
    test::TempDir dir;
    const auto path = dir / "empty.aiff";
    ASSERT_TRUE(test::writeSoundFile(path, SoundFormat::aiff16, 44100, 2, {}));
    for (const auto& call : std::vector<std::function<void()>>{
             [&] { AudioDecoder::decodeForAnalysis(path, 10, 48000); },
             [&] { AudioDecoder::fileInfo(path); },
             [&] { AudioDecoder::loudnessEnvelope(path, 0.05); },
         }) {
        try {
            call();
            ADD_FAILURE() << "no error";
        } catch (const AudioDecodeError& error) {
            EXPECT_EQ(error.which(), AudioDecodeError::Case::empty);
            EXPECT_STREQ(error.what(), "Audio file has no samples");
        }
    }
    EXPECT_TRUE(AudioDecoder::decode(path, 0, 1, 44100).empty());
}

TEST(AudioDecoderTest, UnreadableFilesGiveTheReadersError) {
    test::TempDir dir;
    test::writeFile(dir / "text.wav", std::string(300, 'x'));
    for (const auto& path : {dir / "text.wav", dir / "missing.flac", dir.path()}) {
        EXPECT_THROW(AudioDecoder::decodeForAnalysis(path, 1, 48000), AudioFileError) << path;
        EXPECT_THROW(AudioDecoder::fileInfo(path), AudioFileError) << path;
    }
    EXPECT_STREQ(AudioDecodeError::conversion("target format").what(), "Audio conversion failed: target format");
}

// Damaged files on the real decoding roads (libsndfile for WAV and FLAC,
// FFmpeg for M4A): the sentence says what is wrong with the file, never the
// decoder's own words, which go to the log.
TEST(AudioDecoderTest, DamagedFilesSayWhatIsWrongWithThem) {
    if (test::ffmpegProgram().empty()) GTEST_SKIP() << "ffmpeg is not installed";
    test::TempDir dir;
    const auto tone = stereoTone(44100, 3 * 44100);
    const auto wav = writeFixture(dir, "tone.wav", SoundFormat::wav16, 44100, tone);
    const auto flac = writeFixture(dir, "tone.flac", SoundFormat::flac16, 44100, tone);
    const auto m4a = dir / "tone.m4a";
    ASSERT_TRUE(test::runFFmpeg({"-i", wav.string(), "-c:a", "aac", "-movflags", "+faststart", m4a.string()}));
    const auto tailM4a = dir / "tail.m4a";  // its index (moov) after the audio
    ASSERT_TRUE(test::runFFmpeg({"-i", wav.string(), "-c:a", "aac", tailM4a.string()}));
    auto cut = [&](const std::filesystem::path& from, const std::string& name, double keep) {
        const std::string bytes = test::readFile(from);
        test::writeFile(dir / name, bytes.substr(0, std::size_t(double(bytes.size()) * keep)));
        return dir / name;
    };
    auto garble = [&](const std::filesystem::path& from, const std::string& name, std::size_t first,
                      std::size_t last, std::size_t step) {
        std::string bytes = test::readFile(from);
        for (std::size_t i = first; i < std::min(last, bytes.size()); i += step) bytes[i] ^= 0x5A;
        test::writeFile(dir / name, bytes);
        return dir / name;
    };
    const std::string readHead = "The audio file could not be read: ";
    const std::string openHead = "The audio file could not be opened: ";
    struct Row {
        std::string name;
        std::filesystem::path file;
        double start;  // < 0: the whole file for analysis
        // The whole sentence, or its start when it ends in "at "; empty: only
        // that no decoder's words reach it (FFmpeg's way with a damaged index
        // or stream varies with the damage).
        std::string sentence;
    };
    const std::vector<Row> rows = {
        {"FLAC cut in half", cut(flac, "half.flac", 0.5), -1, readHead + "the FLAC stream is damaged at "},
        {"FLAC cut in half, read from past the cut", dir / "half.flac", 2.5,
         readHead + "the FLAC stream is damaged before 2.50 seconds."},
        {"FLAC frames garbled", garble(flac, "garbled.flac", 8000, SIZE_MAX, 97), -1,
         readHead + "the FLAC stream is damaged at "},
        {"M4A index garbled", garble(tailM4a, "index.m4a", std::filesystem::file_size(tailM4a) - 600, SIZE_MAX, 3),
         -1, ""},
        {"M4A audio garbled", garble(m4a, "audio.m4a", 3000, SIZE_MAX, 5), -1, ""},
        {"M4A cut before its index", cut(tailM4a, "noindex.m4a", 0.5), -1,
         openHead + "the file is not a sound file this program can read."},
        {"text under a sound name", dir / "notes.wav", -1,
         openHead + "the file is not a sound file this program can read."},
    };
    test::writeFile(dir / "notes.wav", std::string(3000, 'x'));
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::string said;
        try {
            if (row.start < 0) (void)AudioDecoder::decodeForAnalysis(row.file, 10, 44100);
            else (void)AudioDecoder::decode(row.file, row.start, 0.1, 44100);
        } catch (const std::exception& error) {
            said = error.what();
        }
        if (row.sentence.empty()) {
            std::cout << row.name << ": " << (said.empty() ? "(read)" : said) << "\n";
        } else if (row.sentence.ends_with("at ")) {
            EXPECT_TRUE(said.starts_with(row.sentence) && said.ends_with(" seconds.")) << said;
        } else {
            EXPECT_EQ(said, row.sentence);
        }
        for (const char* decoderWords : {"psf_", "decoder", "not permitted", "Invalid data", "Format not recognised"})
            EXPECT_EQ(said.find(decoderWords), std::string::npos) << said;
    }
    // Cut short, a WAV or a faststart M4A reads as the sound that is there.
    const auto shortWav = cut(wav, "short.wav", 0.5);
    EXPECT_NO_THROW((void)AudioDecoder::decodeForAnalysis(shortWav, 10, 44100));
    EXPECT_NO_THROW((void)AudioDecoder::decodeForAnalysis(cut(m4a, "short.m4a", 0.5), 10, 44100));
}

// Each format, read through the decoder at its own rate, gives what
// libsndfile alone gives.
TEST(AudioDecoderTest, FormatsMatchLibsndfileAlone) {
    test::TempDir dir;
    const auto tone = stereoTone(44100, 44100 / 2);
    for (const auto& [name, format] : {std::pair{"c.wav", SoundFormat::wav16}, {"c.aiff", SoundFormat::aiff16},
                                       {"c.caf", SoundFormat::caf16}, {"c.flac", SoundFormat::flac16},
                                       {"c.mp3", SoundFormat::mp3}}) {
        SCOPED_TRACE(name);
        const auto path = writeFixture(dir, name, format, 44100, tone);
        int channels = 0;
        const auto direct = test::monoOf(test::readSoundFile(path, &channels), 2);
        ASSERT_FALSE(direct.empty());
        const auto audio = AudioDecoder::decodeForAnalysis(path, 60, 44100);
        ASSERT_EQ(audio.samples.size(), direct.size());
        EXPECT_DOUBLE_EQ(audio.duration, double(direct.size()) / 44100);
        for (std::size_t i = 0; i < direct.size(); ++i) ASSERT_NEAR(audio.samples[i], direct[i], 1e-6f) << i;
    }
}

TEST(AudioDecoderTest, Mp3LengthIsCountedByDecoding) {
    test::TempDir dir;
    const auto path = writeFixture(dir, "d.mp3", SoundFormat::mp3, 44100, stereoTone(44100, 30000));
    auto file = AudioFile::open(path);
    EXPECT_STREQ(file->readerName(), "sndfile");
    const auto decoded = test::readSoundFile(path);
    EXPECT_EQ(file->length(), std::int64_t(decoded.size() / 2));
    // A later position survives the count.
    file->setFramePosition(1000);
    EXPECT_EQ(file->framePosition(), 1000);
}

// Integer test signal for the M4A fixtures: exact in 16 bits.
std::vector<float> sixteenBitTone(std::int64_t frames) {
    auto tone = stereoTone(44100, frames);
    for (float& v : tone) v = std::round(v * 32768.0f) / 32768.0f;
    return tone;
}

TEST(AudioDecoderTest, M4AThroughFFmpeg) {
    if (test::ffmpegProgram().empty()) GTEST_SKIP() << "ffmpeg is not installed";
    test::TempDir dir;
    const auto source = writeFixture(dir, "src.wav", SoundFormat::wav16, 44100, sixteenBitTone(44100));
    const auto expected = test::monoOf(test::readSoundFile(source), 2);

    // ALAC is lossless: every sample comes back.
    const auto alac = dir / "alac.m4a";
    ASSERT_TRUE(test::runFFmpeg({"-i", source.string(), "-c:a", "alac", alac.string()}));
    {
        auto file = AudioFile::open(alac);
        EXPECT_STREQ(file->readerName(), "ffmpeg");
        EXPECT_EQ(file->length(), 44100);
        const auto audio = AudioDecoder::decodeForAnalysis(alac, 10, 44100);
        ASSERT_EQ(audio.samples.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) ASSERT_NEAR(audio.samples[i], expected[i], 1e-6f) << i;
        // Going back re-reads the same frames.
        const auto later = AudioDecoder::decode(*file, 0.5, 0.01, 44100);
        const auto earlier = AudioDecoder::decode(*file, 0.25, 0.01, 44100);
        ASSERT_EQ(earlier.size(), 441u);
        for (std::size_t i = 0; i < 441; ++i) {
            ASSERT_NEAR(later[i], expected[22050 + i], 1e-6f);
            ASSERT_NEAR(earlier[i], expected[11025 + i], 1e-6f);
        }
    }
    // AAC is lossy, primed and padded: the priming is dropped and the padding
    // cut at the edit list, so the length is the source's and the samples
    // line up with it.
    const auto aac = dir / "aac.m4a";
    ASSERT_TRUE(test::runFFmpeg({"-i", source.string(), "-c:a", "aac", "-b:a", "192k", aac.string()}));
    const auto audio = AudioDecoder::decodeForAnalysis(aac, 10, 44100);
    EXPECT_EQ(audio.samples.size(), 44100u);
    EXPECT_DOUBLE_EQ(audio.duration, 1.0);
    double error = 0, energy = 0;
    for (std::size_t i = 2048; i < std::min(audio.samples.size(), expected.size()) - 2048; ++i) {
        error += (audio.samples[i] - expected[i]) * (audio.samples[i] - expected[i]);
        energy += expected[i] * expected[i];
    }
    EXPECT_LT(error / energy, 0.01);  // better than 20 dB signal to error
}

TEST(AudioDecoderTest, ToMonoCopiesConvertsAndResamples) {
    // Mono floats at the requested rate come back as they are.
    auto mono = AudioPCMBuffer::makeProcessing(48000, 1, 4);
    mono->frameLength = 3;
    mono->floats = {0.25f, -1.0f, 0.125f, 9.0f};
    EXPECT_EQ(AudioDecoder::toMono(*mono, 48000), (std::vector<float>{0.25f, -1.0f, 0.125f}));

    // 16-bit interleaved stereo goes through the converter: channel mean,
    // then the rate.
    auto ints = AudioPCMBuffer::make(AudioPCMBuffer::SampleFormat::int16, true, 44100, 2, 4410);
    ASSERT_TRUE(ints);
    ints->frameLength = 4410;
    for (std::size_t f = 0; f < 4410; ++f) {
        ints->int16s[2 * f] = 16384;
        ints->int16s[2 * f + 1] = 0;
    }
    const auto same = AudioDecoder::toMono(*ints, 44100);
    ASSERT_EQ(same.size(), 4410u);
    EXPECT_FLOAT_EQ(same[100], 0.25f);
    const auto halved = AudioDecoder::toMono(*ints, 22050);
    EXPECT_NEAR(double(halved.size()), 2205.0, 2.0);
    EXPECT_NEAR(halved[1000], 0.25f, 1e-3f);

    auto empty = AudioPCMBuffer::makeProcessing(44100, 2, 10);
    EXPECT_TRUE(AudioDecoder::toMono(*empty, 48000).empty());
}

TEST(FloatBufferTest, GrowsByTheRulesAndReuses) {
    FloatBuffer buffer;
    float* first = buffer.pointer(100);
    EXPECT_EQ(buffer.capacity(), 16384);
    EXPECT_EQ(buffer.pointer(0), first);
    buffer.pointer(20000);
    EXPECT_EQ(buffer.capacity(), 32768);
    float* grown = buffer.pointer(32768);
    EXPECT_EQ(buffer.pointer(30000), grown);
    EXPECT_EQ(buffer.capacity(), 32768);
    buffer.pointer(70000);
    EXPECT_EQ(buffer.capacity(), 70000);
    buffer.pointer(70001);
    EXPECT_EQ(buffer.capacity(), 140000);

    FloatBuffer big;
    big.pointer(20000);  // a first request above 16,384 is served as asked
    EXPECT_EQ(big.capacity(), 20000);
}

}  // namespace
}  // namespace velk
