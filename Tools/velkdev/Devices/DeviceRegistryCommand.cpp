// `velkdev device-registry`: the profiles known from a profile folder, the
// files it refused and why; optionally writes the example file first.

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "Command.hpp"
#include "VelkCore/Features/Devices/Drives/DeviceRegistry.hpp"

namespace {

constexpr const char* deviceRegistryUsage = "[--folder DIR] [--write-example DIR]";

// Refused files are returned as data beside the profiles that did load, so one bad file in the
// folder does not hide the others. Only wrong arguments lead to the usage error here.
velkdev::Json deviceRegistryReport(const velkdev::Args& args) {
    std::optional<std::filesystem::path> folder;
    std::optional<std::filesystem::path> exampleFolder;
    for (std::size_t i = 0; i < args.size(); ++i) {
        // An option in last place has no value and therefore ends in the usage error, as an
        // unknown word does. A repeated option keeps its last value.
        const bool hasValue = i + 1 < args.size();
        if (args[i] == "--folder" && hasValue) folder = args[++i];
        else if (args[i] == "--write-example" && hasValue) exampleFolder = args[++i];
        else throw std::runtime_error(std::string("Usage: velkdev device-registry ") + deviceRegistryUsage);
    }
    std::optional<std::filesystem::path> example;
    // Writing comes before loading so that the same directory given to both options already holds
    // the example when the registry reads it.
    if (exampleFolder) example = velk::DeviceProfileFolder::writeExample(*exampleFolder);
    // Without --folder the standard profile folder is read, so the result then depends on the
    // user's own files.
    const velk::DeviceRegistry registry =
        velk::DeviceRegistry::load(folder ? *folder : velk::DeviceProfileFolder::standard());

    velkdev::Json profiles = velkdev::Json::array();
    for (const velk::DeviceProfile& profile : registry.profiles) profiles.push_back(profile.id);
    velkdev::Json problems = velkdev::Json::array();
    for (const velk::DeviceRegistry::Problem& problem : registry.problems)
        problems.push_back({{"file", problem.file}, {"message", problem.message}});
    // "example" is the path that was written, or null when no example was asked for.
    return velkdev::Json{{"profiles", profiles},
                         {"customIDs", registry.customIDs},
                         {"problems", problems},
                         {"example", example ? velkdev::Json(example->string()) : velkdev::Json(nullptr)}};
}

int deviceRegistryRun(const velkdev::Args& args) {
    return velkdev::single([&] { return deviceRegistryReport(args); });
}

VELKDEV_COMMAND("device-registry", deviceRegistryUsage,
                "the profiles of a profile folder, the files it refused and why; can write the example file",
                deviceRegistryRun);

}  // namespace
