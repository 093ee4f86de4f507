#pragma once

#include <span>
#include <vector>

struct soxr;

namespace velk {

// One channel's sample-rate conversion piece by piece, keeping the
// converter's state between pieces, so block boundaries leave no seams. Its
// output lines up with its input; the final piece flushes what the converter
// holds back. One thread at a time; not used after a final piece.
class StreamingResampler {
public:
    // libsoxr's high or very high quality.
    enum class Quality { high, veryHigh };

    // Rates that are not positive and finite pass samples through.
    StreamingResampler(double from, double to, Quality quality = Quality::veryHigh);
    ~StreamingResampler();
    StreamingResampler(StreamingResampler&& other) noexcept;
    StreamingResampler& operator=(StreamingResampler&&) = delete;
    StreamingResampler(const StreamingResampler&) = delete;
    StreamingResampler& operator=(const StreamingResampler&) = delete;

    // The output for these samples (maybe none). Throws
    // AudioDecodeError::conversion with the converter's text.
    std::vector<float> process(std::span<const float> samples, bool final);

    double ratio() const { return ratio_; }
    bool converts() const { return converter_ != nullptr; }

private:
    soxr* converter_ = nullptr;
    double ratio_ = 1;
};

}  // namespace velk
