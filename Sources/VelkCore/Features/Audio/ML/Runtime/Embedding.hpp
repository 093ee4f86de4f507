#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "VelkCore/Features/Audio/FrontEnd/FrontEndConfig.hpp"

namespace velk {

class FloatBuffer;

// An audio embedder: turns a log-mel spectrogram into a fixed-length vector.
// Indexing calls one provider from several worker threads at once, so every
// implementation must allow concurrent embed calls.
class EmbeddingProvider {
public:
    virtual ~EmbeddingProvider() = default;

    // Stored with every vector this embedder makes.
    virtual std::string version() const = 0;
    virtual std::int64_t dimension() const = 0;
    // The log-mel settings of the spectrograms it takes.
    virtual FrontEndConfig frontEnd() const { return FrontEndConfig::builtIn; }
    // `dimension()` floats; throws ModelPredictionError.
    virtual std::vector<float> embed(const MelSpectrogram& mel) const = 0;
    // The same from the front end's raw log-mel values (frameCount x nMels
    // of them) where indexing keeps them in its own scratch; `scratch` may
    // serve for intermediate values. By default a spectrogram is built and
    // handed to embed(). Throws ModelPredictionError.
    virtual std::vector<float> embedRawMel(const float* mel, std::int64_t count, std::int64_t validFrames,
                                           double validSeconds, FloatBuffer& scratch) const;

    // An indexing run of two files or more brackets its work with these, so
    // an embedder that keeps a pool of model instances can set it up for
    // many files in a row. Nothing by default.
    virtual void prepareForBatch() const {}
    virtual void finishBatch() const {}
};

// A text embedder into the same space as an audio embedder.
class TextEmbedding {
public:
    virtual ~TextEmbedding() = default;
    virtual std::vector<float> embed(std::string_view text) const = 0;
    // False while the model behind it has still to load at the first embed.
    virtual bool isReady() const { return true; }
    // The model behind it failed to load, and every embed says so.
    virtual bool failedToLoad() const { return false; }
};

// Package names of the listening models.
namespace ModelFiles {
inline constexpr std::string_view clapAudio = "CLAPAudio";
inline constexpr std::string_view clapText = "CLAPText";
inline constexpr std::string_view deepFilterNet3 = "DeepFilterNet3";
inline constexpr std::string_view birdNET = "BirdNET3";
inline constexpr std::string_view birdNETGeo = "BirdNET3Geo";
}  // namespace ModelFiles

// The values unchanged when there are `dimension` of them and all are finite;
// otherwise throws ModelPredictionError naming `model`.
std::vector<float> checkedEmbedding(std::vector<float> values, std::int64_t dimension, std::string_view model);

// Divides by the Euclidean norm (summed in index order in single precision)
// when it is above 1e-12; a vector with a smaller norm stays as it is.
void l2Normalize(std::span<float> values);

// The warm-up input of a front end: one second of a 440 Hz tone at 0.1.
MelSpectrogram warmUpSpectrogram(const FrontEndConfig& config);

// A model output seen without its framework: element storage with a shape
// and strides counted in elements.
struct StridedArrayView {
    enum class ElementType { float16, float32, float64, int32 };

    const void* data = nullptr;
    std::vector<std::int64_t> shape;
    std::vector<std::int64_t> strides;
    ElementType elementType = ElementType::float32;
};

// All elements as single-precision floats in row-major order of the shape,
// honouring the strides (so padded rows come out contiguous). An empty shape
// holds one element.
std::vector<float> contiguousFloats(const StridedArrayView& array);

}  // namespace velk
