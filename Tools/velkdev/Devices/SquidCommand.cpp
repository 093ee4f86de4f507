// The Squid Salmple's settings inside WAV files: read them, or write values
// in and print what reads back.

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "Command.hpp"
#include "DeviceValuesJson.hpp"
#include "Options.hpp"
#include "VelkCore/Features/Devices/Settings/SampleParameterTable.hpp"
#include "VelkCore/Features/Devices/Settings/SquidWavSettings.hpp"

namespace {

// Gives the object the same keys whatever the outcome. Where no settings came back, a message
// tells "unreadable" from "noSettings", and the settings' own fields are null.
velkdev::Json squidReadingJson(const std::string& file) {
    const auto reading = velk::SquidWavSettings::read(std::filesystem::path(file), velk::SampleParameterSpec::squidSalmple());
    velkdev::Json out{{"file", file}};
    if (const auto* settings = reading.reading()) {
        out["reading"] = "settings";
        out["version"] = settings->version;
        out["hasPitch"] = settings->hasPitch;
        out["values"] = velkdev::json::deviceValuesObject(settings->values);
    } else {
        out["reading"] = reading.message() ? "unreadable" : "noSettings";
        out["version"] = nullptr;
        out["hasPitch"] = nullptr;
        out["values"] = nullptr;
    }
    out["message"] = reading.message() ? velkdev::Json(*reading.message()) : velkdev::Json(nullptr);
    return out;
}

int runSquid(const velkdev::Args& args) {
    // Drops the action word. With no arguments min gives 0, so the start never passes the end of
    // the list.
    const velkdev::Args rest(args.begin() + std::min<std::ptrdiff_t>(1, std::ptrdiff_t(args.size())), args.end());
    if (!args.empty() && args.front() == "read") return velkdev::forEachInput(rest, squidReadingJson);
    return velkdev::single([&] {
        if (args.empty() || args.front() != "write")
            throw std::runtime_error("Give read FILE... or write FILE --values JSON [--channel N].");
        // A leading "--" means the file was left out, as in write --values JSON, so the option is
        // not taken for a path.
        if (rest.empty() || rest.front().starts_with("--")) throw std::runtime_error("Give the file to write.");
        const std::string file = rest.front();
        const velkdev::Options parse(velkdev::Args(rest.begin() + 1, rest.end()), {}, {"--values", "--channel"});
        // Stays empty without --channel, and apply is handed that empty optional.
        std::optional<std::int64_t> channel;
        if (const auto text = parse.value("--channel")) channel = parse.integer(*text);
        velk::SquidWavSettings::apply(velkdev::json::deviceValues(parse.required("--values")), channel,
                                      std::filesystem::path(file), velk::SampleParameterSpec::squidSalmple());
        // Reads the file again after the write, so the output shows what the WAV file now holds
        // and not merely the values asked for. Sharing the read action's function keeps both
        // outputs in one shape.
        return squidReadingJson(file);
    });
}

VELKDEV_COMMAND("squid", "read FILE... | write FILE --values JSON [--channel N]",
                "the Squid Salmple settings in WAV files: what each holds, or values written in and read back",
                runSquid);

}  // namespace
