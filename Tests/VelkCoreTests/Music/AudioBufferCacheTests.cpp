/*
 * Checks the cache of decoded audio: its byte budget and eviction order, its path keys, decoding
 * from files, the peaks computed for drawing, and its behaviour under several threads. Some tests
 * store ready-made buffers under names for which they write no file; others write real sound files
 * and let the cache decode them. The cache rate is 1000 frames a second throughout, which keeps
 * buffers small and makes one frame a millisecond.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "TestSupport/SoundFiles.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkCore/Features/Music/Playback/AudioBufferCache.hpp"

using namespace velk;
using velk::test::SoundFormat;

namespace {

constexpr std::int64_t KiB = 1024;

// A stereo buffer of `bytes` cache bytes (2 channels × 4 bytes per frame).
AudioBufferCache::Buffer sized(std::int64_t bytes, float value = 0) {
    // For 500 KiB this gives 512000 / 8 = 64000 frames.
    auto b = AudioPCMBuffer::makeProcessing(1000, 2, bytes / 8);
    // The length has to be set separately from the capacity; the peaks test shows that a buffer
    // without it counts as empty.
    b->frameLength = b->frameCapacity;
    std::fill(b->floats.begin(), b->floats.end(), value);
    return std::make_shared<AudioPCMBuffer>(std::move(*b));
}

// Writes a mono file, replacing one that exists, which is how the tests below change a file behind
// the cache's back.
std::filesystem::path constantWav(const std::filesystem::path& path, int frames, float value, int rate = 1000) {
    EXPECT_TRUE(velk::test::writeSoundFile(path, SoundFormat::wavFloat, rate, 1, std::vector<float>(frames, value)));
    return path;
}

}  // namespace

TEST(AudioBufferCache, EvictsLeastRecentlyUsedButKeepsTheNewestAlone) {
    // Scaled down: 500 KiB in a 384 KiB budget behaves as 500 MiB in 384 MiB.
    AudioBufferCache cache(1000, 384 * KiB);
    // Larger than the whole budget, yet kept, because the newest entry is not evicted for its own
    // size.
    cache.store(sized(500 * KiB), "/big.wav");
    EXPECT_EQ(cache.count(), 1u);
    EXPECT_NE(cache.cached("/big.wav"), nullptr);
    // 500 + 8 KiB exceeds 384 KiB, so the older entry goes and only 8 KiB remain.
    cache.store(sized(8 * KiB), "/small.wav");
    EXPECT_EQ(cache.cached("/big.wav"), nullptr);
    EXPECT_EQ(cache.bytes(), 8 * KiB);

    AudioBufferCache lru(1000, 300 * KiB);
    for (const char* name : {"/A", "/B", "/C"}) lru.store(sized(100 * KiB), name);
    // This lookup is part of the test: it counts as a use and makes /B the oldest. The three
    // entries fill the 300 KiB exactly, so storing /D pushes out /B and not /A.
    ASSERT_NE(lru.cached("/A"), nullptr);
    lru.store(sized(100 * KiB), "/D");
    EXPECT_EQ(lru.cached("/B"), nullptr);
    for (const char* name : {"/A", "/C", "/D"}) EXPECT_NE(lru.cached(name), nullptr) << name;
    EXPECT_EQ(lru.bytes(), 300 * KiB);

    // Replacing an entry adjusts the bytes by the difference.
    lru.store(sized(40 * KiB), "/C");
    EXPECT_EQ(lru.bytes(), 240 * KiB);
    EXPECT_EQ(lru.count(), 3u);
}

TEST(AudioBufferCache, ForgetsAFolderButNotItsSiblingsAndKeysIgnoreATrailingSlash) {
    AudioBufferCache cache(1000, 1 << 20);
    // "/a/bc.wav" begins with the same characters as "/a/b" but lies outside that folder, so a
    // plain prefix comparison would wrongly drop it.
    for (const char* name : {"/a/b", "/a/b/x.wav", "/a/bc.wav"}) cache.store(sized(KiB), name);
    cache.forget("/a/b/");
    EXPECT_EQ(cache.cached("/a/b"), nullptr);
    EXPECT_EQ(cache.cached("/a/b/x.wav"), nullptr);
    EXPECT_NE(cache.cached("/a/bc.wav"), nullptr);
    EXPECT_EQ(cache.bytes(), KiB);
    cache.forget("/nothing");
    EXPECT_EQ(cache.count(), 1u);

    cache.store(sized(KiB), "/x/y/");
    EXPECT_NE(cache.cached("/x/y"), nullptr);
    // The root keeps its slash, since removing it would leave an empty key.
    EXPECT_EQ(AudioBufferCache::key("/"), "/");
}

TEST(AudioBufferCache, DecodesOnlyTheFirstTwoMinutesAtTheCacheRate) {
    velk::test::TempDir dir;
    // 600 seconds of sound, of which 120 s * 1000 = 120,000 frames are kept.
    const auto file = constantWav(dir / "long.wav", 600 * 1000, 0.5f);
    AudioBufferCache cache(1000, 1 << 30);
    const auto buffer = cache.buffer(file);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->frameLength, 120'000);
    EXPECT_EQ(buffer->channels, 2);
    // The file is mono, so the second channel must have been filled from the first.
    EXPECT_EQ(buffer->floatChannel(1)[5000], 0.5f);
    // Compares pointers: the lookup returns the very buffer that was decoded, not an equal one.
    EXPECT_EQ(cache.cached(file), buffer);
    EXPECT_THROW(cache.buffer(dir / "missing.wav"), std::exception);
    EXPECT_EQ(cache.count(), 1u);
}

TEST(AudioBufferCache, ARewrittenFileIsDecodedAgain) {
    velk::test::TempDir dir;
    const auto file = constantWav(dir / "s.wav", 100, 0.25f);
    AudioBufferCache cache(1000, 1 << 20);
    EXPECT_EQ(cache.buffer(file)->floatChannel(0)[10], 0.25f);

    // A longer file under the same name.
    constantWav(file, 200, 0.5f);
    EXPECT_EQ(cache.cached(file), nullptr);
    EXPECT_EQ(cache.buffer(file)->floatChannel(0)[10], 0.5f);

    // Same size, only the modification time differs.
    constantWav(file, 200, 0.75f);
    // Both writes can fall within one tick of the file system's clock, so the time is moved on by
    // hand to make the difference certain.
    std::filesystem::last_write_time(file, std::filesystem::last_write_time(file) + std::chrono::seconds(5));
    EXPECT_EQ(cache.buffer(file)->floatChannel(0)[10], 0.75f);
    EXPECT_EQ(cache.count(), 1u);
    // The new decode replaced the old entry: 200 frames * 8 bytes, with nothing left from the
    // earlier versions.
    EXPECT_EQ(cache.bytes(), 200 * 8);

    // A file that is gone is not played from memory either.
    std::filesystem::remove(file);
    EXPECT_EQ(cache.cached(file), nullptr);
}

TEST(AudioBufferCache, PeaksAreTheSameOnOneAndEightWorkers) {
    // 100,003 frames divide evenly by none of the bin counts above 1, so bins cover unequal
    // numbers of frames, where a split among workers could shift an edge.
    auto b = AudioPCMBuffer::makeProcessing(1000, 2, 100'003);
    b->frameLength = b->frameCapacity;
    for (std::int64_t i = 0; i < b->frameLength; ++i) {
        b->floatChannel(0)[i] = float(std::sin(double(i) * 0.001));
        b->floatChannel(1)[i] = 0.5f * float(std::cos(double(i) * 0.0003));
    }
    for (std::int64_t bins : {1, 63, 64, 997}) {
        const auto one = AudioBufferCache::peaks(*b, bins, 1);
        ASSERT_EQ(one.size(), std::size_t(2 * bins));
        EXPECT_EQ(AudioBufferCache::peaks(*b, bins, 8), one) << bins;
        EXPECT_EQ(AudioBufferCache::peaks(*b, bins), one) << bins;
    }
    const auto positive = sized(8000, 0.3f);
    // Every sample is 0.3, yet the first value of each pair is 0: the low side starts from the
    // zero line, not from the smallest sample.
    for (std::size_t i = 0; i < 20; i += 2) EXPECT_EQ(AudioBufferCache::peaks(*positive, 10)[i], 0.0f);
    EXPECT_TRUE(AudioBufferCache::peaks(*positive, 0).empty());
    auto empty = AudioPCMBuffer::makeProcessing(1000, 2, 10);
    EXPECT_TRUE(AudioBufferCache::peaks(*empty, 10).empty());
}

TEST(AudioBufferCache, ConcurrentDecodesKeepTheByteCountExact) {
    velk::test::TempDir dir;
    std::vector<std::filesystem::path> files;
    for (int i = 0; i < 3; ++i) files.push_back(constantWav(dir / ("f" + std::to_string(i) + ".wav"), 1000 * (i + 1), 0.1f));
    AudioBufferCache cache(1000, 1 << 20);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round) {
                // Thread t starts at file t % 3, so several threads want the same file at once
                // while others forget it in rounds 0, 7 and 14.
                const auto& f = files[std::size_t(t + round) % files.size()];
                EXPECT_NE(cache.buffer(f), nullptr);
                if (round % 7 == 0) cache.forget(f.string());
            }
        });
    for (auto& thread : threads) thread.join();
    // Which entries survive depends on timing, so the expected sum is built from what the cache
    // still holds. All three files take 48,000 bytes, far below the budget, so nothing is evicted.
    std::int64_t expected = 0;
    for (std::size_t i = 0; i < files.size(); ++i)
        if (cache.cached(files[i])) expected += std::int64_t(1000 * (i + 1)) * 8;
    EXPECT_EQ(cache.bytes(), expected);
}
