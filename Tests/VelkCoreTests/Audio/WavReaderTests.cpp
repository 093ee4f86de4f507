/*
 * Tests velk::MappedWav on WAV files that RiffBuilder puts together and that are written to a
 * temporary folder. open must either describe the sample layout or refuse the file, and decodePCM
 * must then deliver the same mono frames whether the bytes sit in memory or are read on demand.
 * Which road is taken depends on the file's size and on whether the caller passes a WavReadBuffer,
 * so several file sizes are picked to fall on a given side of those limits. fileInfo and the
 * growth of the buffer have tests of their own.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "TestSupport/FileOpens.hpp"
#include "TestSupport/RiffBuilder.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkCore/Features/Audio/Decoding/MappedWav.hpp"
#include "csimd.h"

namespace {

using velk::MappedWav;
using velk::WavBytes;
using velk::WavChunks::fourCC;
using velk::test::RiffBuilder;
using velk::test::WavFormat;
using Enc = MappedWav::Encoding;

// count is in samples, not frames: 20 of them make 10 stereo frames. The ramp gives neighbouring
// samples different values, so a shifted read can be told apart.
std::string frames16(size_t count) {
    std::vector<int16_t> s(count);
    for (size_t i = 0; i < count; ++i) s[i] = int16_t(i * 37);
    return RiffBuilder::pcm16(s);
}

// A fmt payload with one 16-bit field overwritten.
std::string patched(std::string p, size_t at, uint16_t value) {
    // WAV fields are little-endian, low byte first. The offsets used below are those of the fmt
    // payload: 0 format tag, 2 channels, 4 and 6 the two halves of the rate, 12 block align, 14
    // bits per sample.
    p[at] = char(value & 0xff);
    p[at + 1] = char(value >> 8);
    return p;
}
// Starts from a well-formed payload; its result can go through the string overload again when two
// fields must change together.
std::string patched(const WavFormat& f, size_t at, uint16_t value) { return patched(f.payload(), at, value); }

struct Expect {
    Enc encoding;
    int channels;
    double rate;
    int blockAlign;
    // Whole frames; bytes left over at the end of the data chunk do not count.
    int64_t frames;
    // Chunks other than fmt and data.
    size_t extraChunks;
};

struct Case {
    const char* name;
    std::string bytes;
    // Empty means that open must refuse the file.
    std::optional<Expect> expect;
};

TEST(WavReader, AcceptsAndRefusesFormats) {
    const auto stereo16 = WavFormat::pcm(16, 2, 44100);
    // Most refused cases differ from an accepted one in a single respect, so the reason for the
    // refusal is clear. With 65 channels, for instance, block align is patched to 65 as well and
    // the data holds two full frames, which leaves the channel count as the fault. Sizes follow
    // from the block align: 1,001 bytes / 4 gives 250 frames with one byte ignored. The 43-byte
    // file is one short of the 44 bytes that the RIFF header, a 16-byte fmt chunk and an empty
    // data chunk take.
    const Case cases[] = {
        {"plain 16-bit stereo", RiffBuilder::wav(stereo16, frames16(20)), Expect{Enc::pcm16, 2, 44100, 4, 10, 0}},
        {"odd JUNK chunk before data",
         RiffBuilder().fmt(stereo16).chunk("JUNK", "abc").data(frames16(8)).bytes(),
         Expect{Enc::pcm16, 2, 44100, 4, 4, 1}},
        {"fmt after data", RiffBuilder().data(frames16(8)).fmt(stereo16).bytes(), Expect{Enc::pcm16, 2, 44100, 4, 4, 0}},
        {"RF64", RiffBuilder("RF64").fmt(stereo16).data(frames16(8)).bytes(), std::nullopt},
        {"not WAVE", RiffBuilder("RIFF", "AVI ").fmt(stereo16).data(frames16(8)).bytes(), std::nullopt},
        {"extensible 24 valid bits in 32",
         RiffBuilder::wav(WavFormat::extensible(32, 24, 2, 48000), std::string(64, '\0')), std::nullopt},
        {"extensible float, valid bits 0",
         RiffBuilder::wav(WavFormat::extensible(32, 0, 2, 48000, true), std::string(64, '\0')),
         Expect{Enc::float32, 2, 48000, 8, 8, 0}},
        {"extensible PCM 24", RiffBuilder::wav(WavFormat::extensible(24, 24, 1, 96000), std::string(9, '\0')),
         Expect{Enc::pcm24, 1, 96000, 3, 3, 0}},
        {"1,001-byte data chunk", RiffBuilder::wav(stereo16, std::string(1001, '\x01')),
         Expect{Enc::pcm16, 2, 44100, 4, 250, 0}},
        {"data smaller than a frame", RiffBuilder::wav(stereo16, std::string(3, '\0')), std::nullopt},
        {"24-bit stereo, block align 6", RiffBuilder::wav(WavFormat::pcm(24, 2, 44100), std::string(60, '\0')),
         Expect{Enc::pcm24, 2, 44100, 6, 10, 0}},
        {"24-bit stereo, block align 8",
         RiffBuilder().chunk("fmt ", patched(WavFormat::pcm(24, 2, 44100), 12, 8)).data(std::string(64, '\0')).bytes(),
         std::nullopt},
        {"8-bit mono", RiffBuilder::wav(WavFormat::pcm(8, 1, 8000), std::string(5, '\x80')),
         Expect{Enc::pcm8, 1, 8000, 1, 5, 0}},
        {"32-bit PCM", RiffBuilder::wav(WavFormat::pcm(32, 1, 8000), std::string(8, '\0')),
         Expect{Enc::pcm32, 1, 8000, 4, 2, 0}},
        {"float", RiffBuilder::wav(WavFormat::float32(1, 8000), std::string(8, '\0')),
         Expect{Enc::float32, 1, 8000, 4, 2, 0}},
        {"64-bit float", RiffBuilder().chunk("fmt ", patched(patched(WavFormat::float32(1, 8000), 14, 64), 12, 8))
                             .data(std::string(16, '\0')).bytes(),
         std::nullopt},
        {"12-bit", RiffBuilder().chunk("fmt ", patched(WavFormat::pcm(16, 1, 8000), 14, 12)).data(std::string(8, '\0')).bytes(),
         std::nullopt},
        {"0 channels", RiffBuilder().chunk("fmt ", patched(stereo16, 2, 0)).data(frames16(8)).bytes(), std::nullopt},
        {"65 channels",
         RiffBuilder().chunk("fmt ", patched(patched(WavFormat::pcm(8, 1, 8000), 2, 65), 12, 65)).data(std::string(130, '\0')).bytes(),
         std::nullopt},
        {"rate 0", RiffBuilder().chunk("fmt ", patched(patched(stereo16, 4, 0), 6, 0)).data(frames16(8)).bytes(), std::nullopt},
        {"format tag 2", RiffBuilder().chunk("fmt ", patched(stereo16, 0, 2)).data(frames16(8)).bytes(), std::nullopt},
        {"short fmt", RiffBuilder().chunk("fmt ", stereo16.payload().substr(0, 14)).data(frames16(8)).bytes(), std::nullopt},
        {"short extensible fmt",
         RiffBuilder().chunk("fmt ", WavFormat::extensible(16, 16, 2, 44100).payload().substr(0, 24)).data(frames16(8)).bytes(),
         std::nullopt},
        {"no fmt", RiffBuilder().data(frames16(8)).bytes(), std::nullopt},
        {"no data", RiffBuilder().fmt(stereo16).chunk("LIST", "INFOxxxx").bytes(), std::nullopt},
        {"data claims more than the file", RiffBuilder().fmt(stereo16).rawChunk("data", 4000, frames16(8)).bytes(),
         std::nullopt},
        {"43-byte file", RiffBuilder::wav(stereo16, "").substr(0, 43), std::nullopt},
    };
    velk::test::TempDir dir;
    // Declared outside the loop, so later cases run on a buffer that earlier files have already
    // used.
    velk::WavReadBuffer buffer;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = dir / "case.wav";
        velk::test::writeFile(path, c.bytes);
        // With and without the worker's buffer: same answer either way.
        for (velk::WavReadBuffer* b : {&buffer, static_cast<velk::WavReadBuffer*>(nullptr)}) {
            const auto wav = MappedWav::open(path, b);
            // Has to be an ASSERT: if a file were accepted against expectation, the lines below
            // would dereference an empty expect.
            ASSERT_EQ(wav.has_value(), c.expect.has_value());
            if (!wav) continue;
            EXPECT_EQ(wav->encoding, c.expect->encoding);
            EXPECT_EQ(wav->channels, c.expect->channels);
            EXPECT_EQ(wav->sampleRate, c.expect->rate);
            EXPECT_EQ(wav->blockAlign, c.expect->blockAlign);
            EXPECT_EQ(wav->totalFrames, c.expect->frames);
            EXPECT_EQ(wav->chunks.size(), c.expect->extraChunks);
            EXPECT_EQ(wav->hasExtraChunks, c.expect->extraChunks > 0);
            // The frames described must lie inside the file. For the 1,001-byte chunk they end at
            // 44 + 250 * 4 = 1044.
            EXPECT_LE(wav->dataOffset + wav->totalFrames * wav->blockAlign, wav->data.size());
        }
    }
}

TEST(WavReader, KeepsOtherChunksInFileOrder) {
    const auto bytes = RiffBuilder()
                           .chunk("JUNK", "abc")
                           .fmt(WavFormat::pcm(16, 1, 8000))
                           .info({{"INAM", "Kick"}})
                           .data(frames16(4))
                           .chunk("cue ", std::string(4, '\0'))
                           .bytes();
    velk::test::TempDir dir;
    velk::test::writeFile(dir / "a.wav", bytes);
    const auto wav = MappedWav::open(dir / "a.wav");
    ASSERT_TRUE(wav);
    // fmt and data are not listed, which leaves three of the five chunks.
    ASSERT_EQ(wav->chunks.size(), 3u);
    // The RIFF header takes 12 bytes, so the chunk header starts at 12 and its payload at 20. The
    // size is the stated 3, without the pad byte.
    EXPECT_EQ(wav->chunks[0], (velk::WavChunk{fourCC("JUNK"), 12, 20, 3}));
    EXPECT_EQ(wav->chunks[1].tag, fourCC("LIST"));
    EXPECT_EQ(wav->chunks[2].tag, fourCC("cue "));
    // The JUNK pad byte is skipped: fmt's header follows at 24.
    EXPECT_EQ(wav->chunks[1].headerStart, 24 + 8 + 16);
}

TEST(WavReader, ExtensionDecides) {
    // Each name gets the same valid bytes, so a refusal can come from the name alone.
    const auto bytes = RiffBuilder::wav(WavFormat::pcm(16, 1, 8000), frames16(4));
    velk::test::TempDir dir;
    for (const char* name : {"Take.WAV", "take.Bwf", "t.wave"}) {
        velk::test::writeFile(dir / name, bytes);
        EXPECT_TRUE(MappedWav::open(dir / name)) << name;
    }
    // The last name is the extension without a dot, which does not count as one.
    for (const char* name : {"take.aiff", "take.wavxxxxxxx", "take", "wav"}) {
        velk::test::writeFile(dir / name, bytes);
        EXPECT_FALSE(MappedWav::open(dir / name)) << name;
    }
    // A trailing slash is dropped before the test (the open then fails: it is
    // no folder), and the file name given beside a folder descriptor wins.
    EXPECT_FALSE(MappedWav::fileInfo(dir / "take.aiff"));
    velk::test::writeFile(dir / "x.wav", bytes);
    const int dirFD = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(dirFD, 0);
    velk::WavReadBuffer buffer;
    // The first argument leads nowhere; success shows that the file was opened by name relative to
    // dirFD. The result is still used after that descriptor is closed.
    const auto wav = MappedWav::open("/nowhere/x.wav", &buffer, dirFD, "x.wav");
    ::close(dirFD);
    ASSERT_TRUE(wav);
    EXPECT_EQ(wav->data.road(), WavBytes::Road::buffer);
    // No folder descriptor this time, yet the separate file name still decides: x.aiff is refused
    // although the path ends in .wav.
    EXPECT_FALSE(MappedWav::open(dir / "x.wav", nullptr, -1, "x.aiff"));
}

// Whole reads stay within 4 MiB with the buffer and 2 MiB without; larger
// files are read on demand.
TEST(WavReader, RoadChosenBySize) {
    velk::test::TempDir dir;
    auto fileOf = [&](const char* name, size_t mib) {
        // Two bytes per sample make the data 80 bytes less than the stated size. With the 44
        // header bytes the file ends 36 bytes below a whole number of MiB.
        const auto bytes = RiffBuilder::wav(WavFormat::pcm(16, 2, 44100), frames16(mib * 1024 * 1024 / 2 - 40));
        velk::test::writeFile(dir / name, bytes);
        return dir / name;
    };
    const auto five = fileOf("five.wav", 5), three = fileOf("three.wav", 3), one = fileOf("one.wav", 1);
    velk::WavReadBuffer buffer;
    EXPECT_EQ(MappedWav::open(five, &buffer)->data.road(), WavBytes::Road::fileView);
    EXPECT_EQ(MappedWav::open(three, &buffer)->data.road(), WavBytes::Road::buffer);
    // The same 3 MiB file as on the line before: without a buffer it exceeds the 2 MiB limit and
    // changes road.
    EXPECT_EQ(MappedWav::open(three)->data.road(), WavBytes::Road::fileView);
    EXPECT_EQ(MappedWav::open(one)->data.road(), WavBytes::Road::freshRead);
    // three.wav is 3 MiB less 36 bytes, so a buffer that held all of it must have at least this
    // capacity.
    EXPECT_GE(buffer.capacity(), 3u * 1024 * 1024 - 64);
    EXPECT_LE(buffer.capacity(), 8u * 1024 * 1024);
    EXPECT_FALSE(MappedWav::open(five, &buffer)->data.whole());
}

// Frames come out the same on every road, from any frame on.
TEST(WavReader, DecodesFramesOnEveryRoad) {
    velk::test::TempDir dir;
    // 2,400,000 samples of 3 bytes exceed both whole-read limits, so the file is certain to be
    // read on demand.
    std::vector<int32_t> samples(3 * 800'000);
    // The mask keeps 24 bits and the subtraction centres them, which gives the full signed range
    // from -8388608 to 8388607; i = 0 yields the minimum.
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = int32_t((i * 2654435761u) & 0xFFFFFF) - 0x800000;
    const auto frames = RiffBuilder::pcm24(samples);  // 7.2 MB, 3 channels
    const auto bytes = RiffBuilder().fmt(WavFormat::pcm(24, 3, 48000)).chunk("JUNK", "x").data(frames).bytes();
    velk::test::writeFile(dir / "big.wav", bytes);
    const auto wav = MappedWav::open(dir / "big.wav");
    ASSERT_TRUE(wav);
    ASSERT_EQ(wav->data.road(), WavBytes::Road::fileView);
    ASSERT_EQ(wav->totalFrames, 800'000);

    // -9 cannot come out of the conversion, so a frame that was not written would make the
    // comparison fail.
    std::vector<float> want(800'000), got(800'000, -9.0f);
    // The expected frames come from the bytes in memory, converted in one call, with no file
    // access involved.
    csimd_pcm24_to_mono_f32(bytes.data() + wav->dataOffset, 3, 800'000, want.data());
    ASSERT_TRUE(wav->decodePCM(wav->dataOffset, 800'000, got.data()));
    EXPECT_EQ(got, want);
    // Offsets are in bytes and should fall on a frame boundary: 10 frames of 9 bytes are 90. Only
    // the first five entries of got are overwritten, so just those are compared.
    ASSERT_TRUE(wav->decodePCM(wav->dataOffset + 10 * wav->blockAlign, 5, got.data()));
    EXPECT_TRUE(std::equal(got.begin(), got.begin() + 5, want.begin() + 10));
    // Past the data: refused, nothing read beyond the file.
    EXPECT_FALSE(wav->decodePCM(wav->dataOffset + 10 * wav->blockAlign, 800'000, got.data()));

    // In memory, frames 10 to 14 likewise.
    const auto small = RiffBuilder::wav(WavFormat::pcm(16, 2, 8000), frames16(40));
    velk::test::writeFile(dir / "small.wav", small);
    velk::WavReadBuffer buffer;
    const auto s = MappedWav::open(dir / "small.wav", &buffer);
    ASSERT_TRUE(s);
    float five[5], all[20];
    // 40 samples make 20 stereo frames, so this call decodes the whole file and serves as the
    // reference for the partial one.
    ASSERT_TRUE(s->decodePCM(s->dataOffset, 20, all));
    ASSERT_TRUE(s->decodePCM(s->dataOffset + 10 * s->blockAlign, 5, five));
    EXPECT_EQ(0, std::memcmp(five, all + 10, sizeof five));
}

// Another program shortens a long file while it is open: the read comes up
// short and is refused, where a mapping would have killed the process.
TEST(WavReader, TruncatedWhileOpenIsAShortRead) {
    velk::test::TempDir dir;
    const auto path = dir / "long.wav";
    // About 6 MB, well over the limit for whole reads. A smaller file would already be in memory,
    // and shortening it could no longer affect the decode.
    velk::test::writeFile(path, RiffBuilder::wav(WavFormat::pcm(16, 2, 44100), frames16(3'000'000)));
    const auto wav = MappedWav::open(path);
    ASSERT_TRUE(wav);
    // Comes after open, so wav still holds the old count of 1,500,000 frames while the file now
    // has room for fewer than 250.
    ASSERT_EQ(::truncate(path.c_str(), 1000), 0);
    std::vector<float> out(size_t(wav->totalFrames));
    EXPECT_FALSE(wav->decodePCM(wav->dataOffset, wav->totalFrames, out.data()));
}

TEST(WavReader, FileInfo) {
    velk::test::TempDir dir;
    const auto plain = dir / "plain.wav";
    velk::test::writeFile(plain, RiffBuilder::wav(WavFormat::pcm(16, 2, 48000), std::string(96000, '\0')));
    // 96,000 bytes / 4 per frame = 24,000 frames, which last 0.5 s at 48 kHz.
    EXPECT_EQ(MappedWav::fileInfo(plain), (velk::WavFileInfo{0.5, 48000, 2}));

    // A 600-byte bext chunk pushes fmt past the first 512 bytes: the full
    // open answers.
    const auto bext = dir / "bext.wav";
    // The fmt header starts at 12 + 8 + 600 = 620. The data holds 44,100 frames of 3 bytes,
    // exactly one second.
    velk::test::writeFile(bext, RiffBuilder()
                                    .chunk("bext", std::string(600, ' '))
                                    .fmt(WavFormat::pcm(24, 1, 44100))
                                    .data(std::string(3 * 44100, '\0'))
                                    .bytes());
    // Created after the file is written, so that the count concerns the fileInfo call.
    velk::test::FileOpens opens(dir.path());
    EXPECT_EQ(MappedWav::fileInfo(bext), (velk::WavFileInfo{1.0, 44100, 1}));
    // The full walk reads over the file already open.
    EXPECT_EQ(opens.take("bext.wav"), 1);

    const auto tiny = dir / "tiny.wav";
    // Two bytes are half a stereo frame: with no whole frame there is no info, just as open
    // refuses such a file.
    velk::test::writeFile(tiny, RiffBuilder::wav(WavFormat::pcm(16, 2, 48000), std::string(2, '\0')));
    EXPECT_FALSE(MappedWav::fileInfo(tiny));
    EXPECT_FALSE(MappedWav::fileInfo(dir / "missing.wav"));
}

TEST(WavReader, BuffersOnlyGrow) {
    velk::WavReadBuffer buffer;
    EXPECT_EQ(buffer.capacity(), 0u);
    float* a = buffer.monoScratch(10);
    // Small requests are raised to a minimum of 65,536 floats, so the next request fits exactly
    // and must return the same pointer.
    EXPECT_EQ(buffer.monoCapacity(), 65536u);
    EXPECT_EQ(buffer.monoScratch(65536), a);
    buffer.monoScratch(70000);
    // 70,000 is rounded up to twice the previous capacity.
    EXPECT_EQ(buffer.monoCapacity(), 131072u);
    buffer.monoScratch(300000);
    // Doubling would give 262,144, less than the request, so here the capacity is the request
    // itself.
    EXPECT_EQ(buffer.monoCapacity(), 300000u);
}

}  // namespace
