/*
 * Loads each named model through ModelLocator and prints where it was found, whether it was
 * compiled and what its inputs and outputs are. The name alone decides which compute units are
 * requested.
 */
#include <nlohmann/json.hpp>

#include <string>

#include "Command.hpp"
#include "ModelsFolderReady.hpp"
#include "VelkCore/Features/Audio/ML/Runtime/ModelLocator.hpp"

namespace {

// The units each model's own caller asks for.
velk::MLComputeUnits requestedUnits(const std::string& name) {
    using velk::MLComputeUnits;
    // Names are compared whole, so "BirdNET3Geo" isn't caught here and gets cpuOnly from the next
    // line. A name in neither line gets all.
    if (name == "CLAPAudio" || name == "BirdNET3") return MLComputeUnits::cpuAndGPU;
    if (name == "DeepFilterNet3" || name == "BirdNET3Geo") return MLComputeUnits::cpuOnly;
    return MLComputeUnits::all;
}

velkdev::Json load(const std::string& name) {
    velkdev::finishInterruptedModelInstall();
    using velkdev::Json;
    velk::ModelLoadOutcome outcome;
    // The call fills outcome through the pointer while returning the model. The units printed
    // below come from the loaded model, not from the request.
    auto model = velk::ModelLocator::load(name, requestedUnits(name), {}, velk::ModelRuntime::torch(), &outcome);
    Json inputs = Json::array();
    for (const auto& input : model->io().inputs) {
        inputs.push_back(Json{{"name", input.name}, {"type", velk::toString(input.type)}, {"shape", input.shape}});
    }
    Json outputs = Json::array();
    for (const auto& output : model->io().outputs) outputs.push_back(Json{{"name", output.name}});
    return Json{{"name", name},
                {"location", outcome.location.string()},
                {"compiled", outcome.compiled},
                {"computeUnits", velk::toString(model->computeUnits())},
                {"inputs", inputs},
                {"outputs", outputs}};
}

VELKDEV_COMMAND("model-load", "NAME...",
                "load each model as its caller would (compiling a package once) and print its inputs and outputs",
                [](const velkdev::Args& args) { return velkdev::forEachInput(args, load); });

}  // namespace
