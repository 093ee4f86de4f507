#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "VelkCore/Features/Audio/ML/Runtime/Embedding.hpp"

namespace velk {

// Which processors a model may run on, as callers request them.
enum class MLComputeUnits { cpuOnly, cpuAndGPU, all, cpuAndNeuralEngine };

std::string_view toString(MLComputeUnits units);
std::optional<MLComputeUnits> computeUnitsFrom(std::string_view text);

// A model's named inputs and outputs, as its "io.json" declares them:
// {"inputs": [{"name": "mel", "type": "float32", "shape": [1, 1, 1001, 64]}],
//  "outputs": [{"name": "embedding"}]}. Inputs are passed to the model's
// forward in this order; a shape entry of -1 takes any length.
// io.json's "format" of a package that holds a published checkpoint.
inline constexpr std::string_view hubCheckpointFormat = "hub-checkpoint";

struct ModelIO {
    struct Input {
        std::string name;
        StridedArrayView::ElementType type = StridedArrayView::ElementType::float32;
        std::vector<std::int64_t> shape;

        bool operator==(const Input&) const = default;
    };
    struct Output {
        std::string name;

        bool operator==(const Output&) const = default;
    };

    std::vector<Input> inputs;
    std::vector<Output> outputs;

    bool operator==(const ModelIO&) const = default;

    // Throws ModelLoadError::failed naming what is wrong.
    static ModelIO parse(std::string_view json);
    static ModelIO read(const std::filesystem::path& file);
};

// The architecture an io.json of the "hub-checkpoint" format names (our own
// modules build it from the package's weights); nothing for a TorchScript
// package. Throws ModelLoadError::failed for an unknown format.
std::optional<std::string> checkpointArchitecture(const std::filesystem::path& ioJson);

std::string_view toString(StridedArrayView::ElementType type);
std::optional<StridedArrayView::ElementType> elementTypeFrom(std::string_view text);

// One named array handed to a model; the elements stay the caller's.
struct NamedArray {
    std::string name;
    StridedArrayView array;
};

// What a model answered: its named outputs, viewing storage that `storage`
// keeps alive.
struct ModelPrediction {
    std::shared_ptr<const void> storage;
    std::vector<NamedArray> outputs;

    // The output of that name, or nothing.
    const StridedArrayView* find(std::string_view name) const;
};

// A model ready to answer. predict may be called from several threads at once.
class LoadedModel {
public:
    virtual ~LoadedModel() = default;
    virtual const ModelIO& io() const = 0;
    // The units the model really runs on.
    virtual MLComputeUnits computeUnits() const = 0;
    // Every declared input by name; every declared output comes back. Throws
    // an exception whose what() is the framework's plain message (callers
    // turn it into ModelPredictionError with their model's display name).
    virtual ModelPrediction predict(const std::vector<NamedArray>& inputs) const = 0;
    // As predict, asking `stop` between its steps where it has any: nothing
    // once it says so. A model of one step answers whole.
    virtual std::optional<ModelPrediction> predictUnless(const std::vector<NamedArray>& inputs,
                                                         const std::function<bool()>& stop) const {
        (void)stop;
        return predict(inputs);
    }
};

// Compiles and loads models. A package is a folder "<name>.ptpackage" with
// "model.pt" (TorchScript) and "io.json"; a compiled model is a folder
// "<name>.ptc" with the frozen "model.pt" and a copy of "io.json".
class ModelRuntime {
public:
    virtual ~ModelRuntime() = default;
    // Checks the package's model against its io.json and writes the compiled
    // model as a new folder at `destination`. Throws (ModelLoadError::failed
    // for the model's own faults).
    virtual void compile(const std::filesystem::path& package, const std::filesystem::path& destination) = 0;
    // Loads a compiled model. Throws as compile does.
    virtual std::unique_ptr<LoadedModel> load(const std::filesystem::path& compiled, MLComputeUnits units) = 0;

    // The libtorch runtime, whose module is opened at its first compile or
    // load; a module that cannot be opened gives ModelLoadError::failed.
    static ModelRuntime& torch();
};

// The libtorch runtime on the module at `modulePath`.
std::unique_ptr<ModelRuntime> makeTorchRuntime(std::filesystem::path modulePath);

// Opens the libtorch module at `path` for good, as every road to it does:
// RTLD_LAZY | RTLD_LOCAL, its handle never closed (loaded models and their
// outputs run its code). Throws ModelLoadError::failed with dlerror's words.
void* openModelModule(const std::filesystem::path& path);

// Where torch() finds its module: "VelkTorch.so" beside the program, else
// the one in the build tree.
std::filesystem::path torchModulePath();

}  // namespace velk
