// `velkdev drives`: the mounted drives as the application lists them, and the
// sampler profiles they pair with.

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Command.hpp"
#include "VelkCore/Features/Devices/Cards/CardListing.hpp"
#include "VelkCore/Features/Devices/Drives/DeviceRegistry.hpp"
#include "VelkCore/Features/Devices/Volumes/FolderVolumeSource.hpp"
#include "VelkCore/Features/Devices/Volumes/LinuxVolumeSource.hpp"
#include "VelkCore/Features/Devices/Volumes/UsbDrive.hpp"

namespace {

// Reads volumes either live or from a facts file, turns them into drives, pairs those with sampler
// profiles and reports both lists as JSON. drivesReport works in that order: the options choose a
// volume source and a device registry, the drives come from the source, and the registry then
// matches that same list. The usage text here serves both the command's registration and the error
// for bad arguments.
constexpr const char* drivesUsage = "[--media-root DIR]... [--fake FACTS.json] [--devices FOLDER]";

// Tests for presence, not value, so a known 0 stays 0 and only a missing value becomes null. Both
// arms are built as Json because the conditional needs one type.
template <class T>
velkdev::Json drivesOptional(const std::optional<T>& value) {
    return value ? velkdev::Json(*value) : velkdev::Json(nullptr);
}

std::string drivesFileText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("The file " + file.string() + " could not be read.");
    std::ostringstream text;
    // An empty file gives an empty string: streaming an empty buffer sets the fail bit on text,
    // but str() still returns what was gathered.
    text << in.rdbuf();
    return text.str();
}

velkdev::Json drivesReport(const velkdev::Args& args) {
    std::vector<std::filesystem::path> roots;
    std::optional<std::filesystem::path> fake;
    std::optional<std::filesystem::path> devices;
    for (std::size_t i = 0; i < args.size(); ++i) {
        // An option in last place has no value, so it matches no branch and ends in the usage
        // error. The ++i in a branch steps over the value taken. Repeated --media-root options add
        // up, while a repeated --fake or --devices keeps the last one.
        const bool hasValue = i + 1 < args.size();
        if (args[i] == "--media-root" && hasValue) roots.emplace_back(args[++i]);
        else if (args[i] == "--fake" && hasValue) fake = args[++i];
        else if (args[i] == "--devices" && hasValue) devices = args[++i];
        else throw std::runtime_error(std::string("Usage: velkdev drives ") + drivesUsage);
    }
    std::unique_ptr<velk::VolumeSource> source;
    if (fake) {
        velk::FolderVolumeSource given = velk::FolderVolumeSource::fromJson(drivesFileText(*fake));
        // Roots named on the command line replace those of the facts file instead of adding to
        // them.
        source = std::make_unique<velk::FolderVolumeSource>(roots.empty() ? given.mediaRoots() : roots,
                                                            given.givenVolumes());
    } else {
        source = std::make_unique<velk::LinuxVolumeSource>(roots);
    }
    const std::vector<velk::UsbDrive> drives = velk::UsbDrive::current(*source);
    const velk::DeviceRegistry registry =
        devices ? velk::DeviceRegistry::load(*devices) : velk::DeviceRegistry::builtInOnly();
    velk::SystemCardLister lister;
    const std::vector<velk::DeviceDrive> paired = registry.deviceDrives(drives, velk::MarkedDrives(), lister);

    velkdev::Json listed = velkdev::Json::array();
    for (const velk::UsbDrive& drive : drives) {
        listed.push_back({{"id", drive.id()},
                          {"url", drive.url.string()},
                          {"name", drive.name},
                          {"formatDescription", drive.formatDescription},
                          {"capacity", drivesOptional(drive.capacity)},
                          {"available", drivesOptional(drive.available)},
                          {"isSDCard", drive.isSDCard},
                          {"volumeID", drivesOptional(drive.volumeID)},
                          {"isFAT32", drive.isFAT32()}});
    }
    velkdev::Json matched = velkdev::Json::array();
    for (const velk::DeviceDrive& drive : paired) {
        matched.push_back({{"id", drive.id()},
                           {"device", drive.device.id},
                           {"isReadable", drive.isReadable()},
                           {"rootURL", drive.rootURL().string()}});
    }
    return velkdev::Json{{"drives", listed}, {"matched", matched}};
}

int drivesRun(const velkdev::Args& args) {
    return velkdev::single([&] { return drivesReport(args); });
}

VELKDEV_COMMAND("drives", drivesUsage,
                "the mounted drives (live, or folders standing for them) and the profiles they pair with", drivesRun);

}  // namespace
