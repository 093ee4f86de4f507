#pragma once

#include <cstdint>
#include <mutex>
#include <span>
#include <unordered_map>
#include <memory>
#include <vector>

#include "VelkCore/Features/Audio/FrontEnd/FrontEndConfig.hpp"

extern "C" {
typedef struct csimd_dft_setup csimd_dft_setup;
}

namespace velk {

// Window and sparse mel filter tables of one front-end configuration;
// immutable once built and read by every extractor of that configuration.
class SharedLogMelTables {
public:
    FrontEndConfig config;
    const csimd_dft_setup* dftSetup = nullptr;  // forward, nFFT points
    std::vector<float> wEven, wOdd;             // half-scaled periodic Hann window by sample parity
    std::vector<std::int32_t> melStarts;        // first DFT bin of each band
    std::vector<std::int32_t> melCounts4;       // weights stored per band, a multiple of 4
    std::vector<std::int32_t> melOffsets;       // index of each band's first weight
    std::vector<float> melWeights;

    // The periodic Hann window scaled by one half (the half cancels the
    // doubling of the packed real DFT), split into even and odd samples.
    static void halfHannWindow(std::int64_t nFFT, std::vector<float>& wEven, std::vector<float>& wOdd);

    class Cache {
    public:
        static Cache& shared();
        // Builds the tables on first request; they live as long as the process.
        const SharedLogMelTables& tables(const FrontEndConfig& config);

    private:
        Cache() = default;
        std::mutex lock;
        std::unordered_map<FrontEndConfig, std::unique_ptr<const SharedLogMelTables>, FrontEndConfigHash> entries;
    };

    explicit SharedLogMelTables(const FrontEndConfig& config);
};

// Log-mel spectrogram of mono samples at the configuration's rate. One per
// worker; not shared between threads. Scratch is kept between calls.
class LogMelExtractor {
public:
    // The built-in embedder's front end.
    static constexpr std::int64_t sampleRate = 32000;
    static constexpr std::int64_t hop = 320;
    static constexpr std::int64_t nMels = 64;

    struct Extraction {
        std::int64_t validFrames = 0;
        double validSeconds = 0;
    };

    explicit LogMelExtractor(const FrontEndConfig& config);

    // Writes frameCount x nMels values to melOut. `signal` may be null when
    // count is 0.
    Extraction extractInto(const float* signal, std::int64_t count, float* melOut);
    MelSpectrogram extract(std::span<const float> signal);

    // Dense Slaney filterbank: nMels rows of nBins weights.
    static std::vector<std::vector<float>> melFilterbank(const FrontEndConfig& config);

    const FrontEndConfig& config() const { return config_; }
    const SharedLogMelTables& tables() const { return *tables_; }

private:
    FrontEndConfig config_;
    const SharedLogMelTables* tables_;
    std::vector<float> re, im, outRe, outIm;
    std::vector<float> power;  // nFFT / 2 + 4; the three entries behind Nyquist stay 0
};

}  // namespace velk
