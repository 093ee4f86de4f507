#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "VelkCore/Features/Audio/Denoise/DeepFilterFrontEnd.hpp"
#include "VelkCore/Features/Audio/Denoise/DeepFilterNet.hpp"

namespace velk {

// Noise-reduces one channel of a 48 kHz signal that arrives in pieces of any
// length. The output has exactly the input's length and lines up with it
// sample for sample, whatever the split: it lags the input by at least 1440
// samples until finish() hands out the rest. One thread at a time; a stream
// serves one signal and is dropped after finish().
class DeepFilterStream {
public:
    explicit DeepFilterStream(std::shared_ptr<const DeepFilterNet> network);

    // The output samples ready now (maybe none). NaN and infinite samples
    // count as silence. Throws the network's errors; throws std::logic_error
    // after finish().
    std::vector<float> process(std::span<const float> samples);
    // Flushes the end of the signal and returns all remaining output. Called
    // once; throws std::logic_error when called again.
    std::vector<float> finish();

    // Frames analysed and answered so far.
    std::int64_t analyzedFrames() const { return analyzed_; }
    std::int64_t answeredFrames() const { return answered_; }

    // How many frames a stream analyses for a signal of `samples` samples:
    // every started hop and two more to flush the look-ahead.
    static std::int64_t framesFor(std::int64_t samples);

private:
    void analyze(std::span<const float, DeepFilterGeometry::hop> hop);
    void runNetwork();
    std::vector<float> takeOutput();
    const DeepFilterSpectrum& spectrumOf(std::int64_t frame) const;

    std::shared_ptr<const DeepFilterNet> network_;
    DeepFilterAnalyzer analyzer_;
    DeepFilterSynthesizer synthesizer_;
    DeepFilterNet::State state_;
    std::vector<float> carry_;                   // input not yet analysed
    std::vector<DeepFilterSpectrum> spectra_;    // still needed as neighbours, from firstSpectrum_ on
    std::int64_t firstSpectrum_ = 0;
    std::int64_t analyzed_ = 0;
    std::vector<DeepFilterFeatures> queued_;     // for the network; the first queuedRead_ are answered
    std::size_t queuedRead_ = 0;
    std::vector<DeepFilterFeatures> history_;    // the last (at most 8) frames given to the network
    std::int64_t answered_ = 0;
    std::int64_t inputCount_ = 0;
    std::vector<float> produced_;                // synthesised, not yet handed out
    std::size_t producedRead_ = 0;
    std::int64_t delayLeft_ = DeepFilterGeometry::hop;  // the synthesis lags by one hop
    std::int64_t handedOut_ = 0;
    bool finished_ = false;
    std::vector<DeepFilterFeatures> inputs_;     // reused by every prediction
    DeepFilterSpectrum enhanced_;                // reused by every frame
};

}  // namespace velk
