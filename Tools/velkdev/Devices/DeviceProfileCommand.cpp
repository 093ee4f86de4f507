/*
 * Prints each requested device profile as JSON: the profile itself, the problems it reports and
 * the values derived from it. The arguments first become a list of sources, each marked as a
 * built-in id or a file, and forEachInput then walks that list by position while the callback
 * loads and describes one source at a time. The problems are part of the output and do not stop
 * it.
 */
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Command.hpp"
#include "DeviceProfileSource.hpp"
#include "VelkCore/Features/Devices/Profiles/DeviceProfile.hpp"
#include "VelkCore/Features/Library/Export/ExportFormat.hpp"
#include "VelkCore/Features/Music/Join/JoinPlanner.hpp"

namespace {

// The enum values are written by name, and a format without a fixed sample rate gives null.
velkdev::Json exportFormatJson(const velk::ExportFormat& format) {
    return velkdev::Json{{"bitDepth", std::string(velk::toString(format.bitDepth))},
                         {"mono", format.mono},
                         {"stereo", format.stereo},
                         {"sampleRate", format.sampleRate ? velkdev::Json(*format.sampleRate) : velkdev::Json(nullptr)},
                         {"container", std::string(velk::toString(format.container))}};
}

velkdev::Json describe(const velk::DeviceProfile& profile) {
    const auto join = profile.joinSettings();
    const auto card = profile.cardNote();
    // toJson() returns text, so it is parsed again to nest as an object; put in directly it would
    // appear as one escaped string. The join settings are treated the same way, and they and the
    // card note are null when the profile has none.
    return velkdev::Json{
        {"id", profile.id},
        {"problems", profile.problems()},
        {"profile", velkdev::Json::parse(profile.toJson())},
        {"derived",
         {{"supportsSets", profile.supportsSets()},
          {"supportsPool", profile.supportsPool()},
          {"supportsBankNames", profile.supportsBankNames()},
          {"supportsCollectionSend", profile.supportsCollectionSend()},
          {"joinSettings", join ? velkdev::Json::parse(join->toJson()) : velkdev::Json(nullptr)},
          {"exportFormat", exportFormatJson(profile.exportFormat())},
          {"fileSystemsPhrase", profile.fileSystemsPhrase()},
          {"formatSummary", profile.formatSummary()},
          {"conversionNote", profile.conversionNote(false, false)},
          {"cardNote", card ? velkdev::Json(*card) : velkdev::Json(nullptr)}}}};
}

int run(const velkdev::Args& args) {
    std::vector<velkdev::DeviceProfileSource> sources;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--builtin" && i + 1 < args.size()) {
            sources.push_back({true, args[++i]});
        } else {
            sources.push_back({false, args[i]});
        }
    }
    // forEachInput keeps the one error convention; each input is its position.
    velkdev::Args positions;
    // The position stands for the source because a plain string cannot carry the built-in flag.
    // `--builtin ID my.json` gives two sources and the positions "0" and "1".
    for (std::size_t i = 0; i < sources.size(); ++i) positions.push_back(std::to_string(i));
    return velkdev::forEachInput(positions, [&](const std::string& position) {
        // stoul cannot fail here, as the strings were made from valid indexes above. Loading
        // inside the callback means that a bad profile throws while its own input is being
        // handled.
        return describe(velkdev::loadDeviceProfile(sources[std::stoul(position)]));
    });
}

VELKDEV_COMMAND("device-profile", "(--builtin ID | FILE.json)...",
                "a device profile as written, with its derived values and the notes shown before a send", run);

}  // namespace
