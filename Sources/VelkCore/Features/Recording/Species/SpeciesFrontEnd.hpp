#pragma once

// The species model's input image: one 3-second window of 32 kHz mono audio
// becomes a 224 x 281 normalised log-mel spectrogram (row 0 the highest band,
// the loudest cell 0 and the quietest 1), written straight into one row of a
// model batch. The tables are built once and shared by every thread; each
// thread brings its own Scratch, so a window allocates nothing.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

extern "C" {
typedef struct csimd_dft_setup csimd_dft_setup;
}

namespace velk {

class SpeciesFrontEnd final {
public:
    static constexpr std::int64_t sampleRate = 32000;
    static constexpr std::int64_t windowSamples = 96000;
    static constexpr std::int64_t dftSize = 2048;
    static constexpr std::int64_t frames = 188;
    static constexpr std::int64_t melBands = 128;
    static constexpr std::int64_t keptBands = 125;  // bands 1 ... 125
    static constexpr std::int64_t rows = 224;
    static constexpr std::int64_t columns = 281;
    static constexpr std::int64_t imageValues = rows * columns;  // 62,944

    // A mel filter bank in compressed rows: band b's weights start at
    // weights[weightOffset[b]] and meet the spectrum from bin binStart[b],
    // binCount4[b] of them (a multiple of 4, the run padded with zeros; 0
    // for an empty band).
    struct MelBank {
        std::vector<std::int32_t> binStart;
        std::vector<std::int32_t> binCount4;
        std::vector<std::int32_t> weightOffset;
        std::vector<float> weights;

        bool operator==(const MelBank&) const = default;
    };

    // Output position o blends input positions idx0[o] and idx1[o] with
    // weights w0[o] and w1[o].
    struct ResizeTable {
        std::vector<std::int32_t> idx0;
        std::vector<std::int32_t> idx1;
        std::vector<float> w0;
        std::vector<float> w1;

        bool operator==(const ResizeTable&) const = default;
    };

    // Slaney mel scale with Slaney area normalisation, nMels + 2 edges even
    // in mel from fMin to fMax; computed in double, stored as float.
    static MelBank buildSlaneyMelCSR(double sampleRate, std::int64_t nFFT, std::int64_t nMels, double fMin,
                                     double fMax);
    // Linear resize with half-pixel centres, clamped at both ends.
    static ResizeTable buildBilinearTable(std::int64_t nIn, std::int64_t nOut);

    // The work buffers of one window; one per thread, never shared while in
    // use. Aligned for the transform, zeroed when made.
    class Scratch final {
    public:
        static constexpr std::int64_t halfSpectrum = dftSize / 2;  // re, im, outRe, outIm
        static constexpr std::int64_t powerBins = halfSpectrum + 4;  // the last three stay 0
        static constexpr std::int64_t dbValues = melBands * frames;
        static constexpr std::int64_t horizValues = keptBands * columns;

        Scratch();

        float* re() { return re_.get(); }
        float* im() { return im_.get(); }
        float* outRe() { return outRe_.get(); }
        float* outIm() { return outIm_.get(); }
        float* power() { return power_.get(); }
        float* db() { return db_.get(); }
        float* horiz() { return horiz_.get(); }

    private:
        struct Free {
            void operator()(float* buffer) const noexcept;
        };
        using Buffer = std::unique_ptr<float[], Free>;
        static Buffer make(std::int64_t count);

        Buffer re_, im_, outRe_, outIm_, power_, db_, horiz_;
    };

    // Made on first use (thread-safe), never changed afterwards.
    static const SpeciesFrontEnd& shared();

    SpeciesFrontEnd(const SpeciesFrontEnd&) = delete;
    SpeciesFrontEnd& operator=(const SpeciesFrontEnd&) = delete;
    ~SpeciesFrontEnd();

    // The image of the first min(count, 96000) samples (the rest of the
    // window zeros) into `into`, 62,944 values row-major. `samples` may be
    // null when count is 0. Without a DFT setup nothing is written.
    void writeSpectrogramF32(const float* samples, std::int64_t count, float* into, Scratch& scratch) const;
    // The same image with each value rounded to the nearest half, as half
    // bit patterns.
    void writeSpectrogramF16(const float* samples, std::int64_t count, std::uint16_t* into, Scratch& scratch) const;

    // The forward 2048-point setup, or null when it could not be made.
    const csimd_dft_setup* dftSetup() const { return dftSetup_.get(); }
    // The periodic Hann window of 2048 points by sample parity.
    std::span<const float> wEven() const { return wEven_; }
    std::span<const float> wOdd() const { return wOdd_; }
    const MelBank& melBank() const { return mel_; }
    const ResizeTable& columnTable() const { return columnTable_; }  // 188 frames to 281 columns
    const ResizeTable& rowTable() const { return rowTable_; }        // 125 bands to 224 rows

private:
    SpeciesFrontEnd();

    struct DestroySetup {
        void operator()(csimd_dft_setup* setup) const noexcept;
    };

    std::unique_ptr<csimd_dft_setup, DestroySetup> dftSetup_;
    std::vector<float> wEven_, wOdd_;
    MelBank mel_;
    ResizeTable columnTable_, rowTable_;
};

}  // namespace velk
