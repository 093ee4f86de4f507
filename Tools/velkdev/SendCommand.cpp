// `velkdev send`: the bank writers on a card folder. `place` puts files on
// the bank channels given; `add` fills the free channels of an existing
// bank. Each prints what went where and the send's notes.

#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "Command.hpp"
#include "DeviceProfileSource.hpp"
#include "Options.hpp"
#include "VelkCore/Features/Devices/Sending/DeviceExporter.hpp"
#include "VelkCore/Features/Devices/Sending/DeviceSource.hpp"
#include "VelkCore/Features/Devices/Sending/LiveCardFileManager.hpp"

namespace {

namespace fs = std::filesystem;

// Options that stand alone; sendArguments must not take the word after one of them as its value.
const std::set<std::string> sendFlags{"--overwrite", "--keep-audio", "--match-level"};
// Options that take the next word as their value. An option missing from this set would leave its
// value among the files.
const std::set<std::string> sendValues{"--profile", "--volume", "--set", "--bank-name", "--bank"};

// The named options apart from the files.
struct SendArguments {
    velkdev::Options options;
    std::vector<std::string> inputs;
};

SendArguments sendArguments(const velkdev::Args& args) {
    velkdev::Args named;
    std::vector<std::string> inputs;
    for (std::size_t i = 0; i < args.size(); ++i) {
        // A value option at the very end has no word after it; it falls to the next branch and
        // reaches Options alone.
        if (sendValues.contains(args[i]) && i + 1 < args.size()) {
            named.push_back(args[i]);
            // Takes the value along and steps over it, so it is not read again as a file or an
            // option.
            named.push_back(args[++i]);
        } else if (sendFlags.contains(args[i]) || args[i].starts_with("--")) {
            named.push_back(args[i]);
        } else {
            // Words starting with "--" never get here, so an unknown option goes to Options and is
            // not treated as a file.
            inputs.push_back(args[i]);
        }
    }
    return {velkdev::Options(named, sendFlags, sendValues), std::move(inputs)};
}

velk::DeviceExporter sendExporter(const velkdev::Options& options, std::shared_ptr<velk::DeviceExportNotes> notes) {
    const std::string profile = options.required("--profile");
    // A --profile that names an existing file is loaded as a custom one. A file in the working
    // folder therefore wins over a profile id of the same name.
    const bool custom = fs::is_regular_file(profile);
    return velk::DeviceExporter(velkdev::loadDeviceProfile({!custom, profile}).layout(), std::move(notes));
}

velk::DeviceSource sendSource(const std::string& file, const velkdev::Options& options) {
    velk::DeviceSource source;
    source.file = fs::absolute(file);
    // Only the last extension is removed: "kick.01.wav" is named "kick.01".
    source.name = source.file.stem().string();
    source.keepAudio = options.has("--keep-audio");
    source.matchLevel = options.has("--match-level");
    return source;
}

// To be read after the exporter has run, as it is the exporter that is handed the notes to fill.
velkdev::Json sendNotes(const velk::DeviceExportNotes& notes) {
    velkdev::Json all = velkdev::Json::array();
    for (const std::string& note : notes.all()) all.push_back(note);
    return all;
}

velkdev::Json sendPlace(const SendArguments& arguments) {
    const velkdev::Options& options = arguments.options;
    if (arguments.inputs.empty()) throw std::runtime_error("Give at least one FILE@BANK:CHANNEL.");
    std::vector<velk::DevicePlacedSource> sources;
    for (const std::string& input : arguments.inputs) {
        const std::size_t at = input.rfind('@');
        const std::size_t colon = input.rfind(':');
        // A colon before the @ belongs to the path, as in "C:\kick.wav@2", where no channel was
        // given.
        if (at == std::string::npos || colon == std::string::npos || colon < at)
            throw std::runtime_error("Not FILE@BANK:CHANNEL: " + input);
        velk::DevicePlacedSource placed{sendSource(input.substr(0, at), options), {}};
        placed.slot.bank = options.integer(input.substr(at + 1, colon - at - 1));
        placed.slot.channel = options.integer(input.substr(colon + 1));
        sources.push_back(std::move(placed));
    }
    std::map<std::int64_t, std::string> bankNames;
    for (const std::string& given : options.values("--bank-name")) {
        // Split at the first equals sign, so "2=A=B" names bank 2 "A=B". If a bank is named twice,
        // the last name counts.
        const std::size_t equals = given.find('=');
        if (equals == std::string::npos) throw std::runtime_error("Not B=NAME: " + given);
        bankNames[options.integer(given.substr(0, equals))] = given.substr(equals + 1);
    }
    // Shared with the exporter, so the notes can still be read here after the temporary exporter
    // is gone.
    auto notes = std::make_shared<velk::DeviceExportNotes>();
    // Made absolute once, so that the paths printed below can be given relative to the same
    // folder.
    const fs::path volume = fs::absolute(options.required("--volume"));
    const std::vector<fs::path> paths = sendExporter(options, notes).place(
        sources, options.value("--set"), bankNames, volume, options.has("--overwrite"),
        velk::LiveCardFileManager::shared());
    velkdev::Json placed = velkdev::Json::array();
    // Reads paths by the index of sources, which relies on place returning one path per source in
    // the order given.
    for (std::size_t i = 0; i < sources.size(); ++i) {
        placed.push_back(velkdev::Json{{"file", sources[i].source.file.string()},
                                       {"bank", sources[i].slot.bank},
                                       {"channel", sources[i].slot.channel},
                                       {"path", paths[i].lexically_relative(volume).string()}});
    }
    return velkdev::Json{{"placed", placed}, {"notes", sendNotes(*notes)}};
}

velkdev::Json sendAdd(const SendArguments& arguments) {
    const velkdev::Options& options = arguments.options;
    if (arguments.inputs.empty()) throw std::runtime_error("Give at least one FILE.");
    std::vector<velk::DeviceSource> sources;
    for (const std::string& input : arguments.inputs) sources.push_back(sendSource(input, options));
    auto notes = std::make_shared<velk::DeviceExportNotes>();
    // All files go over in one call and the channels are the exporter's choice, so they are
    // printed as returned.
    const std::vector<std::int64_t> channels = sendExporter(options, notes).add(
        sources, options.value("--set"), options.integer(options.required("--bank")),
        fs::absolute(options.required("--volume")), velk::LiveCardFileManager::shared());
    return velkdev::Json{{"channels", channels}, {"notes", sendNotes(*notes)}};
}

int sendRun(const velkdev::Args& args) {
    return velkdev::single([&] {
        // Emptiness is tested first, because front() on an empty list is undefined.
        if (args.empty() || (args.front() != "place" && args.front() != "add"))
            throw std::runtime_error("Give place or add.");
        const SendArguments arguments = sendArguments(velkdev::Args(args.begin() + 1, args.end()));
        // The check above leaves only these two words, so anything but "place" is "add".
        return args.front() == "place" ? sendPlace(arguments) : sendAdd(arguments);
    });
}

VELKDEV_COMMAND("send",
                "place --profile ID --volume DIR [--set NAME] [--overwrite] [--bank-name B=NAME]... [--keep-audio] "
                "[--match-level] FILE@BANK:CHANNEL... | add --profile ID --volume DIR [--set NAME] --bank B FILE...",
                "samples placed into bank channels of a card folder, or added to a bank's free channels",
                sendRun);

}  // namespace
