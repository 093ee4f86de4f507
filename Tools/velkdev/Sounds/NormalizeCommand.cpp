// `velkdev normalize`: matches the levels of every 16-bit WAV below a folder
// in place, as "Normalize All Samples" does on a drive.

#include <filesystem>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

#include "Command.hpp"
#include "VelkCore/Features/Devices/Drives/DeviceNormalizer.hpp"

namespace {

int normalizeRun(const velkdev::Args& args) {
    return velkdev::single([&] {
        if (args.size() != 1) throw std::runtime_error("Usage: velkdev normalize ROOT");
        velkdev::Json progress = velkdev::Json::array();
        const velk::DeviceNormalizeReport report = velk::DeviceNormalizer::normalizeAll(
            args.front(), [&](std::int64_t done, std::int64_t total) { progress.push_back({done, total}); });
        return velkdev::Json{{"adjusted", report.adjusted},
                             {"alreadyMatched", report.alreadyMatched},
                             {"skipped", report.skipped},
                             {"failed", report.failed},
                             {"progress", progress}};
    });
}

VELKDEV_COMMAND("normalize", "ROOT", "matches the levels of every 16-bit WAV below ROOT in place, with a report",
                normalizeRun);

}  // namespace
