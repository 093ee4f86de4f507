#include <nlohmann/json.hpp>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "Command.hpp"
#include "VelkCore/Features/Audio/ML/Packs/ClapCheckpointPackage.hpp"
#include "VelkCore/Features/Audio/ML/Runtime/ModelLocator.hpp"

namespace {

// Lays the "clap" pack out in the models folder from a downloaded checkpoint
// folder, as the in-app download does once its files are fetched.
int runClapInstall(const velkdev::Args& args) {
    if (args.size() != 1) throw std::invalid_argument("give one checkpoint folder");
    return velkdev::forEachInput(args, [](const std::string& folder) {
        const std::filesystem::path models = velk::ModelLocator::modelsDirectory();
        velk::ClapCheckpointPackage::install(folder, models);
        return velkdev::Json{{"checkpoint", folder},
                             {"repository", std::string(velk::ClapCheckpointPackage::repository)},
                             {"revision", std::string(velk::ClapCheckpointPackage::revision)},
                             {"models", models.string()}};
    });
}

VELKDEV_COMMAND("clap-install", "CHECKPOINT_DIR",
                "lay the CLAP pack out in the models folder from a checkpoint folder of the pinned revision",
                runClapInstall);

}  // namespace
