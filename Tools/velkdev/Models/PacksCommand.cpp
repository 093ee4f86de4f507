/*
 * Two commands that work on a models folder given as DIR rather than on the standard one. Both
 * build a ModelStore from DIR and the application's resource folder. One describes the catalog's
 * packs and the journals left in the folder, optionally after a recovery; the other hands an
 * unpacked staging folder to the downloader's place step. Failures are thrown inside the function
 * given to single.
 */
#include <nlohmann/json.hpp>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

#include "Command.hpp"
#include "Options.hpp"
#include "VelkCore/Features/Audio/ML/Packs/ModelCatalog.hpp"
#include "VelkCore/Features/Audio/ML/Hub/ModelDownloader.hpp"
#include "VelkCore/Support/Files/ResourceFolder.hpp"

namespace {

namespace fs = std::filesystem;
using velkdev::Json;

velkdev::Json describePacks(const velk::ModelStore& store) {
    Json packs = Json::array();
    for (const auto& pack : velk::ModelCatalog::packs()) {
        const auto state = store.state(pack);
        // Stays null unless the pack's state is the downloaded one and that state also carries a
        // version, so a null version alone does not say that a pack is absent.
        Json version = nullptr;
        if (const auto* downloaded = std::get_if<velk::ModelPackDownloaded>(&state); downloaded && downloaded->version)
            version = *downloaded->version;
        packs.push_back(Json{{"id", pack.id},
                             {"state", std::string(velk::toString(state))},
                             {"version", version},
                             {"diskUse", store.diskUse(pack)}});
    }
    Json journals = Json::array();
    std::error_code ec;
    // The error code keeps a missing or unreadable folder from throwing: the loop ends and the
    // journals found so far are reported, possibly none. The increment takes the code too, as a
    // plain ++ could throw halfway.
    for (fs::directory_iterator it(store.folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // Both ends must match: ".install-x.json" is listed, ".install-x.tmp" is not.
        if (name.starts_with(".install-") && it->path().extension() == ".json") journals.push_back(name);
    }
    return Json{{"packs", packs}, {"totalDiskUse", store.totalDiskUse()}, {"journals", journals}};
}

VELKDEV_COMMAND("packs", "DIR [--recover]",
                "model packs in a models folder: state, recorded version, disk use, and install journals left "
                "(after finishing or undoing interrupted installs with --recover)",
                [](const velkdev::Args& args) {
                    return velkdev::single([&] {
                        if (args.empty()) throw std::runtime_error("Usage: velkdev packs DIR [--recover]");
                        // Skips DIR, which the check above has shown to be there.
                        const velkdev::Options options(velkdev::Args(args.begin() + 1, args.end()), {"--recover"}, {});
                        const velk::ModelStore store{fs::path(args[0]), velk::ResourceFolder::location()};
                        // Recovery comes before the description, so the states and journals
                        // reported are those it leaves behind.
                        if (options.has("--recover")) store.recoverInterruptedInstall();
                        return describePacks(store);
                    });
                });

VELKDEV_COMMAND("packs-place", "DIR PACK VERSION STAGING",
                "move an unpacked pack from a staging folder inside DIR into place and record its version",
                [](const velkdev::Args& args) {
                    return velkdev::single([&] {
                        if (args.size() != 4)
                            throw std::runtime_error("Usage: velkdev packs-place DIR PACK VERSION STAGING");
                        const auto pack = velk::ModelCatalog::pack(args[1]);
                        if (!pack) throw std::runtime_error("There is no model pack called " + args[1] + ".");
                        const velk::ModelStore store{fs::path(args[0]), velk::ResourceFolder::location()};
                        velk::ModelDownloader::place(*pack, args[2], fs::path(args[3]), store);
                        return Json{{"placed", pack->id}, {"version", args[2]}};
                    });
                });

}  // namespace
