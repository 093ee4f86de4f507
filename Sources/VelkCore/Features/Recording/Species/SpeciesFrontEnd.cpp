/*
 * Turns audio samples into the species model's image by handing precomputed tables and a caller's
 * work buffers to a C kernel. The constructor makes the tables: a Hann window, a mel filter bank
 * and two resize tables, one for time and one for frequency. The single and half precision writers
 * differ only in kernel and element type; both go through one template, which silences damaged
 * samples first. The shared instance is only read after construction.
 */
#include "VelkCore/Features/Recording/Species/SpeciesFrontEnd.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <numbers>
#include <vector>

#include "VelkCore/Features/Audio/Decoding/DamagedSamples.hpp"
#include "VelkCore/Features/Audio/FrontEnd/SlaneyMel.hpp"
#include "Spectral/csimd_dft.h"
#include "Audio/csimd_level.h"
#include "csimd_species.h"

namespace velk {

// Apart from the sample count the kernels are passed no sizes, while the tables and buffers here
// are sized from the class's constants. If the two sets differed, a kernel could run past the end
// of a buffer.
static_assert(SpeciesFrontEnd::windowSamples == CSIMD_SPECIES_WINDOW && SpeciesFrontEnd::dftSize == CSIMD_SPECIES_DFT &&
              SpeciesFrontEnd::frames == CSIMD_SPECIES_FRAMES && SpeciesFrontEnd::melBands == CSIMD_SPECIES_BANDS &&
              SpeciesFrontEnd::keptBands == CSIMD_SPECIES_KEPT_BANDS && SpeciesFrontEnd::rows == CSIMD_SPECIES_ROWS &&
              SpeciesFrontEnd::columns == CSIMD_SPECIES_COLUMNS &&
              SpeciesFrontEnd::Scratch::powerBins == CSIMD_SPECIES_POWER);

namespace {

constexpr double speciesMelLowHz = 40;
constexpr double speciesMelHighHz = 15000;
constexpr std::size_t speciesScratchAlignment = 64;  // the transform's SIMD alignment

}  // namespace

SpeciesFrontEnd::MelBank SpeciesFrontEnd::buildSlaneyMelCSR(double sampleRate, std::int64_t nFFT, std::int64_t nMels,
                                                            double fMin, double fMax) {
    MelBank bank;
    const std::int64_t bands = std::max<std::int64_t>(nMels, 0);
    const std::int64_t bins = std::max<std::int64_t>(nFFT / 2 + 1, 0);
    const double melLow = SlaneyMel::hzToMel(fMin);
    const double melHigh = SlaneyMel::hzToMel(fMax);
    std::vector<double> edge(static_cast<std::size_t>(bands + 2));
    // Band b runs from edge b to edge b + 2 and peaks at b + 1, which is the next band's lower
    // edge; 128 bands therefore need 130 edges.
    for (std::int64_t i = 0; i < bands + 2; ++i)
        edge[static_cast<std::size_t>(i)] =
            SlaneyMel::melToHz(melLow + (melHigh - melLow) * static_cast<double>(i) / static_cast<double>(bands + 1));

    std::vector<double> band(static_cast<std::size_t>(bins));
    for (std::int64_t b = 0; b < bands; ++b) {
        const double lo = edge[static_cast<std::size_t>(b)];
        const double centre = edge[static_cast<std::size_t>(b + 1)];
        const double hi = edge[static_cast<std::size_t>(b + 2)];
        std::int64_t first = -1, last = -1;
        for (std::int64_t k = 0; k < bins; ++k) {
            const double v = sampleRate * static_cast<double>(k) / static_cast<double>(nFFT);
            // The lower of the rising and falling slopes gives the triangle and is negative
            // outside it. With the front end's values a bin is 32000 / 2048 = 15.625 Hz wide, so
            // above the 40 Hz edge the first bin to count is k = 3, at 46.875 Hz.
            const double w = std::min((v - lo) / (centre - lo), (hi - v) / (hi - centre));
            const double weight = w >= 0 ? w * 2 / (hi - lo) : 0;
            band[static_cast<std::size_t>(k)] = weight;
            if (weight > 0) {
                if (first < 0) first = k;
                last = k;
            }
        }
        // Recorded for an empty band too, and before its weights are added, so the per-band lists
        // stay aligned by index.
        bank.weightOffset.push_back(static_cast<std::int32_t>(bank.weights.size()));
        if (first < 0) {
            bank.binStart.push_back(0);
            bank.binCount4.push_back(0);
            continue;
        }
        const std::int64_t used = last - first + 1;
        // Rounds up to whole groups of four: 5 bins give (5 + 3) / 4 * 4 = 8, so three zero
        // weights follow. A padded run can reach up to three bins past the spectrum's last, which
        // the power buffer's 1,028 values leave room for after its 1,025 bins.
        const std::int64_t count4 = (used + 3) / 4 * 4;
        bank.binStart.push_back(static_cast<std::int32_t>(first));
        bank.binCount4.push_back(static_cast<std::int32_t>(count4));
        for (std::int64_t k = first; k <= last; ++k)
            bank.weights.push_back(static_cast<float>(band[static_cast<std::size_t>(k)]));
        bank.weights.insert(bank.weights.end(), static_cast<std::size_t>(count4 - used), 0.0f);
    }
    return bank;
}

SpeciesFrontEnd::ResizeTable SpeciesFrontEnd::buildBilinearTable(std::int64_t nIn, std::int64_t nOut) {
    ResizeTable table;
    const double scale = static_cast<double>(nIn) / static_cast<double>(nOut);
    const auto lastIn = static_cast<std::int32_t>(nIn - 1);
    for (std::int64_t o = 0; o < nOut; ++o) {
        // Maps the centre of output o back to an input position. For 188 to 281, o = 1 gives about
        // 0.669 * 1.5 - 0.5 = 0.504, which blends inputs 0 and 1 by 0.496 and 0.504; o = 0 gives
        // -0.165 and takes input 0 alone.
        const double c = scale * (static_cast<double>(o) + 0.5) - 0.5;
        std::int32_t i0 = 0, i1 = 0;
        double w1 = 0;
        if (c >= static_cast<double>(lastIn)) {
            i0 = i1 = lastIn;
        } else if (c > 0) {
            i0 = static_cast<std::int32_t>(std::floor(c));
            i1 = std::min(i0 + 1, lastIn);
            w1 = c - i0;
        }
        table.idx0.push_back(i0);
        table.idx1.push_back(i1);
        table.w0.push_back(static_cast<float>(1 - w1));
        table.w1.push_back(static_cast<float>(w1));
    }
    return table;
}

void SpeciesFrontEnd::Scratch::Free::operator()(float* buffer) const noexcept { std::free(buffer); }

SpeciesFrontEnd::Scratch::Buffer SpeciesFrontEnd::Scratch::make(std::int64_t count) {
    const std::size_t bytes = static_cast<std::size_t>(count) * sizeof(float);
    // aligned_alloc wants a size that is a multiple of the alignment: the power buffer's 1,028
    // floats are 4,112 bytes, rounded up to 4,160.
    const std::size_t rounded = (bytes + speciesScratchAlignment - 1) / speciesScratchAlignment * speciesScratchAlignment;
    auto* buffer = static_cast<float*>(std::aligned_alloc(speciesScratchAlignment, rounded));
    if (!buffer) throw std::bad_alloc();
    std::memset(buffer, 0, rounded);
    return Buffer(buffer);
}

SpeciesFrontEnd::Scratch::Scratch()
    : re_(make(halfSpectrum)),
      im_(make(halfSpectrum)),
      outRe_(make(halfSpectrum)),
      outIm_(make(halfSpectrum)),
      power_(make(powerBins)),
      db_(make(dbValues)),
      horiz_(make(horizValues)) {}

void SpeciesFrontEnd::DestroySetup::operator()(csimd_dft_setup* setup) const noexcept {
    csimd_dft_setup_destroy(setup);
}

SpeciesFrontEnd::SpeciesFrontEnd()
    : dftSetup_(csimd_dft_setup_create(static_cast<std::int32_t>(dftSize), 1)),
      mel_(buildSlaneyMelCSR(static_cast<double>(sampleRate), dftSize, melBands, speciesMelLowHz, speciesMelHighHz)),
      columnTable_(buildBilinearTable(frames, columns)),
      rowTable_(buildBilinearTable(keptBands, rows)) {
    // The periodic Hann window, split by sample parity for the packed transform.
    for (std::int64_t n = 0; n < dftSize; ++n) {
        // Dividing by dftSize, not dftSize - 1, makes the window periodic: 0 at n = 0, 1 at n =
        // 1024 and still above 0 at n = 2047. Each half gets 1,024 values, with sample n's weight
        // at index n / 2.
        const double w = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(n) / static_cast<double>(dftSize));
        (n % 2 == 0 ? wEven_ : wOdd_).push_back(static_cast<float>(w));
    }
}

SpeciesFrontEnd::~SpeciesFrontEnd() = default;

const SpeciesFrontEnd& SpeciesFrontEnd::shared() {
    static const SpeciesFrontEnd frontEnd;
    return frontEnd;
}

namespace {

// Either kernel with the shared tables and the caller's scratch.
template <class Out, class Kernel>
void writeSpeciesImage(Kernel kernel, const SpeciesFrontEnd& f, const float* samples, std::int64_t count, Out* into,
               SpeciesFrontEnd::Scratch& s) {
    if (!f.dftSetup()) return;
    // A damaged sample (not a number, infinite, beyond any sound) would
    // spread through the transform into whole columns of the image: it
    // counts as silence, as in the decoders. The caller's samples stay as
    // they are.
    std::vector<float> cleaned;
    float peak = 0;
    // Written as a negation so that a NaN peak also leads to cleaning. Only a damaged window pays
    // for the copy, and a count of 0 never touches samples, which may then be null.
    if (count > 0 && !(csimd_peak_and_finite_f32(samples, count, &peak) && peak <= largestSample)) {
        cleaned.assign(samples, samples + count);
        silenceNonFinite(cleaned.data(), count);
        samples = cleaned.data();
    }
    const auto& m = f.melBank();
    const auto& c = f.columnTable();
    const auto& r = f.rowTable();
    // The tables go in as bare pointers, so only their order tells the column table from the row
    // table: swapped, they would still compile.
    kernel(f.dftSetup(), samples, count, f.wEven().data(), f.wOdd().data(), m.binStart.data(), m.binCount4.data(),
           m.weightOffset.data(), m.weights.data(), c.idx0.data(), c.idx1.data(), c.w0.data(), c.w1.data(),
           r.idx0.data(), r.idx1.data(), r.w0.data(), r.w1.data(), s.re(), s.im(), s.outRe(), s.outIm(), s.power(),
           s.db(), s.horiz(), into);
}

}  // namespace

void SpeciesFrontEnd::writeSpectrogramF32(const float* samples, std::int64_t count, float* into,
                                          Scratch& scratch) const {
    writeSpeciesImage(csimd_birdnet_spectrogram_f32, *this, samples, count, into, scratch);
}

void SpeciesFrontEnd::writeSpectrogramF16(const float* samples, std::int64_t count, std::uint16_t* into,
                                          Scratch& scratch) const {
    writeSpeciesImage(csimd_birdnet_spectrogram_f16, *this, samples, count, into, scratch);
}

}  // namespace velk
