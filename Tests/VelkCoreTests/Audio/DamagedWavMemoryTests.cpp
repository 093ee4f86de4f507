#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "../Music/AllocationWatch.hpp"
#include "TestSupport/RiffBuilder.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkCore/Features/Audio/Decoding/MappedWav.hpp"
#include "VelkCore/Support/Audio/WavChunks.hpp"

namespace {

using velk::MappedWav;
using velk::test::AllocationWatch;
using velk::test::RiffBuilder;
using velk::test::WavFormat;

const WavFormat kMono16 = WavFormat::pcm(16, 1, 44100);

// 0.1 s of a quiet ramp.
std::string tenthOfASecond() {
    std::vector<std::int16_t> s(4410);
    for (std::size_t i = 0; i < s.size(); ++i) s[i] = std::int16_t(i % 200);
    return RiffBuilder::pcm16(s);
}

// Writes `bytes`, then lengthens the file to `length` with a hole, which
// reads as zero bytes without taking the disk.
void writeThenExtend(const std::filesystem::path& path, const std::string& bytes, std::int64_t length) {
    velk::test::writeFile(path, bytes);
    if (length > std::int64_t(bytes.size())) {
        ASSERT_EQ(::truncate(path.c_str(), length), 0) << path;
    }
}

std::string repeated(const std::string& unit, std::size_t times) {
    std::string out;
    out.reserve(unit.size() * times);
    for (std::size_t i = 0; i < times; ++i) out += unit;
    return out;
}

struct Damaged {
    const char* name;
    std::function<void(const std::filesystem::path&)> write;
    std::int64_t frames;  // what the reader still finds of the audio
};

}  // namespace

// Each file would take memory in proportion to its size if the walk kept an
// entry per empty or tiny chunk; every reader stays within a small flat
// allowance and still finds the audio that is sound.
TEST(DamagedWav, ChunkWalksTakeFlatMemoryWhateverTheSize) {
    constexpr std::int64_t MB = 1000 * 1000;
    const std::string audio = tenthOfASecond();
    const Damaged cases[] = {
        {"0.1 s followed by 200 MB of zero bytes",
         [&](const auto& p) { writeThenExtend(p, RiffBuilder::wav(kMono16, audio), 200 * MB); }, 4410},
        {"5 GiB sparse, header lengths 0xFFFFFFFF",
         [&](const auto& p) {
             writeThenExtend(p, RiffBuilder().riffSize(0xFFFFFFFF).fmt(kMono16).rawChunk("data", 0xFFFFFFFF, audio).bytes(),
                             std::int64_t(5) << 30);
         },
         0xFFFFFFFFLL / 2},
        {"100,000 empty JUNK chunks after the audio",
         [&](const auto& p) {
             velk::test::writeFile(p, RiffBuilder::wav(kMono16, audio) + repeated(std::string("JUNK") + std::string(4, '\0'), 100000));
         },
         4410},
        {"a million tiny chunks between runs of zeros, past the whole-read bound",
         [&](const auto& p) {
             velk::test::writeFile(p, RiffBuilder::wav(kMono16, audio) +
                                          repeated(std::string(24, '\0') + "JUNK" + RiffBuilder::le32(2) + "ab", 1000000));
         },
         4410},
    };
    // Twice the whole-read block a file of up to 2 MiB gets, plus the chunk
    // lists the bounds allow.
    constexpr long long allowance = 5LL * 1024 * 1024;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        velk::test::TempDir dir("damaged-wav");
        const auto path = dir / "take.wav";
        c.write(path);
        {
            AllocationWatch watch;
            const auto wav = MappedWav::open(path);
            ASSERT_TRUE(wav);
            EXPECT_EQ(wav->totalFrames, c.frames);
            EXPECT_LE(wav->chunks.size(), std::size_t(velk::WavChunks::maxChunks));
            (void)wav->extraChunkBytes();
            EXPECT_LT(watch.peakBytes(), allowance) << "open";
        }
        {
            AllocationWatch watch;
            const auto meta = velk::WavChunks::readMetadataOnly(path);
            ASSERT_TRUE(meta);
            EXPECT_LE(meta->chunks.size(), std::size_t(velk::WavChunks::maxChunks));
            EXPECT_LT(watch.peakBytes(), allowance) << "metadata read";
        }
        {
            AllocationWatch watch;
            const auto info = MappedWav::fileInfo(path);
            ASSERT_TRUE(info);
            EXPECT_DOUBLE_EQ(info->duration, double(c.frames) / 44100);
            EXPECT_LT(watch.peakBytes(), allowance) << "header facts";
        }
    }
}

// Empty chunks are never kept, and a walk in memory meets the same bounds as
// one over the file.
TEST(DamagedWav, WalkInMemoryStopsAtTheBounds) {
    const std::string audio = tenthOfASecond();
    const auto zeros = RiffBuilder().fmt(kMono16).data(audio).raw(std::string(4096, '\0')).chunk("JUNK", "x").vector();
    const auto chunks = velk::WavChunks::parse(zeros);
    ASSERT_EQ(chunks.size(), 2u);  // the run of zeros ends the walk before the JUNK
    EXPECT_EQ(chunks[1].tag, velk::WavChunks::dataTag);

    // Up to three empty chunks are stepped over; the chunk after them counts.
    const auto shortRun = RiffBuilder().fmt(kMono16).raw(std::string(24, '\0')).data(audio).vector();
    EXPECT_EQ(velk::WavChunks::parse(shortRun).size(), 2u);

    std::string many = RiffBuilder().fmt(kMono16).data(audio).bytes();
    for (int i = 0; i < 3 * velk::WavChunks::maxChunks; ++i) many += "JUNK" + RiffBuilder::le32(0);
    const std::vector<std::uint8_t> manyBytes(many.begin(), many.end());
    EXPECT_EQ(velk::WavChunks::parse(manyBytes).size(), std::size_t(velk::WavChunks::maxChunks));
}
