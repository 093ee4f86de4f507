// `velkdev drive-setup`: what setting a card up for a device would do, and
// with --run the set-up itself.

#include <filesystem>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

#include "Command.hpp"
#include "DeviceProfileSource.hpp"
#include "Options.hpp"
#include "VelkCore/Features/Devices/Cards/CardListing.hpp"
#include "VelkCore/Features/Devices/Setup/DriveInitializer.hpp"

namespace {

// Turns a VOLUME folder and one device profile into a plan of what set-up would create, and
// carries the set-up out only when --run is given. One initializer and one card lister serve both
// steps, and the plan becomes JSON through drivePlanJson, where an absent problem is written as
// null.
velkdev::Json drivePlanJson(const velk::DriveInitializer::Plan& plan) {
    return velkdev::Json{{"create", plan.create},
                         {"createFiles", plan.createFiles},
                         {"existing", plan.existing},
                         {"isAlreadySetUp", plan.isAlreadySetUp},
                         {"remembersOnly", plan.remembersOnly},
                         {"problem", plan.problem ? velkdev::Json(*plan.problem) : velkdev::Json(nullptr)},
                         {"canRun", plan.canRun()}};
}

int driveSetupRun(const velkdev::Args& args) {
    return velkdev::single([&] {
        // The folder must come before the options. Testing for an empty list first is what makes
        // args.front() here and args.begin() + 1 below valid.
        if (args.empty() || args.front().starts_with("--")) throw std::runtime_error("A VOLUME folder is required.");
        const std::filesystem::path volume = std::filesystem::absolute(args.front());
        const velkdev::Options options(velkdev::Args(args.begin() + 1, args.end()), {"--run"},
                                       {"--builtin", "--profile", "--file-system"});
        const auto builtIn = options.value("--builtin");
        const auto file = options.value("--profile");
        // Equal presence means both or neither was given. Past this line exactly one holds a
        // value, so the fallback to *file below never reads an empty optional.
        if (builtIn.has_value() == file.has_value()) throw std::runtime_error("Give one of --builtin and --profile.");
        const velk::DriveInitializer initializer(
            velkdev::loadDeviceProfile({builtIn.has_value(), builtIn ? *builtIn : *file}));
        const std::string fileSystem = options.value("--file-system").value_or("");
        velk::SystemCardLister lister;
        // Worked out before initialize is called, so with --run the output still shows the plan
        // for the card as it was found.
        velkdev::Json out{{"plan", drivePlanJson(initializer.plan(volume, fileSystem, lister))}};
        if (options.has("--run")) out["created"] = initializer.initialize(volume, fileSystem, lister);
        return out;
    });
}

VELKDEV_COMMAND("drive-setup", "VOLUME (--builtin ID | --profile FILE.json) [--file-system TEXT] [--run]",
                "what setting a card up for a device would make; --run makes it", driveSetupRun);

}  // namespace
