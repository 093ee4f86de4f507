/*
 * Tests peak measurement on sound files and the drawing of peaks as pictures. The fixture writes
 * seeded noise to a temporary directory, and the tests compare the computed peaks with the
 * samples, with runs on other worker counts or with recorded hashes. Results are lowest and
 * highest pairs, at 2k and 2k + 1 for bin k, and an empty vector means there was nothing to
 * measure, no filter to apply or a cancelled run. The picture tests need no files and use small
 * peak arrays.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "TestSupport/SoundFiles.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkCore/Features/Audio/Decoding/AudioFile.hpp"
#include "VelkCore/Features/Music/Editor/WaveformPeaks.hpp"
#include "VelkCore/Features/Music/Editor/WaveformPicture.hpp"
#include "VelkCore/Support/Concurrency/CancelToken.hpp"

namespace velk {
namespace {

using test::SoundFormat;

// Interleaved noise within ±0.9, the same for every run.
std::vector<float> noise(std::size_t frames, int channels, unsigned seed = 7) {
    // The same arguments give the same samples, so a test can regenerate what a file was written
    // from instead of reading it back.
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> amplitude(-0.9f, 0.9f);
    std::vector<float> samples(frames * std::size_t(channels));
    for (auto& s : samples) s = amplitude(random);
    return samples;
}

// GoogleTest builds a new fixture object for each test, so files and cached paths aren't shared
// between tests.
class WaveformPeaksTest : public ::testing::Test {
protected:
    std::filesystem::path write(const std::string& name, const std::vector<float>& interleaved, int channels,
                                int rate = 48'000, SoundFormat format = SoundFormat::wavFloat) {
        const auto path = dir / name;
        // A failed write is recorded but doesn't stop the test; the path is returned either way.
        EXPECT_TRUE(test::writeSoundFile(path, format, rate, channels, interleaved));
        return path;
    }

    // 600,000 stereo frames: enough for the parallel paths.
    const std::filesystem::path& longFile() {
        // Written on first use and reused within the test; an empty path means it hasn't been
        // written yet.
        if (long_.empty()) long_ = write("long.wav", noise(600'000, 2), 2);
        return long_;
    }

    test::TempDir dir{"peaks"};
    std::filesystem::path long_;
};

// An empty file and a request for zero bins give an empty result, whereas a file that can't be
// found throws.
TEST_F(WaveformPeaksTest, NothingToMeasureGivesNoPeaks) {
    const auto empty = write("empty.wav", {}, 1);
    EXPECT_TRUE(WaveformPeaks::compute(empty, 20).empty());
    const auto shortFile = write("short.wav", {0.5f, -0.5f}, 1);
    EXPECT_TRUE(WaveformPeaks::compute(shortFile, 0).empty());
    EXPECT_THROW(WaveformPeaks::compute(dir / "missing.wav", 20), AudioFileError);
}

TEST_F(WaveformPeaksTest, FewerFramesThanBinsLeaveEveryOtherBinEmpty) {
    std::vector<float> ramp;
    // Alternating signs, 0.05, -0.1, 0.15 and so on to -0.5, so both halves of the pairs get used.
    for (int i = 0; i < 10; ++i) ramp.push_back(float(i + 1) / 20 * (i % 2 ? -1.0f : 1.0f));
    const auto peaks = WaveformPeaks::compute(write("ten.wav", ramp, 1), 20);
    ASSERT_EQ(peaks.size(), 40u);
    for (int k = 0; k < 20; ++k) {
        if (k % 2) {
            EXPECT_EQ(peaks[std::size_t(2 * k)], 0.0f);
            EXPECT_EQ(peaks[std::size_t(2 * k + 1)], 0.0f);
        } else {
            const float v = ramp[std::size_t(k / 2)];
            // Pairs start at zero, so a lone sample moves one side only: frame 1 is -0.1 and gives
            // bin 2 the pair (-0.1, 0).
            EXPECT_EQ(peaks[std::size_t(2 * k)], std::min(v, 0.0f)) << k;
            EXPECT_EQ(peaks[std::size_t(2 * k + 1)], std::max(v, 0.0f)) << k;
        }
    }
}

TEST_F(WaveformPeaksTest, OneAndEightWorkersGiveTheSamePeaks) {
    // Starts at -1, which is no worker count, so the checks below prove that compute reported one.
    int used1 = -1, used8 = -1;
    const auto one = WaveformPeaks::compute(longFile(), 1'000, nullptr, {1, &used1});
    const auto eight = WaveformPeaks::compute(longFile(), 1'000, nullptr, {8, &used8});
    EXPECT_EQ(used1, 1);
    EXPECT_EQ(used8, 8);
    ASSERT_EQ(one.size(), 2'000u);
    EXPECT_EQ(one, eight);

    // Bin 3 holds frames 1800 ..< 2400 of both channels.
    const auto samples = noise(600'000, 2);
    float lowest = 0, highest = 0;
    // The samples are interleaved, so the frame bounds are doubled to cover both channels.
    for (std::size_t i = 2 * 1800; i < 2 * 2400; ++i) {
        lowest = std::min(lowest, samples[i]);
        highest = std::max(highest, samples[i]);
    }
    // Bin 3's pair is at indices 6 and 7. Float WAV keeps the samples unrounded, which allows an
    // exact comparison.
    EXPECT_EQ(one[6], lowest);
    EXPECT_EQ(one[7], highest);

    int notParallel = -1;
    const auto flac = write("long.flac", noise(600'000, 1), 1, 48'000, SoundFormat::flac16);
    EXPECT_EQ(WaveformPeaks::compute(flac, 1'000, nullptr, {8, &notParallel}).size(), 2'000u);
    EXPECT_EQ(notParallel, 1) << "only linear PCM is read by several workers";
}

TEST_F(WaveformPeaksTest, CancellingGivesNoPeaks) {
    const auto token = CancelToken::make();
    // Cancelled before compute starts, so neither the parallel, the single-worker nor the filtered
    // path may return partial peaks.
    token->cancel();
    EXPECT_TRUE(WaveformPeaks::compute(longFile(), 1'000, token.get(), {8}).empty());
    EXPECT_TRUE(WaveformPeaks::compute(longFile(), 1'000, token.get(), {1}).empty());
    SampleEdit highPass;
    highPass.highPassHz = 100;
    // 600,000 frames at 48,000 a second last 12.5 seconds, so the span is the whole file.
    EXPECT_TRUE(WaveformPeaks::compute(longFile(), 1'000, {0, 12.5}, highPass, token.get(), {8}).empty());
}

TEST_F(WaveformPeaksTest, FilteredSpanIsLaidOverTheWholeFile) {
    EXPECT_TRUE(WaveformPeaks::compute(longFile(), 600, {1, 5}, SampleEdit{}).empty()) << "no filter";

    // A low-pass at half the rate is left out: the span's own peaks, and
    // (0, 0) outside. 1 … 5 s are exactly bins 48 ..< 240.
    SampleEdit open;
    open.lowPassHz = 24'000;
    const auto plain = WaveformPeaks::compute(longFile(), 600);
    const auto span = WaveformPeaks::compute(longFile(), 600, {1, 5}, open);
    ASSERT_EQ(span.size(), plain.size());
    for (std::size_t i = 0; i < span.size(); ++i) {
        const auto bin = i / 2;
        // 600 bins over 12.5 seconds are 48 bins a second, so 1 second is bin 48 and 5 seconds is
        // bin 240. Since both edges fall on bin boundaries, no bin is partly inside and the values
        // can be compared exactly.
        EXPECT_EQ(span[i], bin >= 48 && bin < 240 ? plain[i] : 0.0f) << bin;
    }

    SampleEdit edit;
    edit.highPassHz = 100;
    edit.lowPassHz = 8'000;
    // Parallel workers settle their filters at their starts and, in each
    // chunk, before every block they filter beside the others (four blocks
    // of one channel, two of two).
    const auto mono = write("mono.wav", noise(600'000, 1, 9), 1);
    for (const auto& file : {longFile(), mono}) {
        int used1 = -1, used8 = -1;
        const auto one = WaveformPeaks::compute(file, 4'096, {0, 12.5}, edit, nullptr, {1, &used1});
        const auto eight = WaveformPeaks::compute(file, 4'096, {0, 12.5}, edit, nullptr, {8, &used8});
        EXPECT_EQ(used1, 1);
        EXPECT_EQ(used8, 8);
        ASSERT_EQ(one.size(), eight.size());
        // A worker that starts mid-file has a settled filter state, not the one a single pass
        // would have reached, so the results agree closely but not bit for bit.
        for (std::size_t i = 0; i < one.size(); ++i) EXPECT_NEAR(one[i], eight[i], 1e-5) << file << " bin " << i / 2;
        // Without this, two runs that both skipped the filters would pass the comparison above.
        EXPECT_NE(one, WaveformPeaks::compute(file, 4'096)) << "the filters changed the noise";
    }
}

// FNV-1a over the peaks' bit patterns: the parallel filtered picture is
// pinned bit for bit, not only within the workers' tolerance.
std::uint64_t bitsHash(const std::vector<float>& peaks) {
    std::uint64_t hash = 1'469'598'103'934'665'603u;
    for (const float v : peaks) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &v, sizeof bits);
        // Each value enters as one 32-bit word and the product wraps at 64 bits. The order of the
        // values and the sign of a zero both change the hash.
        hash = (hash ^ bits) * 1'099'511'628'211u;
    }
    return hash;
}

TEST_F(WaveformPeaksTest, ParallelFilteredPeaksKeepTheirBits) {
    // Several chunks a worker, an odd or even count of whole ones before a
    // short last one, and blocks of four (mono), two (stereo) and three (a
    // lower corner, whose blocks leave frames over).
    const auto mono = write("mono-long.wav", noise(1'500'000, 1, 3), 1);
    const auto stereo = write("stereo-long.wav", noise(1'500'000, 2, 4), 2);
    SampleEdit band;
    band.highPassHz = 100;
    band.lowPassHz = 8'000;
    SampleEdit low;
    low.highPassHz = 40;
    low.lowPassHz = 6'000;
    SampleEdit lowPassOnly;
    lowPassOnly.lowPassHz = 3'000;
    // file and edit are references to the locals above, which must outlive the table.
    struct Case {
        const char* name;
        const std::filesystem::path& file;
        const SampleEdit& edit;
        int workers;
        std::uint64_t hash;
    };
    // A hash belongs to its worker count. The band cases agree across counts, but the mono low
    // corner gives one hash for 2 workers and another for 4, because the split decides where
    // filters are settled. Changes to chunk sizes, block layout or the order of arithmetic can
    // alter these values.
    const Case cases[] = {
        {"mono band, 2 workers", mono, band, 2, 907678267147378526u},
        {"mono band, 3 workers", mono, band, 3, 907678267147378526u},
        {"mono low corner, 2 workers", mono, low, 2, 12971827739493503210u},
        {"mono low-pass only, 2 workers", mono, lowPassOnly, 2, 11684613597036804718u},
        {"stereo band, 2 workers", stereo, band, 2, 8105851635434908222u},
        {"stereo low corner, 3 workers", stereo, low, 3, 14214250209159221653u},
        {"mono low corner, 4 workers", mono, low, 4, 3856701571429390583u},
        {"stereo band, 4 workers", stereo, band, 4, 8105851635434908222u},
    };
    for (const auto& c : cases) {
        int used = -1;
        // The file lasts 31.25 seconds, so the span leaves unfiltered time at both ends.
        const auto peaks = WaveformPeaks::compute(c.file, 8'192, {0.5, 30}, c.edit, nullptr, {c.workers, &used});
        // Checked along with the hash, since a run that fell back to fewer workers would be
        // measuring another split.
        EXPECT_EQ(used, c.workers) << c.name;
        EXPECT_EQ(bitsHash(peaks), c.hash) << c.name;
    }
}

TEST(WaveformPictureTest, SilenceDrawsALineThroughTheMiddle) {
    const std::vector<float> silence(64, 0.0f);
    // Silence has a maximum amplitude of 0, and normalising by it must still give the same line.
    for (const bool normalize : {false, true}) {
        const auto picture = WaveformPicture::image(silence, WaveformViewport(1), 4, 10, 2, normalize);
        ASSERT_TRUE(picture);
        ASSERT_EQ(picture->width, 4);
        // The scale of 2 applies to the height, 10 * 2 = 20, while the width of 4 is already in
        // pixels.
        ASSERT_EQ(picture->height, 20);
        for (std::int64_t row = 0; row < 20; ++row)
            for (std::int64_t x = 0; x < 8; ++x)
                EXPECT_EQ(picture->pixels[std::size_t(row * 8 + x)], row == 10 || row == 11 ? 255 : 0) << row;
    }
}

TEST(WaveformPictureTest, SizesAndVisibleRanges) {
    const std::vector<float> peaks{-0.25f, 0.25f, -0.5f, 0.5f, -1.0f, 1.0f, -0.5f, 0.5f};
    EXPECT_EQ(WaveformPicture::image(peaks, WaveformViewport(1), 3, 1, 2, false)->height, 2);
    // 0.2 rows would round to nothing; the height never drops below one row here.
    EXPECT_EQ(WaveformPicture::image(peaks, WaveformViewport(1), 3, 0.2, 1, false)->height, 1);

    WaveformViewport wide(1);
    // A range wider than the sound is cut to it and draws the same picture as the full view.
    wide.visible = {-1, 3};
    EXPECT_EQ(WaveformPicture::image(peaks, wide, 4, 8, 1, false), WaveformPicture::image(peaks, WaveformViewport(1), 4, 8, 1, false));
    WaveformViewport none(1);
    none.visible = {0.5, 0.5};
    EXPECT_FALSE(WaveformPicture::image(peaks, none, 4, 8, 1, false));
    // One float is not a complete pair, so there is nothing to draw.
    EXPECT_FALSE(WaveformPicture::image({0.5f}, WaveformViewport(1), 4, 8, 1, false));
    EXPECT_FALSE(WaveformPicture::image(peaks, WaveformViewport(1), 0, 8, 1, false));
    EXPECT_FALSE(WaveformPicture::image(peaks, WaveformViewport(0), 4, 8, 1, false));

    // Normalised, the quiet first column reaches as far as the loudest does.
    const std::vector<float> quiet{-0.25f, 0.25f, -0.25f, 0.25f};
    // The loudest value is 0.25, which normalising stretches to the full height of 8 rows.
    const auto loud = WaveformPicture::image(quiet, WaveformViewport(1), 2, 8, 1, true);
    ASSERT_TRUE(loud);
    EXPECT_EQ(loud->pixels[0], 255) << "top row covered";
    EXPECT_EQ(loud->pixels[std::size_t(7 * loud->bytesPerRow())], 255) << "bottom row covered";
    // The larger magnitude wins whichever side it is on, and no peaks count as silence.
    EXPECT_EQ(WaveformPicture::maxAmplitude({-0.75f, 0.5f}), 0.75f);
    EXPECT_EQ(WaveformPicture::maxAmplitude({}), 0.0f);

    EXPECT_TRUE(WaveformPeaks::columns(peaks, {0.5, 0.5}, 1, 4).empty());
    // Four pairs in four columns over the full range map one to one.
    EXPECT_EQ(WaveformPeaks::columns(peaks, {0, 1}, 1, 4), peaks);
}

}  // namespace
}  // namespace velk
