/*
 * Carries numbers into and out of the embedding models. On the way in, raw mel values or a test
 * tone become a spectrogram. On the way out, contiguousFloats flattens a strided tensor to floats,
 * checkedEmbedding rejects a wrong length or a non-finite value, and l2Normalize scales what
 * passed. The functions share no state, so the order of calls is up to the caller.
 */
#include "VelkCore/Features/Audio/ML/Runtime/Embedding.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>

#include "VelkCore/Features/Audio/FrontEnd/LogMelExtractor.hpp"
#include "VelkCore/Features/Audio/ML/Runtime/ModelErrors.hpp"

namespace velk {

namespace {

// Rebuilds the bits of a half as a single: the exponent bias goes from 15 to 127 (hence 112) and
// the 10 mantissa bits move up 13 to fill 23. 0x3c00 has exponent 15, which becomes 127, so it
// gives 1.0. Infinities and NaNs keep an all-ones exponent.
float halfToFloat(std::uint16_t h) {
    const std::uint32_t sign = static_cast<std::uint32_t>(h & 0x8000u) << 16;
    const std::uint32_t exponent = (h >> 10) & 0x1fu;
    std::uint32_t mantissa = h & 0x3ffu;
    if (exponent == 0x1f) return std::bit_cast<float>(sign | 0x7f800000u | (mantissa << 13));
    if (exponent == 0) {
        if (mantissa == 0) return std::bit_cast<float>(sign);
        // Subnormal half: exact in single precision.
        const float magnitude = std::ldexp(static_cast<float>(mantissa), -24);
        return sign ? -magnitude : magnitude;
    }
    return std::bit_cast<float>(sign | ((exponent + 112) << 23) | (mantissa << 13));
}

// `position` counts elements, so it is scaled by the element size here. memcpy reads the bytes
// without needing `data` to be aligned.
float elementAt(const StridedArrayView& a, std::int64_t position) {
    const auto* bytes = static_cast<const unsigned char*>(a.data);
    switch (a.elementType) {
        case StridedArrayView::ElementType::float16: {
            std::uint16_t h;
            std::memcpy(&h, bytes + position * 2, sizeof h);
            return halfToFloat(h);
        }
        case StridedArrayView::ElementType::float32: {
            float f;
            std::memcpy(&f, bytes + position * 4, sizeof f);
            return f;
        }
        case StridedArrayView::ElementType::float64: {
            double d;
            std::memcpy(&d, bytes + position * 8, sizeof d);
            return static_cast<float>(d);
        }
        case StridedArrayView::ElementType::int32: {
            std::int32_t i;
            std::memcpy(&i, bytes + position * 4, sizeof i);
            return static_cast<float>(i);
        }
    }
    return 0.0f;
}

}  // namespace

// Frames and bands come from frontEnd(), not from `count`; a negative `count` gives empty values.
std::vector<float> EmbeddingProvider::embedRawMel(const float* mel, std::int64_t count, std::int64_t validFrames,
                                                  double validSeconds, FloatBuffer& /*scratch*/) const {
    const FrontEndConfig front = frontEnd();
    MelSpectrogram spectrogram;
    spectrogram.values.assign(mel, mel + std::max<std::int64_t>(count, 0));
    spectrogram.frames = front.frameCount();
    spectrogram.validFrames = validFrames;
    spectrogram.validSeconds = validSeconds;
    spectrogram.bands = front.nMels;
    return embed(spectrogram);
}

std::vector<float> checkedEmbedding(std::vector<float> values, std::int64_t dimension, std::string_view model) {
    if (static_cast<std::int64_t>(values.size()) != dimension)
        throw ModelPredictionError(std::string(model), "answered " + std::to_string(values.size()) +
                                                           " numbers instead of " + std::to_string(dimension));
    for (float v : values)
        if (!std::isfinite(v)) throw ModelAnswerError(std::string(model), "answered numbers that are not finite");
    return values;
}

// An all-zero vector is left alone, since dividing by its norm would fill it with NaN. (3, 4) has
// norm 5 and becomes (0.6, 0.8).
void l2Normalize(std::span<float> values) {
    if (values.empty()) return;
    float sum = 0.0f;
    for (float v : values) sum += v * v;
    const float norm = std::sqrt(sum);
    if (norm > 1e-12f)
        for (float& v : values) v /= norm;
}

MelSpectrogram warmUpSpectrogram(const FrontEndConfig& config) {
    const std::int64_t n = std::clamp<std::int64_t>(config.sampleRate, 8000, 192000);
    std::vector<float> tone(static_cast<std::size_t>(n));
    // Dividing by `n` fits 440 whole cycles into the buffer even when the clamp changed the rate;
    // a rate of 0 gives 8000 samples.
    for (std::int64_t i = 0; i < n; ++i)
        tone[static_cast<std::size_t>(i)] =
            static_cast<float>(std::sin(static_cast<double>(i) * 2.0 * std::numbers::pi * 440.0 / static_cast<double>(n))) *
            0.1f;
    LogMelExtractor extractor(config);
    return extractor.extract(tone);
}

std::vector<float> contiguousFloats(const StridedArrayView& array) {
    const std::size_t rank = array.shape.size();
    std::int64_t count = 1;
    for (std::int64_t extent : array.shape) count *= extent < 0 ? 0 : extent;
    std::vector<float> out(static_cast<std::size_t>(count), 0.0f);
    // Without data, or with strides that don't match the shape, the result keeps its full length
    // but holds zeros.
    if (count == 0 || array.data == nullptr || array.strides.size() != rank) return out;

    // Dense single-precision output, the usual case: one copy.
    bool dense = array.elementType == StridedArrayView::ElementType::float32;
    // Walks from the innermost dimension outwards, expecting each stride to equal the product of
    // the extents inside it. Shape {2, 3} is dense with strides {3, 1} but not with {4, 1}. A
    // dimension of extent 1 may have any stride, as its index never moves.
    for (std::size_t d = rank, expected = 1; dense && d > 0; --d) {
        dense = array.shape[d - 1] == 1 || array.strides[d - 1] == static_cast<std::int64_t>(expected);
        expected *= static_cast<std::size_t>(array.shape[d - 1]);
    }
    if (dense) {
        std::memcpy(out.data(), array.data, out.size() * sizeof(float));
        return out;
    }

    std::vector<std::int64_t> index(rank, 0);
    std::int64_t position = 0;  // sum of index[d] x strides[d], kept up to date as the index carries
    for (std::int64_t i = 0; i < count; ++i) {
        out[static_cast<std::size_t>(i)] = elementAt(array, position);
        // Steps the index like an odometer, last dimension fastest. With shape {2, 3} and strides
        // {4, 1} the positions are 0, 1, 2, 4, 5, 6: after 2 the inner index reaches 3, its 3
        // steps are taken back, and the outer stride adds 4.
        for (std::size_t d = rank; d > 0; --d) {
            const std::size_t k = d - 1;
            ++index[k];
            position += array.strides[k];
            if (index[k] < array.shape[k]) break;
            position -= index[k] * array.strides[k];
            index[k] = 0;
        }
    }
    return out;
}

}  // namespace velk
