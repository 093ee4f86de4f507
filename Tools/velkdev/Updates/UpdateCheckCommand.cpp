// `velkdev update-check`: the update the program would offer, asked of a
// release server as the program asks it.

#include <nlohmann/json.hpp>

#include <stdexcept>
#include <string>

#include "Command.hpp"
#include "Options.hpp"
#include "VelkCore/Features/Audio/ML/Packs/ModelManifest.hpp"
#include "VelkCore/Features/Updates/ReleaseChecker.hpp"

namespace {

using velkdev::Json;

// Sets up a checker from the options, asks it once for the latest update and prints the answer.
// Options left out keep the checker's own defaults for the server and the key.
Json updateCheck(const velkdev::Args& args) {
    const velkdev::Options options(args, {"--allow-local"}, {"--installed", "--build", "--channel", "--base", "--key"});
    // Without --build the installed version counts as build 0 of its release.
    const auto installed = velk::ReleaseVersion::parsed(options.required("--installed"), options.value("--build").value_or("0"));
    if (!installed) throw std::runtime_error("--installed and --build are not a release version.");
    const auto channel = velk::ReleaseChannels::fromRawValue(options.value("--channel").value_or("stable"));
    // Reading the option again is meant for a channel that was named on the command line, since a
    // missing one was replaced by "stable" above.
    if (!channel) throw std::runtime_error("Not a release channel: " + *options.value("--channel"));
    velk::ReleaseChecker checker;
    if (auto base = options.value("--base")) checker.base = *base;
    if (auto key = options.value("--key")) {
        const auto keys = velk::ModelManifestSignature::publicKeys({*key});
        // A --key that yields no public key clears the checker's key; the default one does not
        // quietly take its place.
        checker.key = keys.empty() ? std::nullopt : std::optional(keys[0]);
    }
    checker.allowLocal = options.has("--allow-local");
    const auto update = checker.latest(*installed, *channel);
    // No update on offer is a normal result, printed as {"update": null}, so a script can tell it
    // from a failed check.
    if (!update) return Json{{"update", nullptr}};
    // The channel printed is the one the update itself carries, not the one asked for with
    // --channel.
    return Json{{"update",
                 {{"tag", update->tag},
                  {"version", update->version.version()},
                  {"build", update->version.build()},
                  {"archive", update->download.archiveURL},
                  {"size", update->download.size},
                  {"sha256", update->download.sha256},
                  {"channel", std::string(velk::ReleaseChannels::rawValue(update->channel))},
                  {"notes", update->releaseNotes}}}};
}

VELKDEV_COMMAND("update-check",
                "--installed 1.4.0 --build 12 [--channel beta] [--base URL --key B64 --allow-local]",
                "ask the release server for its signed feed and print the update offered to that build, or null",
                [](const velkdev::Args& args) { return velkdev::single([&] { return updateCheck(args); }); });

}  // namespace
