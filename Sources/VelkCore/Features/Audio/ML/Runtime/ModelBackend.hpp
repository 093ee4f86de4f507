#pragma once

// The interface between the core and the libtorch module, which the core
// opens with dlopen so that programs that never run a model never load
// libtorch. Both sides are built by the same compiler with the same standard
// library; only std::exception subclasses cross it.

#include <filesystem>
#include <memory>
#include <string>

#include "VelkCore/Features/Audio/ML/Runtime/ModelRuntime.hpp"

namespace velk {

class ModelBackend {
public:
    virtual ~ModelBackend() = default;
    // Checks that `model`'s forward takes the inputs of `io` by name and in
    // order and returns a dictionary of tensors, freezes it and saves it at
    // `destination`.
    virtual void freeze(const std::filesystem::path& model, const ModelIO& io,
                        const std::filesystem::path& destination) = 0;
    virtual std::unique_ptr<LoadedModel> load(const std::filesystem::path& model, const ModelIO& io) = 0;
    // Builds `architecture` from the checkpoint files in `package`
    // (config.json, model.safetensors).
    virtual std::unique_ptr<LoadedModel> loadCheckpoint(const std::filesystem::path& package,
                                                        const std::string& architecture, const ModelIO& io) = 0;
};

}  // namespace velk

// The module's one exported function; the backend lives as long as the process.
#define VELK_MODEL_BACKEND_SYMBOL "velk_model_backend"
extern "C" velk::ModelBackend* velk_model_backend();
