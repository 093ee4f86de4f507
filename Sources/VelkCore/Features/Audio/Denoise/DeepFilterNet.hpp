#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "VelkCore/Features/Audio/Denoise/DeepFilterFrontEnd.hpp"
#include "VelkCore/Features/Audio/ML/Runtime/ModelRuntime.hpp"
#include "VelkCore/Support/Error.hpp"

namespace velk {

class DeepFilterStream;

// Noise reduction stopped because its caller's cancellation test said so.
class DeepFilterError : public Error {
public:
    enum class Case { canceled };

    static DeepFilterError canceled() { return DeepFilterError(); }

    Case errorCase() const { return Case::canceled; }
    bool operator==(const DeepFilterError&) const { return true; }

private:
    DeepFilterError() : Error("The operation was cancelled.") {}
};

// The loaded noise-reduction model. One prediction takes 8 frames of context
// and up to 512 new frames, always shaped as 520, and the recurrent state of
// the caller's stream. Predictions on one instance run one at a time, so
// several streams (one per channel) can share it from several threads.
// Always held by std::shared_ptr: streams keep their network alive.
class DeepFilterNet : public std::enable_shared_from_this<DeepFilterNet> {
public:
    static constexpr std::string_view modelName = "DeepFilterNet3";
    static constexpr double sampleRate = 48000.0;
    static constexpr int contextFrames = 8;
    static constexpr int batchFrames = 512;
    static constexpr int inputFrames = contextFrames + batchFrames;

    // A recurrent state array as the model answered it; `storage` keeps the
    // elements alive.
    struct StateArray {
        std::shared_ptr<const void> storage;
        StridedArrayView array;
    };

    // A stream's recurrent state: empty at the start of a stream, then the
    // state outputs of its last successful prediction.
    struct State {
        std::optional<StateArray> encoder;
        std::optional<StateArray> erbDecoder;
        std::optional<StateArray> filterDecoder;
    };

    // 32 gains and 960 deep-filter coefficients per output frame.
    struct Answer {
        std::vector<float> mask;
        std::vector<float> coefficients;

        // Throws ModelLoadError::failed when either holds less than a batch.
        static Answer checked(std::vector<float> mask, std::vector<float> coefficients);
    };

    // Whether the model is found at any search location.
    static bool isInstalled();

    // Loads the model for the CPU, without a warm-up. Throws ModelLoadError
    // (any other failure becomes ModelLoadError::failed).
    static std::shared_ptr<DeepFilterNet> load(ModelRuntime& runtime = ModelRuntime::torch());

    explicit DeepFilterNet(std::unique_ptr<LoadedModel> model);

    // One prediction over at most 520 feature frames (8 of context, then the
    // new ones; missing frames are zero). The state is replaced only when the
    // whole prediction succeeds. Throws ModelPredictionError when the model
    // fails, ModelLoadError::failed when its answer is not usable.
    Answer answer(std::span<const DeepFilterFeatures> features, bool atStart, State& state) const;

    DeepFilterStream makeStream() const;

    // The whole mono 48 kHz signal noise-reduced, of the same length; asks
    // `isCanceled` before each 5.12-second chunk. Throws DeepFilterError or
    // the prediction's errors.
    std::vector<float> enhance(std::span<const float> samples, const std::function<bool()>& isCanceled) const;

private:
    std::unique_ptr<LoadedModel> model_;
    mutable std::mutex lock_;
};

// A stand-in model that answers every frame with the same gains and passes
// each frame's own spectrum through the deep filter scaled by `ownTap`, with
// the state handed back unchanged. With 1 and 1 the reducer returns its
// input: it checks the front end and the alignment without a trained model.
std::unique_ptr<LoadedModel> makeConstantDeepFilterModel(float gain, float ownTap);

}  // namespace velk
