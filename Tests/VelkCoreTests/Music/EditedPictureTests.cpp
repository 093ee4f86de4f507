/*
 * Checks how a sound's picture is reshaped to show an edit without a full render, for waveform
 * peaks and for spectrograms. Small synthetic pictures with one bin or column per second let each
 * expected value be traced back to its source position. Both kinds follow the same plan: the
 * edited span is remapped, scaled or masked, a slowed span runs over what follows, and the picture
 * keeps its size. Content that was really rendered can be spliced in instead, and the spectrogram
 * work must give equal levels for one worker or several.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "VelkCore/Features/Music/Editor/EditedPicture.hpp"

namespace velk {
namespace {

// 16 bins over 16 s, bin i = (-(i + 1) / 20, (i + 1) / 20); the span 4 … 8 s
// is bins 4 ..< 8.
std::vector<float> wholePeaks() {
    std::vector<float> peaks;
    // Minimum first, then maximum, as minOf and maxOf expect. The values rise steadily, so each
    // bin can be recognised after it has moved.
    for (int i = 0; i < 16; ++i) peaks.insert(peaks.end(), {-float(i + 1) / 20, float(i + 1) / 20});
    return peaks;
}

SampleEdit speed(double semitones, bool reverse = false) {
    SampleEdit edit;
    edit.speedSemitones = semitones;
    edit.reverse = reverse;
    return edit;
}

// Peaks are interleaved: bin 5 has its minimum at index 10 and its maximum at index 11.
float maxOf(const std::vector<float>& peaks, int bin) { return peaks[std::size_t(2 * bin + 1)]; }
float minOf(const std::vector<float>& peaks, int bin) { return peaks[std::size_t(2 * bin)]; }

TEST(EditedPeaksTest, DegenerateInputAndNeutralEditsGiveTheInput) {
    const auto input = wholePeaks();
    SampleEdit gain;
    gain.gainDB = 6;
    EXPECT_EQ(EditedPicture::peaks(input, 16, {4, 8}, SampleEdit{}, nullptr), input);
    // An empty span, a duration of zero or empty content leaves nothing to reshape, so the input
    // comes back even with a gain set.
    EXPECT_EQ(EditedPicture::peaks(input, 16, {4, 4}, gain, nullptr), input);
    EXPECT_EQ(EditedPicture::peaks(input, 0, {4, 8}, gain, nullptr), input);
    EXPECT_EQ(EditedPicture::rendered(input, 16, {4, 8}, {}, 4), input);

    // Without a trim the span is the whole sound. Otherwise both ends are held inside the
    // duration, so a trim of 12 to 14 s in a 10 s sound collapses to an empty span at 10.
    EXPECT_EQ(EditedPicture::span(std::nullopt, 10), (ClosedRange{0, 10}));
    EXPECT_EQ(EditedPicture::span(SampleTrim(2, 12, 0), 10), (ClosedRange{2, 10}));
    EXPECT_EQ(EditedPicture::span(SampleTrim(12, 14, 0), 10), (ClosedRange{10, 10}));
    EXPECT_EQ(EditedPicture::span(SampleTrim(2, 5, 0), 0), (ClosedRange{0, 0}));
}

TEST(EditedPeaksTest, SpeedReverseAndGainReshapeTheSpan) {
    const auto input = wholePeaks();
    // At double speed the four bins of the span shrink to two: bin 4 shows old bin 4 and bin 5
    // shows old bin 6. What follows the span does not move up.
    const auto faster = EditedPicture::peaks(input, 16, {4, 8}, speed(12), nullptr);
    EXPECT_FLOAT_EQ(maxOf(faster, 4), maxOf(input, 4));
    EXPECT_FLOAT_EQ(maxOf(faster, 5), maxOf(input, 6));
    for (const int bin : {6, 7}) EXPECT_EQ(maxOf(faster, bin), 0) << "the rest of the span is empty";
    EXPECT_EQ(maxOf(faster, 8), maxOf(input, 8));

    const auto slower = EditedPicture::peaks(input, 16, {4, 8}, speed(-12), nullptr);
    EXPECT_FLOAT_EQ(maxOf(slower, 4), maxOf(input, 4));
    // At half speed bin 5 falls midway between old bins 4 and 5: (0.25 + 0.30) / 2 = 0.275.
    EXPECT_FLOAT_EQ(maxOf(slower, 5), (maxOf(input, 4) + maxOf(input, 5)) / 2);
    // Bin 11 would read position 7.5, past the span's last bin, so it holds that bin's value,
    // 0.40.
    EXPECT_FLOAT_EQ(maxOf(slower, 11), maxOf(input, 7)) << "spread over the following bins";
    EXPECT_EQ(maxOf(slower, 12), maxOf(input, 12));
    // The slowed span needs eight bins but four are left. Bin 15 reads 12 + 3 / 2 = 13.5, the mean
    // of old bins 13 and 14.
    const auto cut = EditedPicture::peaks(input, 16, {12, 16}, speed(-12), nullptr);
    ASSERT_EQ(cut.size(), input.size());
    EXPECT_FLOAT_EQ(maxOf(cut, 15), (maxOf(input, 13) + maxOf(input, 14)) / 2) << "cut at the end";

    auto mirrored = input;
    // The other pairs mirror around zero, so without this one a reversal that swapped or negated
    // minimum and maximum would pass.
    mirrored[std::size_t(2 * 5)] = -0.9f;  // one pair with a different shape
    const auto reversed = EditedPicture::peaks(mirrored, 16, {4, 8}, speed(0, true), nullptr);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(minOf(reversed, 4 + i), minOf(mirrored, 7 - i));
        EXPECT_EQ(maxOf(reversed, 4 + i), maxOf(mirrored, 7 - i));
    }

    std::vector<float> loud(32, 0.9f);
    for (std::size_t i = 0; i < loud.size(); i += 2) loud[i] = -0.9f;
    SampleEdit gain;
    gain.gainDB = 12;
    // 12 dB is a factor of about 3.98, which takes 0.9 past full scale, so the span is held at 1.
    const auto gained = EditedPicture::peaks(loud, 16, {4, 8}, gain, nullptr);
    for (int bin = 0; bin < 16; ++bin) {
        const bool inside = bin >= 4 && bin < 8;
        EXPECT_EQ(maxOf(gained, bin), inside ? 1.0f : 0.9f);
        EXPECT_EQ(minOf(gained, bin), inside ? -1.0f : -0.9f);
    }

    SampleEdit lowPass;
    lowPass.lowPassHz = 1'000;
    // The filtered peaks cover the whole sound with as many values as the input; just the bins of
    // the span are taken from them.
    const std::vector<float> filtered(32, 0.01f);
    const auto drawn = EditedPicture::peaks(input, 16, {4, 8}, lowPass, &filtered);
    EXPECT_EQ(maxOf(drawn, 5), 0.01f) << "the span from the filtered peaks";
    EXPECT_EQ(maxOf(drawn, 9), maxOf(input, 9)) << "the rest from the whole sound";
    const std::vector<float> wrongLength(30, 0.01f);
    // Filtered peaks of another length can't be matched bin by bin, and the input comes back.
    EXPECT_EQ(EditedPicture::peaks(input, 16, {4, 8}, lowPass, &wrongLength), input);
}

TEST(EditedPeaksTest, RenderedContentIsSplicedIn) {
    const auto input = wholePeaks();
    std::vector<float> content;
    for (int i = 0; i < 8; ++i) content.insert(content.end(), {-0.5f, 0.5f + float(i) / 100});
    // Twice as long as the span: over the following bins, to the end.
    const auto tail = EditedPicture::rendered(input, 16, {10, 14}, content, 8);
    EXPECT_EQ(maxOf(tail, 9), maxOf(input, 9));
    // Eight seconds from bin 10 would end at 18, but the picture stops at 16, so six content bins
    // are left to see.
    for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(maxOf(tail, 10 + i), 0.5f + float(i) / 100);
    // Half as long: the content squeezed into 2 bins, then silence.
    const auto shorter = EditedPicture::rendered(input, 16, {4, 8}, content, 2);
    EXPECT_FLOAT_EQ(maxOf(shorter, 4), 0.5f);
    // Each output bin stands for four content bins and shows the first of them: bin 5 reads
    // content bin 4, 0.54. Taking the loudest would give 0.57.
    EXPECT_FLOAT_EQ(maxOf(shorter, 5), 0.54f);
    EXPECT_EQ(maxOf(shorter, 6), 0);
    EXPECT_EQ(maxOf(shorter, 7), 0);
    EXPECT_EQ(maxOf(shorter, 8), maxOf(input, 8));
}

// 64 columns over 64 s and 8 bands: level 200 outside the span 16 … 32 s,
// whose column c is 255 - 2 (c - 16): its loudest column comes first.
Spectrogram whole() {
    Spectrogram s{64, 8, std::vector<std::uint8_t>(64 * 8, 200), 20'000, -10};
    for (int b = 0; b < 8; ++b)
        for (int c = 16; c < 32; ++c) s.values[std::size_t(b * 64 + c)] = std::uint8_t(255 - (c - 16) * 2);
    return s;
}

TEST(EditedSpectrogramTest, GainRaisesTheTopAndDarkensTheOutside) {
    const auto input = whole();
    EXPECT_EQ(EditedPicture::spectrogram(input, 64, {16, 32}, SampleEdit{}), input);
    SampleEdit gain;
    gain.gainDB = 6;
    // As with peaks, an empty span or a duration of zero returns the input.
    EXPECT_EQ(EditedPicture::spectrogram(input, 64, {16, 16}, gain), input);
    EXPECT_EQ(EditedPicture::spectrogram(input, 0, {16, 32}, gain), input);

    const auto louder = EditedPicture::spectrogram(input, 64, {16, 32}, gain);
    // The span's loudest (255) stays 255; the outside is 6 dB (about 19 levels) darker.
    EXPECT_EQ(louder.value(3, 16), 255);
    // The span keeps its own levels, 255 - 2 × 15 = 225 here, because the top of the scale rises
    // with the gain. The untouched outside drops instead, 200 - 19 = 181.
    EXPECT_EQ(louder.value(3, 31), 225);
    EXPECT_EQ(louder.value(3, 0), 181);
    EXPECT_EQ(louder.value(3, 63), 181);
    EXPECT_NEAR(louder.peakDecibels, -4, 1e-4) << "255 now stands for 6 dB more";
    EXPECT_EQ(louder.topFrequency, input.topFrequency);
}

TEST(EditedSpectrogramTest, SpeedAndReverseMoveColumns) {
    const auto input = whole();
    const auto faster = EditedPicture::spectrogram(input, 64, {16, 32}, speed(12));
    // Sixteen columns fill eight at double speed, each reading every second source column; the
    // other eight of the span go to zero.
    for (int k = 0; k < 8; ++k) EXPECT_EQ(faster.value(2, 16 + k), input.value(2, 16 + 2 * k)) << k;
    for (int c = 24; c < 32; ++c) EXPECT_EQ(faster.value(2, c), 0) << c;
    EXPECT_EQ(faster.value(2, 32), 200);

    const auto slower = EditedPicture::spectrogram(input, 64, {16, 32}, speed(-12));
    // The span now covers columns 16 to 47 and reads the nearest source column. At k = 31, 15.5
    // rounds to 16 and is held at 15, the last one in the span.
    for (int k = 0; k < 32; ++k)
        EXPECT_EQ(slower.value(2, 16 + k), input.value(2, 16 + std::min(15, int(std::lround(k / 2.0))))) << k;
    EXPECT_EQ(slower.value(2, 48), 200);
    // Slowed, this span would reach past column 63; the surplus must be cut, not appended.
    const auto atEnd = EditedPicture::spectrogram(input, 64, {48, 64}, speed(-12));
    EXPECT_EQ(atEnd.values.size(), input.values.size());

    const auto reversed = EditedPicture::spectrogram(input, 64, {16, 32}, speed(0, true));
    for (int k = 0; k < 16; ++k) EXPECT_EQ(reversed.value(5, 16 + k), input.value(5, 31 - k)) << k;
}

TEST(EditedSpectrogramTest, FiltersMaskWholeBands) {
    // Band edges at 20 kHz top: 30, 67.6, 152, 342, 771, 1737, 3912, 8810, 20000 Hz.
    const auto input = whole();
    SampleEdit lowPass;
    lowPass.lowPassHz = 1'000;
    const auto low = EditedPicture::spectrogram(input, 64, {16, 32}, lowPass);
    SampleEdit highPass;
    highPass.highPassHz = 1'000;
    const auto high = EditedPicture::spectrogram(input, 64, {16, 32}, highPass);
    for (int b = 0; b < 8; ++b) {
        // Bands are masked whole. The 1 kHz corner lies inside band 4, 771 to 1737 Hz, so that
        // band survives both filters: the low pass clears 5 to 7, the high pass 0 to 3.
        EXPECT_EQ(low.value(b, 20) == 0, b >= 5) << b;
        EXPECT_EQ(high.value(b, 20) == 0, b <= 3) << b;
        EXPECT_EQ(low.value(b, 40), 200);
    }
}

TEST(EditedSpectrogramTest, RenderedContentOnTheInputsScale) {
    auto input = whole();
    input.values.assign(input.values.size(), 100);
    // Keeps a full-scale level outside the span, so the splice has no reason to move the top of
    // the scale.
    for (int b = 0; b < 8; ++b) input.values[std::size_t(b * 64 + 50)] = 255;  // loudest outside the span
    // The content's 255 stands for 6 dB less than the input's, so it has to be converted to the
    // input's scale: 255 - 19 = 236.
    Spectrogram content{16, 8, std::vector<std::uint8_t>(16 * 8, 255), 20'000, input.peakDecibels - 6};
    const auto darker = EditedPicture::renderedSpectrogram(input, 64, {16, 32}, content, 16);
    EXPECT_EQ(darker.value(4, 20), 236) << "6 dB, about 19 levels, darker";
    EXPECT_EQ(darker.value(4, 50), 255);
    EXPECT_EQ(darker.value(4, 10), 100);
    EXPECT_EQ(darker.peakDecibels, input.peakDecibels);

    // 32 s of content from column 16 ends at column 47, and column 48 keeps its own level.
    const auto tail = EditedPicture::renderedSpectrogram(input, 64, {16, 32}, content, 32);
    EXPECT_EQ(tail.value(4, 47), 236) << "twice the span: over the following columns";
    EXPECT_EQ(tail.value(4, 48), 100);

    Spectrogram fewerBands{16, 4, std::vector<std::uint8_t>(16 * 4, 255), 20'000, input.peakDecibels};
    // Content with another number of bands, or none at all, can't be laid over the input, so the
    // input is returned.
    EXPECT_EQ(EditedPicture::renderedSpectrogram(input, 64, {16, 32}, fewerBands, 16), input);
    EXPECT_EQ(EditedPicture::renderedSpectrogram(input, 64, {16, 32}, Spectrogram::empty(), 16), input);
}

TEST(EditedSpectrogramTest, ManyWorkersGiveTheSameLevels) {
    Spectrogram big{4'096, 128, std::vector<std::uint8_t>(4'096 * 128), 20'000, -3};
    // Scattered but repeatable levels, taken from bits 24 to 31 of the product, so a column or
    // band handled by the wrong worker would show.
    for (std::size_t i = 0; i < big.values.size(); ++i) big.values[i] = std::uint8_t((i * 2'654'435'761u) >> 24);
    SampleEdit edit = speed(-5, true);
    edit.gainDB = 4;
    edit.lowPassHz = 5'000;
    // Starts at a value no worker count can have, which proves that the call wrote it.
    int used = -1;
    const auto many = EditedPicture::spectrogram(big, 60, {10, 30}, edit, {8, &used});
    EXPECT_EQ(used, 8);
    EXPECT_EQ(many, EditedPicture::spectrogram(big, 60, {10, 30}, edit, {1}));
    // The content is given as 25 s long for a 20 s span, so the splice also runs past the span's
    // end.
    const auto content = EditedPicture::spectrogram(big, 60, {0, 60}, speed(3), {1});
    EXPECT_EQ(EditedPicture::renderedSpectrogram(big, 60, {10, 30}, content, 25, {8}),
              EditedPicture::renderedSpectrogram(big, 60, {10, 30}, content, 25, {1}));
}

}  // namespace
}  // namespace velk
