/*
 * Decodes a model list into JSON, either from two local files or through the downloader. The first
 * argument picks the route: --fetch hands the work to ModelDownloader, --context prints a
 * constant, and anything else is taken as a list file and its signature file. On the local route
 * the checks run in a fixed order, keys, then size, then signature, and the list is decoded only
 * when all of them have passed.
 */
#include <nlohmann/json.hpp>

#include <stdexcept>
#include <string>

#include "Command.hpp"
#include "Options.hpp"
#include "VelkCore/Features/Audio/ML/Hub/ModelDownloader.hpp"
#include "VelkCore/Features/Audio/ML/Hub/ModelInstallError.hpp"
#include "VelkCore/Features/Audio/ML/Packs/ModelManifest.hpp"
#include "VelkCore/Support/Files/FileBytes.hpp"

namespace {

using velkdev::Json;

// Turns an empty read result into an error naming the path, so callers always get the bytes.
std::string contents(const std::string& path) {
    auto bytes = velk::FileBytes::read(path);
    if (!bytes) throw std::runtime_error("Could not read " + path + ".");
    return *bytes;
}

// Shared by both routes, so a fetched list and a local one print in the same shape.
Json described(const velk::ModelManifest& manifest) {
    Json entries = Json::array();
    for (const auto& e : manifest.entries) {
        entries.push_back(Json{{"id", e.id},
                               {"version", e.version},
                               {"size", e.size},
                               {"sha256", e.sha256},
                               {"url", e.url},
                               {"features", e.features},
                               {"license", e.license},
                               {"files", e.files}});
    }
    return Json{{"entries", entries}};
}

// The list fetched from a server, as the program fetches it.
Json fetchedList(const velkdev::Args& args) {
    namespace signature = velk::ModelManifestSignature;
    // The whole argument list is parsed here, because --fetch is itself an option with a value and
    // no positional arguments precede it.
    const velkdev::Options options(args, {"--allow-local", "--unsigned"}, {"--fetch", "--key", "--pq-key"});
    velk::ModelDownloader downloader{velk::ModelStore{}, nullptr, options.has("--allow-local"),
                                     signature::publicKeys(signature::words(options.value("--key").value_or(""))),
                                     signature::postQuantumKeys(signature::words(options.value("--pq-key").value_or(""))),
                                     options.has("--unsigned")};
    return described(downloader.fetchManifest(options.required("--fetch")));
}

Json checkedList(const velkdev::Args& args) {
    // Tested before the count below: "--fetch URL" is two arguments and would otherwise be read as
    // LIST and SIG.
    if (!args.empty() && args[0] == "--fetch") return fetchedList(args);
    using velk::ModelInstallError;
    namespace signature = velk::ModelManifestSignature;
    // This also has to come before the count, since a lone --context would fail it with the usage
    // error.
    if (args.size() == 1 && args[0] == "--context") return Json{{"context", std::string(signature::context)}};
    if (args.size() < 2)
        throw std::runtime_error(
            "Usage: velkdev model-list LIST SIG --key B64 [--pq-key B64] [--base URL] [--allow-local]");
    const velkdev::Options options(velkdev::Args(args.begin() + 2, args.end()), {"--allow-local"},
                                   {"--key", "--pq-key", "--base"});
    const auto keys = signature::publicKeys(signature::words(options.value("--key").value_or("")));
    const auto pqKeys = signature::postQuantumKeys(signature::words(options.value("--pq-key").value_or("")));
    // Thrown before either file is opened, so a call without a usable key reports that rather than
    // an unreadable path. Post-quantum keys alone don't get past this line.
    if (keys.empty()) throw ModelInstallError(ModelInstallError::Case::noKeyPinned);
    const std::string list = contents(args[0]);
    // A list of exactly byteLimit bytes still passes. The size is tested before the signature file
    // is read.
    if (list.size() > velk::ModelManifest::byteLimit)
        throw ModelInstallError(ModelInstallError::Case::listUnavailable);
    // The signature is checked over the list's bytes as read, and the same string is decoded
    // below, so the file isn't read a second time in between.
    if (!signature::isValid(contents(args[1]), list, keys, pqKeys))
        throw ModelInstallError(ModelInstallError::Case::listNotVerified);
    const auto manifest = velk::ModelManifest::decode(
        list, options.value("--base").value_or(velk::ModelHosting::manifestURL()), options.has("--allow-local"));
    return described(manifest);
}

VELKDEV_COMMAND("model-list",
                "LIST SIG --key B64 [--pq-key B64] [--base URL] [--allow-local] | --fetch URL --key B64 [--allow-local] "
                "[--unsigned] | --context",
                "check a model list against its signature file and keys, then decode it; --context prints the "
                "prefix every signature covers",
                [](const velkdev::Args& args) { return velkdev::single([&] { return checkedList(args); }); });

}  // namespace
