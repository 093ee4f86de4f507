/*
 * Installs one model pack from a signed list and reports how the install went. The list is fetched
 * first, the pack's entry is looked up in it, and the downloader then installs that entry into
 * DIR. The size of a partly downloaded file is read before the install starts, since the install
 * works on that same file.
 */
#include <nlohmann/json.hpp>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

#include "Command.hpp"
#include "Options.hpp"
#include "VelkCore/Features/Audio/ML/Hub/ModelDownloader.hpp"

namespace {

using velkdev::Json;

Json install(const velkdev::Args& args) {
    namespace signature = velk::ModelManifestSignature;
    if (args.size() < 2) throw std::runtime_error("Usage: velkdev packs-install DIR PACK --list URL --key B64 [--allow-local]");
    // DIR and PACK are taken by position, so the options are parsed from the third argument on;
    // the check above keeps begin() + 2 in range.
    const velkdev::Options options(velkdev::Args(args.begin() + 2, args.end()), {"--allow-local"}, {"--list", "--key"});
    const auto pack = velk::ModelCatalog::pack(args[1]);
    if (!pack) throw std::runtime_error("There is no model pack called " + args[1] + ".");
    const velk::ModelDownloader downloader{velk::ModelStore{std::filesystem::path(args[0]), std::nullopt}, nullptr,
                                           options.has("--allow-local"),
                                           signature::publicKeys(signature::words(options.value("--key").value_or(""))),
                                           {}, false};
    const auto manifest = downloader.fetchManifest(options.required("--list"));
    const auto entry = manifest.entry(pack->id);
    if (!entry) throw velk::ModelInstallError(velk::ModelInstallError::Case::notOffered);

    std::error_code ec;
    const auto onDisk = std::filesystem::file_size(
        downloader.store.downloadsDirectory() / velk::ModelDownloader::partFileName(*entry), ec);
    // Worked out here, not told by the downloader. For an entry of 5000 bytes, 1000 on disk gives
    // 1000, while 6000 or no readable file gives 0. The error is tested first because file_size
    // then returns a huge value.
    const std::int64_t resumedFrom =
        ec || static_cast<std::int64_t>(onDisk) > entry->size ? 0 : static_cast<std::int64_t>(onDisk);
    Json phases = Json::array();
    downloader.install(*pack, *entry, [&](const velk::DownloadProgress<velk::ModelInstallPhase>& progress) {
        // Indexed by the phase's number, so the names must keep the order of ModelInstallPhase.
        static constexpr const char* names[] = {"downloading", "verifying", "installing"};
        const char* name = names[static_cast<int>(progress.phase)];
        // Progress can come many times in one phase; a name is added only when it differs from the
        // last, and back() needs the empty check before it.
        if (phases.empty() || phases.back() != name) phases.push_back(name);
    });
    return Json{{"installed", pack->id}, {"version", entry->version}, {"resumedFrom", resumedFrom}, {"phases", phases}};
}

VELKDEV_COMMAND("packs-install", "DIR PACK --list URL --key B64 [--allow-local]",
                "fetch the signed model list and install one pack from it into the models folder DIR",
                [](const velkdev::Args& args) { return velkdev::single([&] { return install(args); }); });

}  // namespace
