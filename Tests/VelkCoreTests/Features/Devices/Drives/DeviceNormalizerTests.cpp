/*
 * Checks a normalizer that brings 16-bit PCM WAV files on a card to a common loudness. The tests
 * write files with known samples, run it on one file or a whole card, and compare the bytes
 * afterwards with scaledSample, the one-sample reference. A rewrite goes to a temporary file, is
 * flushed, read back and then renamed over the original. NormalizerSeam steps into that sequence
 * to watch it or make it fail, and the progress callback, called between files, chooses which file
 * is hit.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "TestSupport/CardBuilder.hpp"
#include "TestSupport/LoggedLines.hpp"
#include "TestSupport/RiffBuilder.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkCore/Features/Audio/Descriptors/LoudnessMatch.hpp"
#include "VelkCore/Features/Devices/Drives/DeviceNormalizer.hpp"

namespace velk {
namespace {

namespace fs = std::filesystem;
using test::RiffBuilder;
using test::WavFormat;
using Progressed = std::vector<std::pair<std::int64_t, std::int64_t>>;

// A square wave: every sample at ±amplitude, so its active loudness is the
// amplitude's level.
std::vector<std::int16_t> squareSamples(double levelDB, int frames, int channels) {
    // At -30 dB this gives 32768 × 0.0316, or 1036. The level must stay below 0 dB: at 0 the
    // result would be 32768, one more than an int16_t holds.
    const auto amplitude = static_cast<std::int16_t>(std::lround(32768.0 * std::pow(10.0, levelDB / 20.0)));
    std::vector<std::int16_t> samples;
    // The sign flips per frame, not per sample, so the interleaved channels all carry the same
    // signal.
    for (int f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c) samples.push_back(f % 2 == 0 ? amplitude : static_cast<std::int16_t>(-amplitude));
    return samples;
}

// With the default 4096 frames, two channels of two bytes make 16384 bytes of sample data.
std::string squareWav(double levelDB, int frames = 4096) {
    return RiffBuilder::wav(WavFormat::pcm(16, 2, 44100), RiffBuilder::pcm16(squareSamples(levelDB, frames, 2)));
}

// The real calls, with a hook at the read-back of a rewrite and a rename
// that can be made to fail.
class NormalizerSeam final : public FileSystemCalls {
public:
    // Runs after the temporary file is written and before it is compared, so a hook can inspect or
    // damage it. Empty means no hook.
    std::function<void()> atReadBack;
    // Zero lets the real rename run; any other value is returned as its errno and nothing is
    // moved.
    int renameError = 0;
    // Filled in call order and before the real sync runs, so a path found here has had its flush
    // requested.
    std::vector<fs::path> syncedFiles;

    void syncFile(const fs::path& file) override {
        syncedFiles.push_back(file);
        FileSystemCalls::syncFile(file);
    }

    int renameAt(const fs::path& from, const fs::path& to, unsigned flags) override {
        return renameError != 0 ? renameError : FileSystemCalls::renameAt(from, to, flags);
    }
    void step(std::string_view name) override {
        // The hook is tested before the call because calling an empty std::function throws.
        if (name == "normalize.readBack" && atReadBack) atReadBack();
    }
};

// Paths relative to the card keep its temporary location out of the expected lists.
std::vector<std::string> names(const std::vector<fs::path>& files, const fs::path& root) {
    std::vector<std::string> out;
    for (const fs::path& file : files) out.push_back(fs::relative(file, root).string());
    return out;
}

TEST(DeviceNormalizerTest, ListsWavFilesOnlyInPathOrder) {
    test::CardBuilder card;
    // Lies outside the card and is reachable only through the link "away", so far.wav in a listing
    // would mean links are followed.
    test::TempDir outside("outside");
    test::writeFile(outside / "far.wav", squareWav(-30));
    card.file("b.wave").file("A.WAV").file("B.wav").file("a.wav").file("sub/c.wav").file(".x.wav")
        .file(".hidden/d.wav").file("x.aif").file("notes.txt").folder("folder.wav")
        .link("link.wav", card / "A.WAV").link("away", outside.path());
    // Byte order puts capitals before small letters. Hidden files, files in hidden folders, links
    // and a folder named like a WAV file are all left out.
    EXPECT_EQ(names(DeviceNormalizer::wavFiles(card.volume()), card.volume()),
              (std::vector<std::string>{"A.WAV", "B.wav", "a.wav", "b.wave", "sub/c.wav"}));

    test::CardBuilder empty;
    Progressed progress;
    const auto report =
        DeviceNormalizer::normalizeAll(empty.volume(), [&](auto done, auto total) { progress.emplace_back(done, total); });
    EXPECT_EQ(report, DeviceNormalizeReport{});
    // Progress is reported once even with no files, so a caller still gets a final (0, 0).
    EXPECT_EQ(progress, (Progressed{{0, 0}}));
    // A missing folder gives an empty list and does not throw.
    EXPECT_TRUE(DeviceNormalizer::wavFiles(empty / "missing").empty());
}

TEST(DeviceNormalizerTest, SkipsWhatItDoesNotRewrite) {
    test::CardBuilder card;
    const std::string frames16 = RiffBuilder::pcm16(squareSamples(-30, 4096, 2));
    card.file("1 pcm24.wav", RiffBuilder::wav(WavFormat::pcm(24, 2, 44100), RiffBuilder::pcm24({1, 2, 3, 4})))
        .file("2 pcm8.wav", RiffBuilder::wav(WavFormat::pcm(8, 1, 44100), RiffBuilder::pcm8({1, 2, 3})))
        .file("3 float.wav", RiffBuilder::wav(WavFormat::float32(2, 44100), RiffBuilder::float32({0.1f, 0.2f})))
        .file("4 ext float.wav", RiffBuilder::wav(WavFormat::extensible(32, 32, 2, 44100, true), RiffBuilder::float32({0.1f, 0.2f})))
        .file("5 ext 16.wav", RiffBuilder::wav(WavFormat::extensible(16, 16, 2, 44100), frames16))
        .file("6 not riff.wav", "RIFX....WAVE")
        .file("7 no data.wav", RiffBuilder().fmt(WavFormat::pcm(16, 2, 44100)).bytes())
        .file("8 empty data.wav", RiffBuilder::wav(WavFormat::pcm(16, 2, 44100), ""))
        .file("9 plain.wav", squareWav(-30));
    {
        // Sparse: its size, not its disk use, is over the limit.
        const fs::path big = card / "big.wav";
        // The content starts as a valid 16-bit file, so its size is the only reason left to skip
        // it.
        test::writeFile(big, squareWav(-30));
        fs::resize_file(big, 300'000'000);
    }
    const auto report = DeviceNormalizer::normalizeAll(card.volume());
    // The ten files split into seven skipped, two adjusted (5 and 9) and one already matched (8).
    // An extensible header is accepted when it holds 16-bit PCM, and an empty data chunk counts as
    // matched, while a missing one is skipped.
    EXPECT_EQ(report.skipped, (std::vector<std::string>{"1 pcm24.wav", "2 pcm8.wav", "3 float.wav", "4 ext float.wav",
                                                         "6 not riff.wav", "7 no data.wav", "big.wav"}));
    EXPECT_EQ(report.adjusted, 2);
    EXPECT_EQ(report.alreadyMatched, 1);
    EXPECT_TRUE(report.failed.empty());
}

TEST(DeviceNormalizerTest, RaisesAQuietFileAndKeepsEverythingButItsSamples) {
    test::CardBuilder card;
    std::string frames = RiffBuilder::pcm16(squareSamples(-30, 4096, 2));
    // These two bytes count in the data chunk's size but form no whole frame, so they have to come
    // through unscaled.
    frames += std::string("\x11\x22", 2);  // half a stereo frame
    const std::string before = RiffBuilder()
                                   .fmt(WavFormat::pcm(16, 2, 44100))
                                   .chunk("cue ", std::string(28, '\x07'))
                                   .data(frames)
                                   .info({{"INAM", "Quiet"}})
                                   .bytes();
    card.file("quiet.wav", before);
    ::chmod((card / "quiet.wav").c_str(), 0640);

    const auto outcome = DeviceNormalizer::normalize(card / "quiet.wav");
    ASSERT_TRUE(std::holds_alternative<DeviceNormalizer::Adjusted>(outcome));
    // A gain of 12 dB lifts -30 dB to -18 dB, next to the -18.2 dB that another test treats as
    // matched.
    EXPECT_NEAR(std::get<DeviceNormalizer::Adjusted>(outcome).gainDB, 12.0f, 0.05f);

    const std::string after = test::readFile(card / "quiet.wav");
    ASSERT_EQ(after.size(), before.size());
    // Samples begin after the four-byte chunk name and its four-byte size.
    const std::size_t dataStart = before.find("data") + 8;
    // 4096 frames of four bytes end here. The comparison of the tail below therefore covers the
    // half frame as well as the INFO chunk.
    const std::size_t samplesEnd = dataStart + 4096 * 4;
    EXPECT_EQ(after.substr(0, dataStart), before.substr(0, dataStart));
    EXPECT_EQ(after.substr(samplesEnd), before.substr(samplesEnd));
    // Joins two little-endian bytes: 0x0C and 0x04 give 0x040C, or 1036. The casts to unsigned
    // come first, since a negative char would widen with its upper bits set and spoil the other
    // byte.
    const auto sampleAt = [](const std::string& bytes, std::size_t at) {
        return static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[at]) | (static_cast<std::uint8_t>(bytes[at + 1]) << 8));
    };
    const float factor = static_cast<float>(std::pow(10.0, std::get<DeviceNormalizer::Adjusted>(outcome).gainDB / 20.0));
    EXPECT_EQ(sampleAt(after, dataStart), DeviceNormalizer::scaledSample(sampleAt(before, dataStart), factor));
    // Two bytes on is the second channel of the first frame. Checking it against the plain ratio,
    // 1036 × 3.98 or about 4123, does not depend on scaledSample; the tolerance covers the rounded
    // ratio.
    EXPECT_NEAR(sampleAt(after, dataStart + 2), 3.98 * sampleAt(before, dataStart + 2), 3);
    // The swap puts a new file in place of the old one, so the mode 0640 survives only if it is
    // carried over.
    EXPECT_EQ(fs::status(card / "quiet.wav").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(std::distance(fs::directory_iterator(card.volume()), fs::directory_iterator()), 1);  // no temporary left
}

TEST(DeviceNormalizerTest, MeasuresAsTheDecodedChannelsAndScalesEverySample) {
    // Noise of changing level, some blocks quiet enough to be gated out, over
    // several runs of blocks and a few frames past the last whole vector.
    constexpr int frames = 3 * 8192 + 1500 + 3;
    for (const int channels : {1, 2, 3}) {
        SCOPED_TRACE(channels);
        // A fixed seed per channel count makes a failing run repeatable.
        std::mt19937 random(static_cast<unsigned>(channels));
        std::uniform_int_distribution<int> noise(-1000, 1000);
        std::vector<std::int16_t> samples;
        std::vector<std::vector<float>> decoded(static_cast<std::size_t>(channels));
        for (int f = 0; f < frames; ++f) {
            // Selects blocks of 1024 frames: 3072 to 4095 are quiet, then 8192 to 9215, and so on
            // every five blocks.
            const bool quiet = f / 1024 % 5 == 3;
            for (int c = 0; c < channels; ++c) {
                // Quiet samples stay within ±5. Loud ones are multiplied by 1, 2 or 3, changing
                // every 4096 frames, so they reach at most ±3000 and fit an int16_t.
                const auto v = static_cast<std::int16_t>(quiet ? noise(random) / 200 : noise(random) * (1 + f / 4096 % 3));
                samples.push_back(v);
                // Dividing by 32768 gives the float form that LoudnessMatch takes, one vector per
                // channel.
                decoded[static_cast<std::size_t>(c)].push_back(static_cast<float>(v) / 32768.0f);
            }
        }
        test::CardBuilder card;
        const WavFormat format = WavFormat::pcm(16, channels, 44100);
        const std::string before = RiffBuilder::wav(format, RiffBuilder::pcm16(samples));
        card.file("noise.wav", before);

        const auto outcome = DeviceNormalizer::normalize(card / "noise.wav");
        ASSERT_TRUE(std::holds_alternative<DeviceNormalizer::Adjusted>(outcome));
        const float gain = std::get<DeviceNormalizer::Adjusted>(outcome).gainDB;
        // Compared exactly, not nearly: measuring the file's 16-bit samples must give the very
        // float that the decoded channels give.
        EXPECT_EQ(gain, LoudnessMatch::gainDB(decoded));

        const std::string after = test::readFile(card / "noise.wav");
        ASSERT_EQ(after.size(), before.size());
        // The data chunk comes last in this file, so counting two bytes per sample back from the
        // end finds its start without parsing.
        const std::size_t dataStart = before.size() - 2 * samples.size();
        const auto factor = static_cast<float>(std::pow(10.0, static_cast<double>(gain) / 20.0));
        std::size_t differing = 0;
        for (std::size_t i = 0; i < samples.size(); ++i) {
            std::int16_t v;
            // Copying avoids reading an int16_t through a char pointer that may not be aligned for
            // it.
            std::memcpy(&v, after.data() + dataStart + 2 * i, sizeof v);
            // Adds one for a mismatch, so a broken scaler fails a single check instead of printing
            // up to 78237 of them.
            differing += v != DeviceNormalizer::scaledSample(samples[i], factor);
        }
        EXPECT_EQ(differing, 0u);
    }
}

TEST(DeviceNormalizerTest, EverySampleValueScalesAsOneSampleDoes) {
    // Every 16-bit value once, cut; and every value of a quiet range, raised.
    for (const int divisor : {1, 64}) {
        SCOPED_TRACE(divisor);
        std::vector<std::int16_t> samples;
        // Divisor 1 gives all 65536 values. Divisor 64 truncates toward zero and leaves -512 to
        // 511, many of them repeated. The counter is an int because an int16_t could never pass
        // 32767 and end the loop.
        for (int v = -32768; v <= 32767; ++v) samples.push_back(static_cast<std::int16_t>(v / divisor));
        test::CardBuilder card;
        const std::string before = RiffBuilder::wav(WavFormat::pcm(16, 1, 44100), RiffBuilder::pcm16(samples));
        card.file("values.wav", before);
        const auto outcome = DeviceNormalizer::normalize(card / "values.wav");
        ASSERT_TRUE(std::holds_alternative<DeviceNormalizer::Adjusted>(outcome));
        const float gain = std::get<DeviceNormalizer::Adjusted>(outcome).gainDB;
        // The full ramp is loud, about -5 dB RMS, and must be cut; divided by 64 it lies some 36
        // dB lower and must be raised.
        EXPECT_EQ(gain < 0, divisor == 1);
        const auto factor = static_cast<float>(std::pow(10.0, static_cast<double>(gain) / 20.0));
        const std::string after = test::readFile(card / "values.wav");
        ASSERT_EQ(after.size(), before.size());
        const std::size_t dataStart = before.size() - 2 * samples.size();
        std::size_t differing = 0;
        for (std::size_t i = 0; i < samples.size(); ++i) {
            std::int16_t v;
            std::memcpy(&v, after.data() + dataStart + 2 * i, sizeof v);
            differing += v != DeviceNormalizer::scaledSample(samples[i], factor);
        }
        EXPECT_EQ(differing, 0u);
    }
}

TEST(DeviceNormalizerTest, ScalingRoundsHalvesAwayAndNeverWraps) {
    struct Case {
        std::int16_t sample;
        float factor;
        std::int16_t expected;
    };
    // 3 × 0.5 is 1.5 and rounds to 2, with -1.5 going to -2. 20000 × 2 is 40000 and stops at
    // 32767, where a plain cast would not keep the value; the negative side stops at -32768.
    for (const Case& c : {Case{3, 0.5f, 2}, Case{-3, 0.5f, -2}, Case{20000, 2.0f, 32767}, Case{-20000, 2.0f, -32768},
                          Case{-32768, 1.5f, -32768}, Case{1000, 1.0f, 1000}}) {
        SCOPED_TRACE(c.sample);
        EXPECT_EQ(DeviceNormalizer::scaledSample(c.sample, c.factor), c.expected);
    }
}

TEST(DeviceNormalizerTest, AMatchedFileIsNotTouched) {
    test::CardBuilder card;
    card.file("near.wav", squareWav(-18.2));
    // Two days back is far enough that any write during the test would show in the modification
    // time.
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(48);
    fs::last_write_time(card / "near.wav", old);
    EXPECT_EQ(DeviceNormalizer::normalize(card / "near.wav"), DeviceNormalizer::Outcome(DeviceNormalizer::AlreadyMatched{}));
    EXPECT_EQ(fs::last_write_time(card / "near.wav"), old);
}

// How many of the file's pages the page cache holds.
std::size_t cachedPages(const fs::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    const auto size = static_cast<std::size_t>(fs::file_size(file));
    // Mapping the file does not read it, so the measurement brings no pages into the cache. The
    // mapping stays valid after the descriptor is closed.
    void* map = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
    ::close(fd);
    if (map == MAP_FAILED) return 0;
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    // mincore fills one byte per page, and a partly used last page counts too: 5000 bytes on
    // 4096-byte pages need (5000 + 4095) / 4096 = 2 entries.
    std::vector<unsigned char> resident((size + page - 1) / page);
    ::mincore(map, size, resident.data());
    ::munmap(map, size);
    std::size_t count = 0;
    // Only the lowest bit says whether the page is resident; the others are reserved.
    for (const unsigned char r : resident) count += r & 1;
    return count;
}

TEST(DeviceNormalizerTest, TheRewriteIsComparedAsTheCardHoldsItNotAsMemoryDoes) {
    test::CardBuilder card;
    // 65536 stereo frames take 262144 bytes, so the file covers many pages and cached ones would
    // show.
    card.file("quiet.wav", squareWav(-30, 1 << 16));
    NormalizerSeam seam;
    std::optional<fs::path> temporary;
    std::size_t cached = 0;
    bool flushedFirst = false;
    seam.atReadBack = [&] {
        // The temporary file's name is not known beforehand, so it is found by its prefix while it
        // still exists.
        for (const auto& entry : fs::directory_iterator(card.volume()))
            if (entry.path().filename().string().starts_with(".velk-")) temporary = entry.path();
        // Inside the lambda this returns from the hook alone, which is why the same check is
        // repeated after normalize.
        ASSERT_TRUE(temporary);
        // The flush has to come first, because the kernel does not drop dirty pages from its
        // cache.
        flushedFirst = std::find(seam.syncedFiles.begin(), seam.syncedFiles.end(), *temporary) != seam.syncedFiles.end();
        cached = cachedPages(*temporary);
    };
    EXPECT_TRUE(std::holds_alternative<DeviceNormalizer::Adjusted>(DeviceNormalizer::normalize(card / "quiet.wav", seam)));
    ASSERT_TRUE(temporary);
    EXPECT_TRUE(flushedFirst) << "the rewrite was read back before it was flushed";
    // The struct keyword is required, since a function of the same name hides the type.
    struct statfs where {};
    // Memory file systems have nothing beneath the cache to read from.
    if (::statfs(card.volume().c_str(), &where) == 0 && where.f_type != TMPFS_MAGIC) {
        EXPECT_EQ(cached, 0u) << "the read-back would come from the page cache";
    }
}

TEST(DeviceNormalizerTest, AFailedFileIsListedAndLeftAsItWas) {
    test::CardBuilder card;
    card.file("a.wav", squareWav(-30)).file("b.wav", squareWav(-30)).file("c.wav", squareWav(-30)).file("x.wav", squareWav(-30));
    const std::string original = squareWav(-30);
    NormalizerSeam seam;
    Progressed progress;
    std::vector<LogEntry> lines;
    DeviceNormalizeReport report;
    lines = test::linesLoggedDuring([&] {
        // The callback runs with the number of files finished, so done == 1 arrives after a.wav
        // and before b.wav. What it sets on the seam applies to the next file, and each call first
        // undoes the previous setting so that b's damage cannot reach c.
        report = DeviceNormalizer::normalizeAll(
            card.volume(),
            [&](std::int64_t done, std::int64_t total) {
                progress.emplace_back(done, total);
                // b: its rewrite reads back wrong in the middle of the samples.
                seam.atReadBack = nullptr;
                if (done == 1)
                    seam.atReadBack = [&] {
                        for (const auto& entry : fs::directory_iterator(card.volume()))
                            if (entry.path().filename().string().starts_with(".velk-")) {
                                std::string bytes = test::readFile(entry.path());
                                // One flipped bit leaves the length unchanged, so only a
                                // comparison of contents can notice it.
                                bytes[bytes.size() / 2] ^= 0x40;
                                test::writeFile(entry.path(), bytes);
                            }
                    };
                seam.renameError = done == 2 ? EIO : 0;      // c: the swap fails
                // The file was listed before work began, so it still counts in the total of 4 and
                // fails at opening.
                if (done == 3) fs::remove(card / "x.wav");  // x: gone before it is read
            },
            seam);
    });
    EXPECT_EQ(report.adjusted, 1);
    EXPECT_EQ(report.failed, (std::vector<std::string>{"b.wav: Verification failed; the original file was not changed",
                                                        "c.wav: rename failed: Input/output error",
                                                        "x.wav: open failed: No such file or directory"}));
    // Failed files move the count on as well, so progress reaches the total whatever happens to
    // single files.
    EXPECT_EQ(progress, (Progressed{{0, 4}, {1, 4}, {2, 4}, {3, 4}, {4, 4}}));
    EXPECT_EQ(test::readFile(card / "b.wav"), original);
    EXPECT_EQ(test::readFile(card / "c.wav"), original);
    EXPECT_NE(test::readFile(card / "a.wav"), original);
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(card.volume())) left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    // No temporary file remains after the failed comparison or the failed rename; x.wav is absent
    // because the test deleted it.
    EXPECT_EQ(left, (std::vector<std::string>{"a.wav", "b.wav", "c.wav"}));
    const LogEntry expected{0, "", "squid", "info", "Normalized a stick: 1 adjusted, 0 already matched, 0 skipped, 3 failed"};
    EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                           [&](const LogEntry& line) {
                               // The first two fields of the expected entry are fillers and are
                               // not compared. Searching for the line allows others to be logged
                               // around it.
                               return line.category == expected.category && line.level == expected.level &&
                                      line.message == expected.message;
                           }),
              lines.end());
}

}  // namespace
}  // namespace velk
