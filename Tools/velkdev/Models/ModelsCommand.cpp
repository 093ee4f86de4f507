/*
 * Reports on models by name, without loading one itself. The command takes the names from its
 * arguments, or falls back on a built-in list, and hands them with describe to forEachInput. For a
 * name, describe joins what the locator, the fingerprint and the launch guard say into one JSON
 * object, with null where there is no answer.
 */
#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>
#include <system_error>

#include "Command.hpp"
#include "VelkCore/Features/Audio/ML/Runtime/Embedding.hpp"
#include "VelkCore/Features/Audio/ML/Packs/ModelFingerprint.hpp"
#include "VelkCore/Features/Audio/ML/Runtime/ModelLaunchGuard.hpp"
#include "VelkCore/Features/Audio/ML/Runtime/ModelLocator.hpp"
#include "VelkCore/Support/Logging/Log.hpp"

namespace {

velkdev::Json describe(const std::string& name) {
    namespace fs = std::filesystem;
    using velkdev::Json;
    Json locations = Json::array();
    Json found = nullptr;
    // All locations are listed, but found keeps the first that exists: if the second and third of
    // three exist, found is the second.
    for (const auto& location : velk::ModelLocator::searchLocations(name)) {
        locations.push_back(location.string());
        // With an error code, a location that cannot be examined counts as absent instead of
        // throwing and losing the whole report.
        std::error_code ec;
        if (found.is_null() && fs::exists(location, ec)) found = location.string();
    }
    auto fingerprint = velk::ModelFingerprint::installed(name);
    bool skipped = false;
    try {
        skipped = velk::ModelLaunchGuard::standard().isSkipped(name);
    } catch (const std::exception& error) {
        // No guard folder: nothing is skipped.
        velk::Log::goingPast(velk::Log::models(), "No launch guard folder", error);
    }
    return Json{{"name", name},
                {"locations", locations},
                {"found", found},
                {"fingerprint", fingerprint ? Json(*fingerprint) : Json(nullptr)},
                {"willCompile", velk::ModelLocator::willCompile(name)},
                {"skipped", skipped}};
}

VELKDEV_COMMAND("models", "[NAME...]",
                "where each model is looked for and found, its fingerprint, and whether it will compile or is skipped",
                [](const velkdev::Args& args) {
                    // A copy, because args is const and the default names may have to be added.
                    velkdev::Args names = args;
                    if (names.empty()) {
                        namespace files = velk::ModelFiles;
                        for (auto name : {files::clapAudio, files::clapText, files::deepFilterNet3, files::birdNET,
                                          files::birdNETGeo}) {
                            names.emplace_back(name);
                        }
                    }
                    return velkdev::forEachInput(names, describe);
                });

}  // namespace
