#include "VelkCore/Features/Music/Trim/EditRender.hpp"

#include <algorithm>
#include <cmath>
#include <new>

#include "VelkCore/Features/Audio/Decoding/AudioDecoder.hpp"
#include "VelkCore/Features/Audio/Decoding/AudioFile.hpp"
#include "VelkCore/Model/Editing/SampleEdit.hpp"
#include "csimd.h"

namespace velk {

namespace {

constexpr double twoPi = 6.283185307179586;
constexpr double butterworthSqrt2 = 1.41421356;  // 1 / Q
constexpr double lowestCornerHz = 5;
constexpr double cornerLimit = 0.49;     // of the rate
constexpr double antiAliasCorner = 0.45;  // of the rate, divided by the speed ratio

struct Prewarp {
    double cosine, alpha, a0;
};

Prewarp prewarp(double hertz, double rate) {
    const double w0 = twoPi * hertz / rate;
    const double alpha = std::sin(w0) / butterworthSqrt2;
    return {std::cos(w0), alpha, 1 + alpha};
}

double heldCorner(double hertz, double rate) { return std::min(std::max(hertz, lowestCornerHz), cornerLimit * rate); }

void filterChannels(std::vector<std::vector<float>>& channels, const std::vector<double>& coefficients,
                    std::int32_t sections) {
    for (auto& channel : channels) {
        std::vector<double> state(std::size_t(2 * sections), 0.0);
        float* pointer = channel.data();
        csimd_biquad_f32(&pointer, 1, std::int64_t(channel.size()), coefficients.data(), sections, state.data());
    }
}

std::vector<float> resample(const std::vector<float>& samples, double ratio, std::int64_t frameLimit) {
    if (!std::isfinite(ratio) || !(ratio > 0)) ratio = 1;
    std::vector<float> out(std::size_t(EditRender::resampledLength(std::int64_t(samples.size()), ratio, frameLimit)),
                           0.0f);
    csimd_resample_cubic_f32(samples.data(), std::int64_t(samples.size()), out.data(), std::int64_t(out.size()),
                             ratio);
    return out;
}

std::shared_ptr<const AudioPCMBuffer> render(const AudioPCMBuffer& input, const SampleEdit& edit,
                                             std::int64_t frameLimit) {
    const double rate = input.sampleRate;
    std::vector<std::vector<float>> channels;
    channels.reserve(std::size_t(input.channels));
    for (int c = 0; c < input.channels; ++c)
        channels.emplace_back(input.floatChannel(c), input.floatChannel(c) + input.frameLength);

    if (edit.speedSemitones != 0) {
        const double ratio = std::pow(2.0, edit.speedSemitones / 12);
        if (ratio > 1) {
            const double corner = std::min(std::max(antiAliasCorner * rate / ratio, lowestCornerHz), cornerLimit * rate);
            std::vector<double> coefficients;
            const auto section = BiquadCoefficients::lowPass(corner, rate);
            section.append(coefficients);
            section.append(coefficients);
            filterChannels(channels, coefficients, 2);
        }
        for (auto& channel : channels) channel = resample(channel, ratio, frameLimit);
    }
    if (edit.reverse)
        for (auto& channel : channels) std::reverse(channel.begin(), channel.end());

    if (const auto cascade = FilterCascade::ofEdit(rate, edit))
        filterChannels(channels, cascade->coefficients, cascade->sections);

    const auto frames = std::int64_t(channels.empty() ? 0 : channels.front().size());
    auto output = AudioPCMBuffer::makeProcessing(rate, input.channels, frames);
    if (!output) throw AudioDecodeError::conversion("buffer allocation");
    output->frameLength = frames;
    const auto gain = float(std::pow(10.0, edit.gainDB / 20));
    for (int c = 0; c < input.channels; ++c) {
        const float* from = channels[std::size_t(c)].data();
        float* to = output->floatChannel(c);
        for (std::int64_t i = 0; i < frames; ++i) {
            const float v = from[i] * gain;
            to[i] = v < -1.0f ? -1.0f : (v > 1.0f ? 1.0f : v);
        }
    }
    return std::make_shared<const AudioPCMBuffer>(std::move(*output));
}

}  // namespace

BiquadCoefficients BiquadCoefficients::highPass(double hertz, double rate) {
    const auto p = prewarp(hertz, rate);
    const double b0 = (1 + p.cosine) / 2 / p.a0;
    return {b0, -(1 + p.cosine) / p.a0, b0, -2 * p.cosine / p.a0, (1 - p.alpha) / p.a0};
}

BiquadCoefficients BiquadCoefficients::lowPass(double hertz, double rate) {
    const auto p = prewarp(hertz, rate);
    const double b0 = (1 - p.cosine) / 2 / p.a0;
    return {b0, (1 - p.cosine) / p.a0, b0, -2 * p.cosine / p.a0, (1 - p.alpha) / p.a0};
}

void BiquadCoefficients::append(std::vector<double>& to) const { to.insert(to.end(), {b0, b1, b2, a1, a2}); }

std::optional<FilterCascade> FilterCascade::make(double rate, std::optional<double> highPassHz,
                                                 std::optional<double> lowPassHz) {
    if (!highPassHz && !lowPassHz) return std::nullopt;
    FilterCascade cascade;
    cascade.coefficients.reserve(20);
    double lowest = INFINITY;
    auto add = [&](double requested, BiquadCoefficients (*design)(double, double)) {
        const double corner = heldCorner(requested, rate);
        const auto section = design(corner, rate);
        section.append(cascade.coefficients);
        section.append(cascade.coefficients);
        cascade.sections += 2;
        lowest = std::min(lowest, corner);
    };
    if (highPassHz) add(*highPassHz, &BiquadCoefficients::highPass);
    if (lowPassHz) add(*lowPassHz, &BiquadCoefficients::lowPass);
    cascade.lowestCorner = lowest;
    return cascade;
}

std::optional<FilterCascade> FilterCascade::ofEdit(double rate, const SampleEdit& edit) {
    // A low-pass at or above half the rate would do nothing audible: dropped.
    const std::optional<double> lowPass =
        edit.lowPassHz && *edit.lowPassHz < 0.5 * rate ? edit.lowPassHz : std::nullopt;
    return make(rate, edit.highPassHz, lowPass);
}

namespace EditRender {

std::int64_t resampledLength(std::int64_t frames, double ratio, std::int64_t frameLimit) {
    if (!std::isfinite(ratio) || !(ratio > 0)) ratio = 1;
    const double length = double(frames) / ratio;
    if (!std::isfinite(length) || length < 1) return 1;
    return std::max<std::int64_t>(1, std::min(std::int64_t(std::min(length, double(frameLimit))), frameLimit));
}

std::shared_ptr<const AudioPCMBuffer> apply(const std::shared_ptr<const AudioPCMBuffer>& buffer,
                                            const SampleEdit& edit, std::int64_t frameLimit) {
    const SampleEdit clamped = edit.clamped();
    const bool changes = clamped.reverse || clamped.gainDB != 0 || clamped.speedSemitones != 0 ||
                         clamped.lowPassHz || clamped.highPassHz;
    if (!changes || !buffer || buffer->frameLength <= 0 || !buffer->isPlanarFloat()) return buffer;
    try {
        return render(*buffer, clamped, std::max<std::int64_t>(1, frameLimit));
    } catch (const std::bad_alloc&) {
        throw AudioDecodeError::conversion("buffer allocation");
    }
}

}  // namespace EditRender

}  // namespace velk
