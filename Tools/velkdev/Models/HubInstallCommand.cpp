/*
 * Installs one catalog pack from the model hub into a folder given on the command line and reports
 * the outcome as JSON. The name is looked up first in the catalog and then in the hub's list, and
 * both entries go to the installer. Progress lines are thinned out while it runs, and the final
 * object is built from the store's state once install() has returned.
 */
#include <nlohmann/json.hpp>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "Command.hpp"
#include "Options.hpp"
#include "VelkCore/Features/Audio/ML/Hub/HubPackInstaller.hpp"
#include "VelkCore/Support/Network/HTTPTransport.hpp"

namespace {

using velkdev::Json;

// Indexed by the number behind ModelInstallPhase, so the order here must match that enum and a new
// phase needs a name here.
constexpr const char* phaseNames[] = {"downloading", "verifying", "installing"};
// Download lines printed per pack: one each tenth of the way.
constexpr int downloadSteps = 10;
constexpr const char* usage = "[--endpoint URL] [--allow-local] [--ca-file PEM] [--resolve HOST:PORT:ADDRESS]...";

Json install(const velkdev::Args& args) {
    if (args.size() < 2) throw std::runtime_error("Usage: velkdev hub-install DIR PACK " + std::string(usage));
    const velkdev::Options options(velkdev::Args(args.begin() + 2, args.end()), {"--allow-local"},
                                   {"--endpoint", "--ca-file", "--resolve"});
    // Two lookups give two different errors: a name the catalog doesn't know, and a known pack for
    // which the hub has no entry.
    const auto pack = velk::ModelCatalog::pack(args[1]);
    if (!pack) throw std::runtime_error("There is no model pack called " + args[1] + ".");
    const velk::HubPack* hub = velk::HubModelList::pack(pack->id);
    if (!hub) throw velk::ModelInstallError(velk::ModelInstallError::Case::notOffered);

    // A server of the developer's own, with its certificate authority and
    // host names mapped to its address; the program never has these.
    std::unique_ptr<velk::HTTPTransport> transport;
    // Without either option the pointer stays null and the installer is handed that null. With
    // --resolve alone, the certificate path is empty.
    if (options.has("--ca-file") || options.has("--resolve"))
        transport = velk::HTTPTransport::live(velk::LiveTransportSettings{
            std::filesystem::path(options.value("--ca-file").value_or("")), options.values("--resolve")});
    // The installer gets a raw pointer to the transport, so the unique_ptr is declared earlier and
    // outlives it. The store has DIR as its models folder and no second folder.
    const velk::HubPackInstaller installer{velk::ModelStore{std::filesystem::path(args[0]), std::nullopt},
                                           options.value("--endpoint").value_or(velk::HubModelList::endpoint()),
                                           transport.get(),
                                           options.has("--allow-local"),
                                           std::nullopt,
                                           {}};
    // Starting at -1 matches no phase or step, so the first report is printed whatever it holds.
    int lastPhase = -1;
    int lastStep = -1;
    std::int64_t lastBytes = 0;
    const bool downloaded = installer.install(*pack, *hub, [&](const velk::DownloadProgress<velk::ModelInstallPhase>& progress) {
        const int phase = static_cast<int>(progress.phase);
        // The cast drops the remainder: a fraction of 0.37 gives 3.7 and so step 3, and the next
        // line comes at 0.4. A fraction of 1.0 gives step 10.
        const int step = static_cast<int>(progress.fraction() * downloadSteps);
        // Stored before the early return, so the final "bytes" also counts reports that printed no
        // line. It stays 0 if no progress is reported.
        lastBytes = progress.bytes;
        if (phase == lastPhase && step == lastStep) return;
        lastPhase = phase;
        lastStep = step;
        velkdev::printLine(Json{{"phase", phaseNames[phase]}, {"bytes", progress.bytes}, {"total", progress.total}});
    });
    const velk::ModelStore& store = installer.store;
    const auto state = store.state(*pack);
    Json version = nullptr;
    // The version stays null unless the state is ModelPackDownloaded and has a version recorded.
    // This inner name hides the bool returned by install(), which the result below uses.
    if (const auto* downloaded = std::get_if<velk::ModelPackDownloaded>(&state); downloaded && downloaded->version)
        version = *downloaded->version;
    Json result{{"installed", pack->id},  {"repository", hub->repository}, {"state", std::string(velk::toString(state))},
                {"version", version},     {"bytes", lastBytes},            {"total", hub->totalSize()},
                {"diskUse", store.diskUse(*pack)}, {"downloaded", downloaded}};
    if (!downloaded)
        result["message"] = "The pack was installed and complete already (every file of its pinned size and "
                            "SHA-256), so nothing was downloaded.";
    return result;
}

VELKDEV_COMMAND("hub-install", "DIR PACK [--endpoint URL] [--allow-local] [--ca-file PEM] [--resolve HOST:PORT:ADDRESS]...",
                "download a pack's pinned checkpoint from the model hub, verify it and install it into the models "
                "folder DIR, printing the phases with their bytes and the final state (--ca-file trusts that "
                "authority instead of the system's, --resolve sends a host name to an address: for a test server)",
                [](const velkdev::Args& args) { return velkdev::single([&] { return install(args); }); });

}  // namespace
