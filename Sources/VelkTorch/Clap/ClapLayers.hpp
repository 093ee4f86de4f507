/*
 * Weights hands out named, shape-checked float tensors, and Linear, LayerNorm and Projection each
 * fill themselves from it in load() before operator() can run. On the way in, input() finds an
 * array by name and inputTensor() checks it and wraps it as a tensor without copying. On the way
 * out, answer() pairs a raw view of the embedding with the tensor that owns its memory. Bad inputs
 * end in fail(), which throws.
 */
#pragma once

// What the CLAP checkpoint's two encoders share: the weights read in place
// from model.safetensors (F32 in place; F16 and BF16 widened once, so every
// slot of a pool shares one set), config.json, the layers both are built of,
// and the way a model takes its inputs and answers its embedding.

#include <torch/torch.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "VelkCore/Features/Audio/ML/Runtime/ModelRuntime.hpp"
#include "VelkCheckpointFiles/Files/PackFileRead.hpp"
#include "VelkCheckpointFiles/Clap/ClapConfig.hpp"
#include "VelkCheckpointFiles/Safetensors/SafetensorsFile.hpp"

namespace velk::clap {

namespace fs = std::filesystem;
using torch::Tensor;
using Json = nlohmann::json;
using Shape = std::vector<std::int64_t>;

// Being noreturn lets input() end on this call without a return value.
[[noreturn]] inline void fail(const std::string& why) { throw std::runtime_error(why); }

inline Json readConfig(const fs::path& file) {
    return parseConfig(PackFileRead::read(file, PackFileRead::maxSettingsBytes));
}

class Weights {
public:
    explicit Weights(const fs::path& file) : file_(SafetensorsFile::open(file)), keep_(file_.keepAlive()) {}

    Tensor get(const std::string& name, const Shape& shape) const {
        const SafetensorsTensor& t = file_.floatTensor(name, shape);
        auto keep = keep_;
        // A float tensor needs an aligned address: with 4-byte floats, data at 0x1002 leaves
        // remainder 2 and takes the copying path even if it is F32.
        const bool aligned = reinterpret_cast<std::uintptr_t>(t.data) % alignof(float) == 0;
        void* data = const_cast<std::byte*>(t.data);  // inference never writes its weights
        if (t.type == SafetensorsType::f32 && aligned) {
            // The deleter frees nothing; its captured pointer gives the tensor a share in keep_,
            // so the tensor may outlive this Weights.
            return torch::from_blob(data, shape, [keep](void*) {}, torch::TensorOptions().dtype(torch::kFloat));
        }
        const auto type = t.type == SafetensorsType::f16    ? torch::kHalf
                          : t.type == SafetensorsType::bf16 ? torch::kBFloat16
                                                            : torch::kFloat;
        // Unaligned or narrow elements: one widened copy.
        std::vector<std::byte> copy(t.data, t.data + t.byteCount);
        // to() returns the same tensor when the type is already float, as for unaligned F32, and
        // that would still point into the local vector. clone() gives the result its own memory
        // before the vector is destroyed.
        return torch::from_blob(copy.data(), shape, torch::TensorOptions().dtype(type)).to(torch::kFloat).clone();
    }

private:
    // Must stay declared before keep_, which is initialised from it.
    SafetensorsFile file_;
    std::shared_ptr<const void> keep_;
};

struct Linear {
    Tensor weight, bias;
    // The weight is stored as {out, in}: in = 4, out = 2 asks for {2, 4}. Without a bias the
    // tensor stays undefined, which torch::linear takes as none.
    void load(const Weights& w, const std::string& name, std::int64_t in, std::int64_t out, bool withBias = true) {
        weight = w.get(name + ".weight", {out, in});
        if (withBias) bias = w.get(name + ".bias", {out});
    }
    Tensor operator()(const Tensor& x) const { return torch::linear(x, weight, bias); }
};

struct LayerNorm {
    Tensor weight, bias;
    std::int64_t size = 0;
    double eps = 1e-5;
    void load(const Weights& w, const std::string& name, std::int64_t n, double epsilon) {
        size = n;
        eps = epsilon;
        weight = w.get(name + ".weight", {n});
        bias = w.get(name + ".bias", {n});
    }
    Tensor operator()(const Tensor& x) const { return torch::layer_norm(x, {size}, weight, bias, eps); }
};

struct Projection {
    Linear first, second;
    bool gelu = false;
    void load(const Weights& w, const std::string& name, std::int64_t in, std::int64_t out, bool withGelu) {
        gelu = withGelu;
        first.load(w, name + ".linear1", in, out);
        second.load(w, name + ".linear2", out, out);
    }
    Tensor operator()(const Tensor& x) const {
        Tensor h = first(x);
        return second(gelu ? torch::gelu(h) : torch::relu(h));
    }
};

// Divides by the norm of the whole tensor, not row by row: (3, 4) has norm 5 and becomes (0.6,
// 0.8). A norm near zero returns x unchanged, avoiding division by zero.
inline Tensor normalised(const Tensor& x) {
    const float norm = x.pow(2).sum().sqrt().item<float>();
    return norm > 1e-12f ? x / norm : x;
}


// Borrows the tensor's memory and takes dimension 0 as the length, so it expects a contiguous,
// one-dimensional float32 tensor that outlives the view.
inline StridedArrayView embeddingView(const Tensor& embedding) {
    StridedArrayView view;
    view.elementType = StridedArrayView::ElementType::float32;
    view.data = embedding.data_ptr();
    view.shape = {embedding.size(0)};
    view.strides = {1};
    return view;
}

// The first match wins if a name occurs twice. The reference points into the caller's vector.
inline const NamedArray& input(const std::vector<NamedArray>& inputs, const std::string& name) {
    for (const auto& candidate : inputs) {
        if (candidate.name == name) return candidate;
    }
    fail("input \"" + name + "\" is missing");
}

inline Tensor inputTensor(const NamedArray& given, StridedArrayView::ElementType type, std::int64_t rank) {
    const auto& a = given.array;
    if (a.elementType != type) {
        fail("input \"" + given.name + "\" must be " + (type == StridedArrayView::ElementType::int32 ? "int32" : "float32"));
    }
    if (static_cast<std::int64_t>(a.shape.size()) != rank || !a.data) fail("input \"" + given.name + "\" has the wrong shape");
    for (auto size : a.shape) {
        if (size <= 0) fail("input \"" + given.name + "\" has the wrong shape");
    }
    const auto dtype = type == StridedArrayView::ElementType::int32 ? torch::kInt : torch::kFloat;
    void* data = const_cast<void*>(a.data);  // read only: copied or converted below
    const auto options = torch::TensorOptions().dtype(dtype);
    // Strides count elements, not bytes. Empty strides mean packed rows, so shape {2, 3} reads as
    // strides {3, 1}. The tensor borrows the caller's buffer, which must outlive it.
    return a.strides.empty() ? torch::from_blob(data, a.shape, options) : torch::from_blob(data, a.shape, a.strides, options);
}

inline ModelPrediction answer(Tensor embedding) {
    auto kept = std::make_shared<std::vector<Tensor>>();
    // Comes before the view is taken, since it may allocate a new tensor and the view's stride of
    // 1 needs packed elements.
    embedding = embedding.contiguous();
    kept->push_back(embedding);
    ModelPrediction prediction;
    prediction.outputs.push_back(NamedArray{"embedding", embeddingView(embedding)});
    // The output holds only a raw pointer; this shared storage keeps the embedding alive as long
    // as the prediction does.
    prediction.storage = std::move(kept);
    return prediction;
}

// The two encoders' models, each made in its own file.
std::unique_ptr<LoadedModel> makeTextModel(const fs::path& package, const ModelIO& io);
std::unique_ptr<LoadedModel> makeAudioModel(const fs::path& package, const ModelIO& io);

}  // namespace velk::clap
