/*
 * Turns batches of per-frame features into gains and filter coefficients by calling a loaded
 * recurrent model, and runs a whole signal through that model by way of a stream. Each call lays
 * the features out as fixed-size tensors, adds the caller's recurrent state, runs the model under
 * a lock, and checks the outputs before it replaces the state. The network object keeps no
 * per-stream data, so calls for one stream must come in order and pass the same state each time. A
 * constant model with the same input and output names can take the place of the loaded one.
 */
#include "VelkCore/Features/Audio/Denoise/DeepFilterNet.hpp"

#include <algorithm>
#include <array>
#include <string>

#include "VelkCore/Features/Audio/Denoise/DeepFilterStream.hpp"
#include "VelkCore/Features/Audio/ML/Runtime/ModelErrors.hpp"
#include "VelkCore/Features/Audio/ML/Runtime/ModelLocator.hpp"

namespace velk {

namespace G = DeepFilterGeometry;

namespace {

using Shape = std::vector<std::int64_t>;
using ElementType = StridedArrayView::ElementType;

constexpr std::int64_t modelFrames = DeepFilterNet::inputFrames;
constexpr std::int64_t stateWidth = 256;
const Shape encoderShape{1, 1, stateWidth};
const Shape decoderShape{2, 1, stateWidth};
const Shape erbShape{1, 1, modelFrames, G::erbBands};
const Shape specShape{1, 2, modelFrames, G::filterBins};
const Shape contextShape{1, 1, modelFrames, 1};

// Smallest usable output sizes: 512 x 32 = 16384 gains and 512 x 960 = 491520 coefficients, even
// when fewer new frames were given.
constexpr std::size_t batchMask = static_cast<std::size_t>(DeepFilterNet::batchFrames) * G::erbBands;
constexpr std::size_t batchCoefficients =
    static_cast<std::size_t>(DeepFilterNet::batchFrames) * G::coefficientsPerFrame;

ModelLoadError unexpectedOutput() { return ModelLoadError::failed("DeepFilterNet3 gave an unexpected output"); }

// Strides count elements, not bytes, with the last axis closest together: {1, 2, 520, 96} gives
// {99840, 49920, 96, 1}.
Shape rowMajorStrides(const Shape& shape) {
    Shape strides(shape.size(), 1);
    for (std::size_t d = shape.size(); d > 1; --d) strides[d - 2] = strides[d - 1] * shape[d - 1];
    return strides;
}

// A negative extent counts as 0, so it makes the whole count 0; a shape without axes counts as 1
// element.
std::int64_t elementCount(const Shape& shape) {
    std::int64_t count = 1;
    for (std::int64_t extent : shape) count *= std::max<std::int64_t>(extent, 0);
    return count;
}

// An axis of extent 1 is never stepped along, so its stride may be anything; every other axis must
// have exactly the stride of packed data.
bool isRowMajor(const StridedArrayView& array) {
    if (array.strides.size() != array.shape.size()) return false;
    std::int64_t expected = 1;
    for (std::size_t d = array.shape.size(); d > 0; --d) {
        if (array.shape[d - 1] != 1 && array.strides[d - 1] != expected) return false;
        expected *= array.shape[d - 1];
    }
    return true;
}

// The view only borrows `data`: whoever calls this must keep the elements alive for as long as the
// view is used.
StridedArrayView floats(const float* data, const Shape& shape) {
    return StridedArrayView{data, shape, rowMajorStrides(shape), ElementType::float32};
}

// A stream without a state yet starts from zeros. The array is static because the returned view
// points into it, and its 512 elements cover both the encoder shape (256) and the decoder shape
// (512).
StridedArrayView stateInput(const std::optional<DeepFilterNet::StateArray>& held, const Shape& shape) {
    static const std::array<float, 2 * stateWidth> zeros{};
    return held ? held->array : floats(zeros.data(), shape);
}

// The state output as the next call's input: the answer's own elements when
// they already are single-precision and in order, else a converted copy. A
// state of another size would fail every later call of the stream, so it
// fails this one.
DeepFilterNet::StateArray stateOutput(const std::shared_ptr<const void>& storage, const StridedArrayView& array,
                                      const Shape& shape) {
    // Only the element count is compared, so a model may answer {1, 256} where {1, 1, 256} is
    // expected; the view made below takes the expected shape.
    if (elementCount(array.shape) != elementCount(shape) || !array.data) throw unexpectedOutput();
    if (array.elementType == ElementType::float32 && isRowMajor(array)) {
        return {storage, StridedArrayView{array.data, shape, rowMajorStrides(shape), ElementType::float32}};
    }
    // The copy becomes the state's own storage, so the prediction's memory need not outlive this
    // call on its account.
    auto copy = std::make_shared<const std::vector<float>>(contiguousFloats(array));
    return {copy, floats(copy->data(), shape)};
}

// Fixed answers for every call; the state inputs come back as copies.
class ConstantModel final : public LoadedModel {
public:
    ConstantModel(float gain, float ownTap)
        : mask_(std::make_shared<const std::vector<float>>(batchMask, gain)),
          coefficients_(std::make_shared<const std::vector<float>>(passCoefficients(ownTap))) {
        for (const auto& [name, shape] : inputShapes())
            io_.inputs.push_back(ModelIO::Input{name, ElementType::float32, shape});
        for (const char* name : {"mask", "coefs", "h_enc_out", "h_erb_out", "h_df_out"})
            io_.outputs.push_back(ModelIO::Output{name});
    }

    const ModelIO& io() const override { return io_; }
    MLComputeUnits computeUnits() const override { return MLComputeUnits::cpuOnly; }

    ModelPrediction predict(const std::vector<NamedArray>& inputs) const override {
        struct Storage {
            std::shared_ptr<const std::vector<float>> mask;
            std::shared_ptr<const std::vector<float>> coefficients;
            std::array<std::vector<float>, 3> states;
        };
        // The views below point into these vectors. The heap object stays where it is when the
        // pointer moves into the prediction, so they remain valid as long as the prediction's
        // storage is held.
        auto storage = std::make_shared<Storage>();
        storage->mask = mask_;
        storage->coefficients = coefficients_;
        ModelPrediction prediction;
        prediction.outputs.push_back({"mask", floats(mask_->data(), {DeepFilterNet::batchFrames, G::erbBands})});
        prediction.outputs.push_back(
            {"coefs", floats(coefficients_->data(), {DeepFilterNet::batchFrames, G::filterBins, G::filterOrder, 2})});
        const std::array<std::pair<const char*, const char*>, 3> states{
            {{"h_enc", "h_enc_out"}, {"h_erb", "h_erb_out"}, {"h_df", "h_df_out"}}};
        for (std::size_t i = 0; i < states.size(); ++i) {
            const NamedArray* input = nullptr;
            for (const auto& candidate : inputs)
                if (candidate.name == states[i].first) input = &candidate;
            if (!input) throw std::runtime_error(std::string("input \"") + states[i].first + "\" is missing");
            storage->states[i] = contiguousFloats(input->array);
            prediction.outputs.push_back({states[i].second, floats(storage->states[i].data(), input->array.shape)});
        }
        prediction.storage = std::move(storage);
        return prediction;
    }

private:
    static std::vector<std::pair<const char*, Shape>> inputShapes() {
        return {{"feat_erb", erbShape}, {"feat_spec", specShape}, {"context_mask", contextShape},
                {"h_enc", encoderShape}, {"h_erb", decoderShape}, {"h_df", decoderShape}};
    }

    // All taps are 0 except the real part of tap 2, the frame itself among t - 2 to t + 2. For
    // frame 1 and bin 3 that is index 960 + (5 x 3 + 2) x 2 = 994.
    static std::vector<float> passCoefficients(float ownTap) {
        std::vector<float> values(batchCoefficients, 0.0f);
        for (std::size_t frame = 0; frame < static_cast<std::size_t>(DeepFilterNet::batchFrames); ++frame)
            for (std::size_t k = 0; k < G::filterBins; ++k)
                values[frame * G::coefficientsPerFrame + (G::filterOrder * k + 2) * 2] = ownTap;
        return values;
    }

    ModelIO io_;
    std::shared_ptr<const std::vector<float>> mask_;
    std::shared_ptr<const std::vector<float>> coefficients_;
};

}  // namespace

// Larger arrays pass and keep their extra elements; readers index from the front.
DeepFilterNet::Answer DeepFilterNet::Answer::checked(std::vector<float> mask, std::vector<float> coefficients) {
    if (mask.size() < batchMask || coefficients.size() < batchCoefficients) throw unexpectedOutput();
    return Answer{std::move(mask), std::move(coefficients)};
}

bool DeepFilterNet::isInstalled() { return ModelLocator::exists(modelName); }

std::shared_ptr<DeepFilterNet> DeepFilterNet::load(ModelRuntime& runtime) {
    try {
        return std::make_shared<DeepFilterNet>(
            ModelLocator::load(std::string(modelName), MLComputeUnits::cpuOnly, {}, runtime));
    } catch (const ModelLoadError&) {
        // Passed on as it is, ahead of the general handler, which would keep only the message.
        throw;
    } catch (const std::exception& error) {
        throw ModelLoadError::failed(error.what());
    }
}

DeepFilterNet::DeepFilterNet(std::unique_ptr<LoadedModel> model) : model_(std::move(model)) {}

DeepFilterNet::Answer DeepFilterNet::answer(std::span<const DeepFilterFeatures> features, bool atStart,
                                            State& state) const {
    constexpr auto F = static_cast<std::size_t>(modelFrames);
    std::vector<float> erb(F * G::erbBands, 0.0f);
    std::vector<float> spec(2 * F * G::filterBins, 0.0f);
    std::vector<float> context(F, 1.0f);
    const std::size_t used = std::min(features.size(), F);
    // Features past 520 frames are ignored. `spec` holds the real parts of all frames first, then
    // all imaginary parts: frame 10 starts at 10 x 96 = 960 and at (520 + 10) x 96 = 50880.
    for (std::size_t f = 0; f < used; ++f) {
        std::copy(features[f].erb.begin(), features[f].erb.end(), erb.begin() + f * G::erbBands);
        std::copy(features[f].real.begin(), features[f].real.end(), spec.begin() + f * G::filterBins);
        std::copy(features[f].imag.begin(), features[f].imag.end(), spec.begin() + (F + f) * G::filterBins);
    }
    // At the start of a stream the 8 context frames are marked 0, and every other frame stays 1,
    // including the zero frames that fill up a short batch.
    if (atStart) std::fill_n(context.begin(), contextFrames, 0.0f);

    // These views borrow the local vectors and the elements held by `state`, so neither may change
    // before the prediction returns.
    const std::vector<NamedArray> inputs{
        {"feat_erb", floats(erb.data(), erbShape)},
        {"feat_spec", floats(spec.data(), specShape)},
        {"context_mask", floats(context.data(), contextShape)},
        {"h_enc", stateInput(state.encoder, encoderShape)},
        {"h_erb", stateInput(state.erbDecoder, decoderShape)},
        {"h_df", stateInput(state.filterDecoder, decoderShape)},
    };

    // Held until the state is replaced: one prediction at a time per network.
    std::lock_guard guard(lock_);
    ModelPrediction prediction;
    try {
        prediction = model_->predict(inputs);
    } catch (const Error&) {
        throw;
    } catch (const std::exception& error) {
        throw ModelPredictionError(std::string(modelName), error.what());
    }
    // The order of `names` fixes the meaning of each index below: 0 and 1 are the answer, 2 to 4
    // the states. The pointers are used only while `prediction` is alive.
    std::array<const StridedArrayView*, 5> outputs{};
    const std::array<const char*, 5> names{"mask", "coefs", "h_enc_out", "h_erb_out", "h_df_out"};
    for (std::size_t i = 0; i < names.size(); ++i) {
        outputs[i] = prediction.find(names[i]);
        if (!outputs[i]) throw unexpectedOutput();
    }
    Answer result = Answer::checked(contiguousFloats(*outputs[0]), contiguousFloats(*outputs[1]));
    // All three states are built before any is stored, so a throw here leaves the caller's state
    // as it was and never mixes old and new parts.
    State next{stateOutput(prediction.storage, *outputs[2], encoderShape),
               stateOutput(prediction.storage, *outputs[3], decoderShape),
               stateOutput(prediction.storage, *outputs[4], decoderShape)};
    state = std::move(next);
    return result;
}

// Needs an owning std::shared_ptr; on an object without one, shared_from_this throws
// std::bad_weak_ptr.
DeepFilterStream DeepFilterNet::makeStream() const { return DeepFilterStream(shared_from_this()); }

std::vector<float> DeepFilterNet::enhance(std::span<const float> samples,
                                          const std::function<bool()>& isCanceled) const {
    // 5.12 s: one prediction's worth of new frames.
    constexpr std::size_t chunk = static_cast<std::size_t>(batchFrames) * G::hop;
    // The stream and its state are local, so each call starts afresh and separate signals don't
    // affect one another.
    DeepFilterStream stream = makeStream();
    std::vector<float> out;
    out.reserve(samples.size());
    // Output lags behind input: a full first chunk is 512 frames, but only 510 get queued, so it
    // returns nothing yet. An empty signal skips the loop, and with it the cancellation test.
    for (std::size_t at = 0; at < samples.size(); at += chunk) {
        if (isCanceled && isCanceled()) throw DeepFilterError::canceled();
        const auto part = stream.process(samples.subspan(at, std::min(chunk, samples.size() - at)));
        out.insert(out.end(), part.begin(), part.end());
    }
    // Brings out what the stream still holds back, which for a signal of up to one chunk is the
    // entire output. Without it the result would be too short.
    const auto rest = stream.finish();
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
}

std::unique_ptr<LoadedModel> makeConstantDeepFilterModel(float gain, float ownTap) {
    return std::make_unique<ConstantModel>(gain, ownTap);
}

}  // namespace velk
