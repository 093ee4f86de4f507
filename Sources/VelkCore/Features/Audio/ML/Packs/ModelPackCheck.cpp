/*
 * Tests an installed model's files in the order a load would meet them, and throws a
 * ModelLoadError when none of its locations will do. check collects the locations that exist, asks
 * the launch guard, then hands each location to checkLocation until one passes. checkLocation
 * reads io.json and takes one of two ways: a checkpoint goes to checkCheckpoint, any other model
 * must have its model.pt.
 */
#include "VelkCore/Features/Audio/ML/Packs/ModelPackCheck.hpp"

#include <array>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "VelkCore/Features/Audio/ML/Packs/ClapCheckpointPackage.hpp"
#include "VelkCore/Features/Audio/ML/Runtime/ModelErrors.hpp"
#include "VelkCore/Features/Audio/ML/Runtime/ModelLaunchGuard.hpp"
#include "VelkCore/Features/Audio/ML/Runtime/ModelLocator.hpp"
#include "VelkCore/Features/Audio/ML/Runtime/ModelRuntime.hpp"
#include "VelkCheckpointFiles/Files/PackFileRead.hpp"
#include "VelkCore/Support/Logging/Log.hpp"
#include "VelkCheckpointFiles/Clap/ClapConfig.hpp"
#include "VelkCheckpointFiles/Safetensors/SafetensorsFile.hpp"

namespace velk::ModelPackCheck {

namespace fs = std::filesystem;

namespace {

// The groups of tensors each encoder reads its layers from; a checkpoint of
// the other encoder alone, or of another model, lacks one of them.
std::array<std::string_view, 2> tensorGroups(std::string_view architecture) {
    // The final dot keeps the match to whole names: "audio_model.x" belongs to the group,
    // "audio_model_x" does not. Anything but the audio architecture gets the text groups, so
    // callers rule out unknown ones first.
    if (architecture == ClapCheckpointPackage::audioArchitecture) return {"audio_model.", "audio_projection."};
    return {"text_model.", "text_projection."};
}

void checkCheckpoint(const fs::path& folder, const std::string& architecture) {
    const bool audio = architecture == ClapCheckpointPackage::audioArchitecture;
    // Refused before config.json or the weights are opened.
    if (!audio && architecture != ClapCheckpointPackage::textArchitecture) {
        throw ModelLoadError::failed("io.json names the architecture \"" + architecture +
                                     "\", which this version cannot run");
    }
    const nlohmann::json config =
            clap::parseConfig(PackFileRead::read(folder / "config.json", PackFileRead::maxSettingsBytes));
    if (audio) {
        // The settings read are not kept; the call is made for the error it throws on a bad field.
        clap::readAudioConfig(config);
    } else {
        clap::readTextConfig(config);
    }
    const SafetensorsFile weights = SafetensorsFile::open(folder / "model.safetensors");
    for (std::string_view group : tensorGroups(architecture)) {
        bool found = false;
        // One tensor with the prefix is enough for a group; both groups must be found.
        for (const SafetensorsTensor& tensor : weights.tensors()) found = found || tensor.name.starts_with(group);
        if (!found) {
            // Drops the dot, so the message says "audio_model" and not "audio_model.".
            throw ModelLoadError::failed(weights.displayName() + " has no tensor of \"" +
                                         std::string(group.substr(0, group.size() - 1)) + "\"");
        }
    }
}

void checkLocation(const fs::path& location) {
    try {
        // Called only for its throw on a bad io.json.
        ModelIO::read(location / "io.json");
        if (const auto architecture = checkpointArchitecture(location / "io.json")) {
            checkCheckpoint(location, *architecture);
            // Leaves before the model.pt test, as a checkpoint keeps its weights in
            // model.safetensors.
            return;
        }
        std::error_code ec;
        // symlink_status does not follow links, so a symbolic link named model.pt counts as
        // missing, as does a status that cannot be read.
        if (!fs::is_regular_file(fs::symlink_status(location / "model.pt", ec)))
            throw ModelLoadError::failed("model.pt of " + location.filename().string() + " is missing");
    } catch (const ModelLoadError&) {
        // Passed on unchanged, so the handler below does not wrap it as a plain failure.
        throw;
    } catch (const std::exception& error) {
        // The pack readers' own errors (PackFileError, SafetensorsError, a
        // config.json field) are sentences naming the file.
        throw ModelLoadError::failed(error.what());
    }
}

}  // namespace

void check(const std::string& name) {
    std::vector<fs::path> candidates;
    for (const auto& location : ModelLocator::searchLocations(name)) {
        std::error_code ec;
        if (fs::exists(location, ec)) candidates.push_back(location);
    }
    // Decided before the guard is asked: a model that is not there is reported as notFound even if
    // it was skipped earlier.
    if (candidates.empty()) throw ModelLoadError::notFound(name);
    try {
        if (ModelLaunchGuard::standard().isSkipped(name)) throw ModelLoadError::skippedAfterCrash(name);
    } catch (const ModelLoadError&) {
        // The skip thrown just above must reach the caller; only trouble with the guard itself is
        // logged and passed over.
        throw;
    } catch (const std::exception& error) {
        Log::goingPast(Log::models(), "No launch guard folder; the model is checked unguarded", error);
    }
    // As the load goes: the first location that passes is the one it will use.
    std::optional<ModelLoadError> lastError;
    for (const auto& candidate : candidates) {
        try {
            checkLocation(candidate);
            return;
        } catch (const ModelLoadError& error) {
            // Each failure replaces the one before, so with two bad locations the second one's
            // error is thrown.
            lastError = error;
        }
    }
    Log::models().error(name + " failed its check");
    // Set by now: there was at least one candidate, and each one either returned or left its error
    // here.
    throw *lastError;
}

}  // namespace velk::ModelPackCheck
