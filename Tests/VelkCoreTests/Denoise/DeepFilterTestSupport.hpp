/*
 * Supplies what the denoiser tests share: a model double, a helper that builds a network around
 * it, and repeatable noise. The double passes each call to a constant model, records the inputs,
 * and then scales, resizes or drops outputs as the test has set. Its settings are plain public
 * fields without a lock, so they are set through the configure callback before the network exists.
 * The recorded calls and the running count may be read and written from several threads.
 */
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "VelkCore/Features/Audio/Denoise/DeepFilterNet.hpp"

namespace velk::test {

// A model double: the constant model's answers (gains `gain`, (`ownTap`, 0)
// at each frame's own tap), reshaped as a test asks, with every call's inputs
// recorded and the state inputs answered with 1 added.
class RecordingModel final : public LoadedModel {
public:
    struct Call {
        std::map<std::string, std::vector<float>> values;
        std::map<std::string, std::vector<std::int64_t>> shapes;
    };

    RecordingModel(float gain, float ownTap) : inner_(makeConstantDeepFilterModel(gain, ownTap)) {}

    // Lengths of the flattened mask and coefs outputs. A smaller value cuts the answer off, a
    // larger one pads it with zeros.
    std::size_t maskValues = 512 * 32;
    std::size_t coefficientValues = 512 * 960;
    std::set<std::string> omitted;   // outputs left out of the answer
    int failOnCall = 0;              // 1-based; 0 never fails
    // Scales gains and own-tap coefficient of output frame j of call c (1-based).
    std::function<float(int call, int frame)> frameScale;
    std::chrono::milliseconds delay{0};

    const ModelIO& io() const override { return inner_->io(); }
    MLComputeUnits computeUnits() const override { return MLComputeUnits::cpuOnly; }

    ModelPrediction predict(const std::vector<NamedArray>& inputs) const override {
        const int running = ++inFlight_;
        maxInFlight_ = std::max(maxInFlight_.load(), running);
        // Lowers the running count on every way out of predict(), including the exception further
        // down.
        struct Leave {
            std::atomic<int>& count;
            ~Leave() { --count; }
        } leave{inFlight_};
        // Sleeps without holding lock_, so the double itself does not line the calls up and
        // overlapping predictions remain visible.
        if (delay.count() > 0) std::this_thread::sleep_for(delay);

        Call call;
        for (const auto& input : inputs) {
            // The values are copied into the record, so a test can inspect them after the caller's
            // buffers are gone.
            call.values[input.name] = contiguousFloats(input.array);
            call.shapes[input.name] = input.array.shape;
        }
        int number = 0;
        {
            std::lock_guard guard(lock_);
            calls_.push_back(call);
            // Read under the same lock as the insertion, so concurrent calls get distinct numbers,
            // starting at 1.
            number = static_cast<int>(calls_.size());
        }
        // Thrown after recording: a failed call appears in calls() and uses up a number, so the
        // next call does not fail again.
        if (number == failOnCall) throw std::runtime_error("the prediction failed");

        const ModelPrediction base = inner_->predict(inputs);
        // The views built below point into these inner vectors. When the outer vector grows it
        // moves them, which keeps their buffers, so earlier views stay valid.
        auto storage = std::make_shared<std::vector<std::vector<float>>>();
        ModelPrediction prediction;
        for (const auto& output : base.outputs) {
            if (omitted.count(output.name)) continue;
            std::vector<float> values = contiguousFloats(output.array);
            std::vector<std::int64_t> shape = output.array.shape;
            const bool isMask = output.name == "mask";
            if (isMask || output.name == "coefs") {
                const std::size_t perFrame = isMask ? 32 : 960;
                if (frameScale) {
                    // Runs before the resize, while the values still have the model's own length.
                    // For the mask, index 3200 belongs to frame 3200 / 32 = 100.
                    for (std::size_t i = 0; i < values.size(); ++i)
                        values[i] *= frameScale(number, static_cast<int>(i / perFrame));
                }
                values.resize(isMask ? maskValues : coefficientValues, 0.0f);
                shape = {static_cast<std::int64_t>(values.size())};
            } else {
                // What remains is state. Adding 1 makes each pass through the model countable: a
                // state that starts at zero reads 2 after two successful calls.
                for (float& v : values) v += 1.0f;
            }
            storage->push_back(std::move(values));
            prediction.outputs.push_back(
                {output.name, StridedArrayView{storage->back().data(), shape,
                                               shape.size() == 1 ? std::vector<std::int64_t>{1} : output.array.strides,
                                               StridedArrayView::ElementType::float32}});
        }
        // Hands the buffers to the prediction, without which the views would dangle as soon as
        // this function returns.
        prediction.storage = std::move(storage);
        return prediction;
    }

    // Returns a copy made under the lock, so the result does not change while later predictions
    // are recorded. A test has to call it again to see those.
    std::vector<Call> calls() const {
        std::lock_guard guard(lock_);
        return calls_;
    }
    int maxInFlight() const { return maxInFlight_; }

private:
    std::unique_ptr<LoadedModel> inner_;
    mutable std::mutex lock_;
    mutable std::vector<Call> calls_;
    mutable std::atomic<int> inFlight_{0};
    mutable std::atomic<int> maxInFlight_{0};
};

// A network on a recording double, with the double still reachable.
struct RecordedNetwork {
    // Not owned: the network holds the double, so this pointer is good only while the network
    // lives.
    RecordingModel* model = nullptr;
    std::shared_ptr<DeepFilterNet> network;
};

inline RecordedNetwork recordedNetwork(float gain = 1.0f, float ownTap = 1.0f,
                                       const std::function<void(RecordingModel&)>& configure = {}) {
    auto model = std::make_unique<RecordingModel>(gain, ownTap);
    if (configure) configure(*model);
    // The raw pointer is taken before the unique_ptr is moved into the network, since model is
    // null afterwards.
    RecordedNetwork made{model.get(), nullptr};
    made.network = std::make_shared<DeepFilterNet>(std::move(model));
    return made;
}

// Reproducible noise in -amplitude ... amplitude.
inline std::vector<float> noise(std::size_t count, unsigned seed, float amplitude = 0.5f) {
    std::mt19937 random(seed);
    // The engine's numbers are fixed by the standard, but the distribution's are not. A seed
    // repeats within one standard library and may give other samples with another, so tests
    // compare with computed references.
    std::uniform_real_distribution<float> value(-amplitude, amplitude);
    std::vector<float> samples(count);
    for (float& s : samples) s = value(random);
    return samples;
}

}  // namespace velk::test
