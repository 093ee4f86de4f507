/*
 * Checks a proposed set or bank name against a device's layout and prints the verdict as JSON. The
 * arguments are gathered first, then the profile is loaded and turned into a layout, and the name
 * goes to the set check or the bank check, never both. Both checks share one report shape, to
 * which the bank branch adds what the module shows and the set branch adds the folder. Errors are
 * thrown inside the callback passed to single.
 */
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Command.hpp"
#include "DeviceProfileSource.hpp"
#include "VelkCore/Features/Devices/Profiles/DeviceLayout.hpp"

namespace {

// Empty parts are kept: "A,,B" gives three strings, "A," gives "A" and an empty one, and an empty
// text gives one empty string. Spaces around a comma stay in the part.
std::vector<std::string> commaSeparated(const std::string& text) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = text.find(',', start);
        // For the last part comma is npos, and npos minus start is still larger than what remains,
        // so substr stops at the end of the text.
        parts.push_back(text.substr(start, comma - start));
        if (comma == std::string::npos) return parts;
        start = comma + 1;
    }
}

velkdev::Json reportJson(const velk::DeviceNameReport& report) {
    return velkdev::Json{{"blockers", report.blockers},
                         {"warnings", report.warnings},
                         {"rule", report.rule},
                         {"message", report.message()}};
}

int runDeviceNames(const velkdev::Args& args) {
    return velkdev::single([&] {
        std::optional<velkdev::DeviceProfileSource> source;
        std::optional<std::string> set, bank, renaming;
        std::vector<std::string> existing;
        for (std::size_t i = 0; i < args.size(); ++i) {
            const std::string& arg = args[i];
            // An option in last place has no value, so it fails each test below and ends at the
            // unknown option error.
            const bool hasValue = i + 1 < args.size();
            if (arg == "--builtin" && hasValue) {
                source = velkdev::DeviceProfileSource{true, args[++i]};
            } else if (arg == "--set" && hasValue) {
                set = args[++i];
            } else if (arg == "--bank" && hasValue) {
                bank = args[++i];
            } else if (arg == "--existing" && hasValue) {
                existing = commaSeparated(args[++i]);
            } else if (arg == "--renaming" && hasValue) {
                renaming = args[++i];
            } else if (!arg.starts_with("--")) {
                // Both ways of naming a profile write the same variable, so the last one given
                // wins.
                source = velkdev::DeviceProfileSource{false, arg};
            } else {
                throw std::runtime_error("Unknown option " + arg + ".");
            }
        }
        // Comparing the two has_value() results rejects both names at once as well as neither,
        // which leaves exactly one of them set below.
        if (!source || set.has_value() == bank.has_value())
            throw std::runtime_error("Give one profile and either --set NAME or --bank NAME.");
        const velk::DeviceLayout layout = velkdev::loadDeviceProfile(*source).layout();
        if (bank) {
            velkdev::Json out = reportJson(layout.checkBankName(*bank));
            out["shows"] = layout.moduleShows(*bank);
            return out;
        }
        velkdev::Json out = reportJson(layout.checkSetName(*set, existing, renaming));
        // setFolder may give no folder for a name; the key is then null, not absent.
        const auto folder = layout.setFolder(*set);
        out["folder"] = folder ? velkdev::Json(*folder) : velkdev::Json(nullptr);
        return out;
    });
}

VELKDEV_COMMAND("device-names",
                "(--builtin ID | FILE.json) (--set NAME [--existing A,B] [--renaming NAME] | --bank NAME)",
                "what a device makes of a proposed set or bank name: blockers, warnings and its rule", runDeviceNames);

}  // namespace
