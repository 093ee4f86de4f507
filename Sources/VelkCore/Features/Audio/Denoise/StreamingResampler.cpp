/*
 * Wraps a single-channel libsoxr converter that keeps its filter history between process calls.
 * For equal or unusable rates no converter is made and process copies its input. Samples held back
 * come out only through a final call.
 */
#include "VelkCore/Features/Audio/Denoise/StreamingResampler.hpp"

#include <soxr.h>

#include <cmath>
#include <string>
#include <utility>

#include "VelkCore/Features/Audio/Decoding/AudioDecoder.hpp"

namespace velk {

namespace {

// Leaves room for samples held from earlier calls, and keeps the block usable when a final call
// brings no input.
constexpr std::size_t extraOutput = 4096;

}  // namespace

StreamingResampler::StreamingResampler(double from, double to, Quality quality) {
    const double ratio = to / from;
    // The negated tests also catch NaN; ratio_ then stays 1.
    if (!(from > 0) || !(to > 0) || !std::isfinite(from) || !std::isfinite(to) || !std::isfinite(ratio)) return;
    ratio_ = ratio;
    if (from == to) return;
    soxr_error_t error = nullptr;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t spec = soxr_quality_spec(quality == Quality::veryHigh ? SOXR_VHQ : SOXR_HQ, 0);
    converter_ = soxr_create(from, to, 1, &error, &io, &spec, nullptr);
    if (error || !converter_) {
        // The destructor does not run when the constructor throws, so the converter is released
        // here.
        soxr_delete(converter_);
        converter_ = nullptr;
        throw AudioDecodeError::conversion(error ? error : "the sample-rate converter could not be made");
    }
}

StreamingResampler::~StreamingResampler() { soxr_delete(converter_); }

// The source is left with null, so only one object deletes the converter.
StreamingResampler::StreamingResampler(StreamingResampler&& other) noexcept
    : converter_(std::exchange(other.converter_, nullptr)), ratio_(other.ratio_) {}

std::vector<float> StreamingResampler::process(std::span<const float> samples, bool final) {
    if (!converter_) return std::vector<float>(samples.begin(), samples.end());
    std::vector<float> out;
    out.reserve(static_cast<std::size_t>(ratio_ * double(samples.size())) + 64);
    // For 1000 samples from 44100 to 48000 Hz this is 1088 + 4096 = 5184.
    std::vector<float> block(static_cast<std::size_t>(ratio_ * double(samples.size())) + extraOutput);
    auto append = [&](std::size_t made) {
        out.insert(out.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(made));
    };
    std::size_t consumed = 0;
    while (consumed < samples.size()) {
        std::size_t used = 0;
        std::size_t made = 0;
        const soxr_error_t error = soxr_process(converter_, samples.data() + consumed, samples.size() - consumed,
                                                &used, block.data(), block.size(), &made);
        if (error) throw AudioDecodeError::conversion(error);
        // libsoxr may take only part of the input; the next pass resumes after it.
        consumed += used;
        append(made);
        if (used == 0 && made == 0) break;
    }
    // A null input tells the converter the stream has ended: it flushes.
    for (std::size_t made = 1; final && made > 0;) {
        // Each pass drains up to one block; the first that yields nothing ends the loop.
        made = 0;
        const soxr_error_t error = soxr_process(converter_, nullptr, 0, nullptr, block.data(), block.size(), &made);
        if (error) throw AudioDecodeError::conversion(error);
        append(made);
    }
    return out;
}

}  // namespace velk
