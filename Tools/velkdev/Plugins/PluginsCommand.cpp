// velkdev plugins [--folder DIR]... [--catalog FILE] [--scan [--host PATH]]:
// the plug-in bundles found (in the standard folders when no --folder is
// given) and the catalogue built from them, keeping what FILE holds. With
// --scan the unread bundles are read through the host, 4 at a time, and FILE
// is saved after every batch; "progress" lists each report.
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "Command.hpp"
#include "Options.hpp"
#include "VelkCore/Features/Music/Effects/Catalog/PluginCatalog.hpp"
#include "VelkCore/Features/Music/Effects/Catalog/PluginCatalogScan.hpp"
#include "VelkCore/Features/Music/Effects/Catalog/VST3Discovery.hpp"
#include "VelkCore/Features/Music/Effects/VST3PluginReading.hpp"
#include "VelkCore/Features/Music/Effects/Host/VST3Process.hpp"
#include "VelkCore/Storage/Documents/DocumentStore.hpp"
#include "VelkCore/Support/Error.hpp"

namespace {

namespace fs = std::filesystem;
using velkdev::Json;

// As the effects workbench reads.
constexpr std::int64_t pluginScanWidth = 4;

Json pluginsReport(const velkdev::Args& args) {
    const velkdev::Options options(args, {"--scan"}, {"--folder", "--catalog", "--host"});
    if (options.has("--host") && !options.has("--scan")) throw std::runtime_error("--host needs --scan.");
    std::vector<fs::path> folders;
    for (const std::string& folder : options.values("--folder")) folders.push_back(fs::absolute(folder));
    if (folders.empty()) folders = velk::VST3Discovery::defaultLocations();
    const std::vector<fs::path> bundles = velk::VST3Discovery::bundles(folders);

    std::optional<velk::PluginCatalogStore<velk::PluginCatalog>> store;
    if (const auto file = options.value("--catalog"))
        store.emplace(velk::PluginCatalogStore<velk::PluginCatalog>{fs::absolute(*file)});
    const velk::PluginCatalog stored = store ? store->load() : velk::PluginCatalog{};

    Json progress = Json::array();
    velk::PluginCatalog catalog(bundles, &stored);
    if (options.has("--scan")) {
        if (const auto host = options.value("--host")) velk::VST3Process::useHostExecutable(fs::absolute(*host));
        const velk::PluginCatalogScan scan(pluginScanWidth, [](const fs::path& bundle) {
            return velk::VST3PluginReading::plugins(bundle);
        });
        catalog = scan.run(
                bundles, stored, [&](std::int64_t done, std::int64_t total) { progress.push_back({done, total}); },
                [&](const velk::PluginCatalog& batch) {
                    // As the workbench saves: a failed save is the next scan's work.
                    if (!store) return;
                    try {
                        store->save(batch);
                    } catch (const velk::Error&) {
                    }
                });
    }
    Json found = Json::array();
    for (const fs::path& bundle : bundles) found.push_back(bundle.native());
    Json written = Json::parse(catalog.encodedJSON());
    return Json{{"bundles", std::move(found)},
                {"catalog", {{"version", written["version"]}, {"entries", std::move(written["entries"])}}},
                {"progress", std::move(progress)}};
}

VELKDEV_COMMAND("plugins", "[--folder DIR]... [--catalog FILE] [--scan [--host PATH]]",
                "the plug-in bundles found and their catalogue; --scan reads the unread ones through the host",
                [](const velkdev::Args& args) { return velkdev::single([&] { return pluginsReport(args); }); });

}  // namespace
