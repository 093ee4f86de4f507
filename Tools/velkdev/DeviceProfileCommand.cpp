/*
 * Loads device profiles from two kinds of source and prints each with the values its methods
 * derive from it. The arguments are first sorted into a list of sources, and only then is each
 * source loaded and described in its own forEachInput call. Since that helper hands on plain
 * strings, the callback gets a position in the list and looks the source up again.
 */
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Command.hpp"
#include "VelkCore/Features/Devices/Profiles/DeviceProfile.hpp"
#include "VelkCore/Features/Library/Export/ExportFormat.hpp"
#include "VelkCore/Features/Music/Join/JoinPlanner.hpp"
#include "VelkCore/Support/Files/FileBytes.hpp"

namespace {

// One input: a built-in profile by id, or a custom profile file.
struct ProfileSource {
    // Decides how name is read: as a profile id when true, as a file path when false. run fills
    // both members by position, so their order matters.
    bool builtIn = false;
    std::string name;
};

// Ids must match exactly, and the profile is returned by value. Both kinds of source end in a
// thrown error that names what was asked for.
velk::DeviceProfile loadProfile(const ProfileSource& source) {
    if (source.builtIn) {
        for (const velk::DeviceProfile& profile : velk::DeviceProfile::builtIn())
            if (profile.id == source.name) return profile;
        throw std::runtime_error("No built-in device profile has the id " + source.name + ".");
    }
    const auto text = velk::FileBytes::read(source.name);
    if (!text) throw std::runtime_error("The file " + source.name + " could not be read.");
    return velk::DeviceProfile::fromJson(*text);
}

// An unset sample rate is written as null, so the key is there for every profile.
velkdev::Json exportFormatJson(const velk::ExportFormat& format) {
    return velkdev::Json{{"bitDepth", std::string(velk::toString(format.bitDepth))},
                         {"mono", format.mono},
                         {"stereo", format.stereo},
                         {"sampleRate", format.sampleRate ? velkdev::Json(*format.sampleRate) : velkdev::Json(nullptr)},
                         {"container", std::string(velk::toString(format.container))}};
}

// toJson gives text, for the profile as for its join settings; parsing it again nests it as
// objects instead of one quoted string. Join settings and card note are optional and become null
// when the profile has none.
velkdev::Json describe(const velk::DeviceProfile& profile) {
    const auto join = profile.joinSettings();
    const auto card = profile.cardNote();
    return velkdev::Json{
        {"id", profile.id},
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
    std::vector<ProfileSource> sources;
    for (std::size_t i = 0; i < args.size(); ++i) {
        // The id is consumed together with its flag: "--builtin a b.json" gives {true, "a"} and
        // {false, "b.json"}. The flag counts for one id only, so it is repeated for each built-in
        // profile.
        if (args[i] == "--builtin" && i + 1 < args.size()) {
            sources.push_back({true, args[++i]});
        } else {
            sources.push_back({false, args[i]});
        }
    }
    // forEachInput keeps the one error convention; each input is its position.
    velkdev::Args positions;
    // Three sources give "0", "1" and "2". The callback's stoul only ever sees these strings, so
    // it cannot fail or point past the list.
    for (std::size_t i = 0; i < sources.size(); ++i) positions.push_back(std::to_string(i));
    return velkdev::forEachInput(positions, [&](const std::string& position) {
        return describe(loadProfile(sources[std::stoul(position)]));
    });
}

VELKDEV_COMMAND("device-profile", "(--builtin ID | FILE.json)...",
                "a device profile as written, with its derived values and the notes shown before a send", run);

}  // namespace
