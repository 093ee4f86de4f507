// velkdev app's model packs: the list loaded from a server of the caller's
// (with its signing key), packs downloaded and removed as the Models tab
// does, and the "models" report: capabilities, skipped models, the list's
// state and each pack's state, then the status lines in order.
#include <nlohmann/json.hpp>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "AppSteps.hpp"
#include "Options.hpp"
#include "VelkCore/Features/Audio/ML/Packs/Capability.hpp"
#include "VelkCore/Features/Audio/ML/Packs/ModelCatalog.hpp"
#include "VelkStudio/Coordination/Core/ModelState.hpp"
#include "VelkStudio/Coordination/Models/ModelPackSource.hpp"
#include "VelkStudio/Coordination/Models/ModelPacksCoordinator.hpp"
#include "VelkStudio/Coordination/StandIns/HeadlessModel.hpp"

namespace velkdev::appmodelpacks {

namespace {

// Turns a pack id into its catalog entry. An id the catalog does not hold throws, so the callers
// below never carry an unknown pack further.
velk::ModelPack catalogPack(const std::string& id) {
    if (auto pack = velk::ModelCatalog::pack(id)) return *pack;
    throw std::runtime_error("There is no model pack \"" + id + "\".");
}

// Splits at commas and drops empty pieces, so "a,,b," gives a and b, and an empty text gives an
// empty list. Spaces are kept as part of a piece.
std::vector<std::string> commaList(const std::string& text) {
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at <= text.size()) {
        // With no comma left, find gives npos, and min turns that into the text's size. The last
        // piece then ends at the end of the text, and at becomes size + 1, which ends the loop.
        // Without min, npos + 1 would wrap to 0 and the loop would start over. For "a,b", at goes
        // 0, 2, 4.
        const std::size_t comma = std::min(text.find(',', at), text.size());
        if (comma > at) out.push_back(text.substr(at, comma - at));
        at = comma + 1;
    }
    return out;
}

// A provider decides first: with one, the capability is ready whatever reason it may hold. Without
// one, the Unavailable alternative is told apart and everything else reads as missing, with an
// empty reason when none is given.
std::string capabilityText(const velk::Capability& capability) {
    if (const auto provider = capability.provider()) return "ready: " + provider->id;
    const std::string reason = capability.reason().value_or("");
    if (std::holds_alternative<velk::Capability::Unavailable>(capability.value())) return "unavailable: " + reason;
    return "missing: " + reason;
}

// Any state other than the three tested here reads as notLoaded.
std::string listText(const velk::ManifestState& list) {
    if (std::holds_alternative<velk::ManifestState::Loading>(list.value)) return "loading";
    if (std::holds_alternative<velk::ManifestState::Loaded>(list.value)) return "loaded";
    if (std::holds_alternative<velk::ManifestState::Failed>(list.value)) return "failed";
    return "notLoaded";
}

// A pack's entry among the downloads: null when it has none, an object with the error text when it
// failed, and "working" for every other state.
Json itemJson(const velk::ModelDownloadState& downloads, const std::string& id) {
    const auto found = downloads.items().find(id);
    if (found == downloads.items().end()) return Json();
    if (const auto* failed = std::get_if<velk::ModelDownloads::Failed>(&found->second))
        return Json{{"failed", failed->text}};
    return Json("working");
}

// Runs one "models" step in a fixed order: capabilities, list, downloads, removal. Each started
// operation is waited for with runUntil before the next begins, so the report that follows sees
// settled states. Results are not returned; report reads them from the shared ModelState.
void runModels(AppRun& run, const Json& fields) {
    auto& packs = run.area<velk::ModelPacksCoordinator>();
    auto& downloads = run.area<velk::ModelState>().downloads();
    packs.refreshCapabilities(std::nullopt);
    // Both the packs to download and the one to remove are looked up before the list is loaded, so
    // a wrong id throws before anything is fetched or removed.
    std::vector<velk::ModelPack> wanted;
    for (const auto& id : fields.value("download", std::vector<std::string>{})) wanted.push_back(catalogPack(id));
    const std::optional<velk::ModelPack> removed =
        fields.contains("remove") ? std::optional(catalogPack(fields["remove"].get<std::string>())) : std::nullopt;
    // A download needs the list even when the step names no URL. Only the presence of "list"
    // counts here, as the URL itself was already used by the step's prepare function.
    if (fields.contains("list") || !wanted.empty()) {
        packs.loadModelList(false);
        // The wait ends when loading ends, whether or not it succeeded. A failure is not thrown
        // here; it shows as "list" and "listError" in the report.
        run.runUntil([&] { return !downloads.isLoadingManifest(); });
    }
    if (!wanted.empty()) {
        bool done = false;
        packs.downloadModels(wanted, [&](bool) { done = true; });
        // Either the completion callback or an end of the downloads' work is enough to go on. The
        // callback's bool is ignored, so how each pack fared is read from its state and item in
        // the report.
        run.runUntil([&] { return done || !downloads.isWorking(); });
    }
    // Removal comes last, so a step naming the same pack under both fields downloads it and then
    // removes it.
    if (removed) {
        packs.removeModel(*removed);
        run.runUntil([&] { return !packs.isRemoving(); });
    }
}

// Builds the report from the state as it stands, changing nothing. Packs follow the catalog's
// order and include those the step did not touch.
Json report(AppRun& run) {
    const auto& state = run.area<velk::ModelState>();
    const auto& downloads = state.downloads();
    const auto& capabilities = state.capabilities();
    Json packs = Json::array();
    for (const auto& pack : velk::ModelCatalog::packs()) {
        const auto where = state.stateOf(pack);
        // Null unless the pack is in the downloaded state, and even then its version may be
        // absent. Both cases give a null "version" in the report.
        const auto* downloaded = std::get_if<velk::ModelPackDownloaded>(&where);
        packs.push_back({{"id", pack.id},
                         {"state", std::string(velk::toString(where))},
                         {"version", downloaded && downloaded->version ? Json(*downloaded->version) : Json()},
                         {"updateAvailable", state.updateAvailable(pack)},
                         {"item", itemJson(downloads, pack.id)}});
    }
    const auto error = downloads.manifestError();
    return {{"capabilities",
             {{"embedding", capabilityText(capabilities.embedding)},
              {"textEncoder", capabilityText(capabilities.textEncoder)},
              {"species", capabilityText(capabilities.species)},
              {"noiseReduction", capabilityText(capabilities.noiseReduction)},
              {"language", capabilityText(capabilities.language)}}},
            {"skipped", state.skipped()},
            {"list", listText(downloads.list())},
            {"listError", error ? Json(*error) : Json()},
            {"packs", packs},
            {"status", run.statusLog()}};
}

// The step works in two phases: prepare chooses the pack source while the application is being set
// up, and run then acts on the running application. The shorthand builds the same step from
// command-line flags, so both forms go through runModels.
VELKDEV_APP_STEP(
    {.name = "models",
     .fields = "\"list\": URL, \"key\": B64, \"allowLocal\": B, \"download\": [PACK, ...], \"remove\": PACK",
     .summary = "the model packs: the list from URL signed with key B64, packs downloaded, one removed",
     .example = R"({"step": "models"})",
     .prepare =
         [](const Json& step, AppSetup& setup) {
             // Without a URL the setup's pack source is left as it was, and "key" and "allowLocal"
             // have no effect.
             if (!step.contains("list")) return;
             velk::LiveModelPackOptions options;
             options.url = step["list"].get<std::string>();
             // Replaces the whole key list with the one key given. Without "key", the options keep
             // their default keys.
             if (step.contains("key")) options.keysBase64 = {step["key"].get<std::string>()};
             options.allowLocal = step.value("allowLocal", false);
             setup.model.modelPacks = velk::liveModelPackSource(std::move(options));
         },
     .run = runModels,
     .shorthand = {.options = "--models [--model-list URL --key B64 --allow-local] [--download PACK,...] [--remove PACK]",
                   .flags = {"--models", "--allow-local"},
                   .values = {"--model-list", "--key", "--download", "--remove"},
                   .order = 75,
                   .steps =
                       [](const Options& options, const Args&) {
                           Json steps = Json::array();
                           // The other flags only add to a models step, so without --models they
                           // produce no step here.
                           if (!options.has("--models")) return steps;
                           Json entry{{"step", "models"}};
                           if (const auto url = options.value("--model-list")) entry["list"] = *url;
                           if (const auto key = options.value("--key")) entry["key"] = *key;
                           if (options.has("--allow-local")) entry["allowLocal"] = true;
                           // "--download a,b" becomes the array ["a", "b"], the form that
                           // runModels reads.
                           if (const auto packs = options.value("--download")) entry["download"] = commaList(*packs);
                           // The lookup is made only for its exception: an unknown pack stops the
                           // command while its steps are still being built, before the step runs.
                           if (const auto pack = options.value("--remove")) {
                               (void)catalogPack(*pack);
                               entry["remove"] = *pack;
                           }
                           // The same early check for each pack to download. The empty default
                           // covers an entry without "download".
                           for (const auto& id : entry.value("download", std::vector<std::string>{}))
                               (void)catalogPack(id);
                           steps.push_back(entry);
                           return steps;
                       },
                   .needsIdle = "--models needs --wait idle."}});

// The report part that goes with the step: it names "models" as its need, and in shorthand it is
// included exactly when --models is given.
VELKDEV_APP_REPORT({.name = "models",
                    .summary = "models: {capabilities, skipped, list, listError, packs: [{id, state, version, "
                               "updateAvailable, item}], status}",
                    .needs = {"models"},
                    .order = 75,
                    .inShorthand = [](const Options& options) { return options.has("--models"); },
                    .add = [](AppRun& run, Json& out) { out["models"] = report(run); }});

}  // namespace

}  // namespace velkdev::appmodelpacks
