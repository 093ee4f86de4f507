// velkdev app's sampler cards: folders standing for mounted cards, read and
// kept as transient roots the way a plugged card is, and what the devices
// state then holds.
#include <nlohmann/json.hpp>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "AppSteps.hpp"
#include "Options.hpp"
#include "VelkCore/Features/Devices/Volumes/FolderVolumeSource.hpp"
#include "VelkCore/Storage/Store/Areas/Roots/LibraryRoots.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkCore/State/Devices/DevicesState.hpp"
#include "VelkStudio/Coordination/Devices/DevicesCoordinator.hpp"
#include "VelkStudio/Coordination/StandIns/HeadlessModel.hpp"

namespace {

using velkdev::Json;
namespace fs = std::filesystem;

// DIR[=NAME[,ID]]: the name defaults to the folder's, the id to none (the
// drive is then known by its path).
Json cardStep(const std::string& text) {
    // "cards/a=CARD,CARD-1" becomes path "cards/a", name "CARD" and id "CARD-1". Parts that were
    // not given leave their key out, which is how mountCard tells them from empty ones.
    Json step = {{"step", "card"}};
    // Only the first equals sign splits, so any later one belongs to the name or id.
    const auto equals = text.find('=');
    step["path"] = text.substr(0, equals);
    if (equals == std::string::npos) return step;
    const std::string rest = text.substr(equals + 1);
    const auto comma = rest.find(',');
    // Without a comma the length is npos and the whole rest is the name. With several commas the
    // first one splits and the others stay in the id.
    step["name"] = rest.substr(0, comma);
    if (comma != std::string::npos) step["id"] = rest.substr(comma + 1);
    return step;
}

// Mounts the folder as a removable FAT32 card below its parent folder.
void mountCard(const Json& step, velkdev::AppSetup& setup) {
    // Made absolute because both the mount path and the media root, its parent folder, are taken
    // from it and must not hang on the working directory.
    const fs::path folder = fs::absolute(step.at("path").get<std::string>()).lexically_normal();
    velk::VolumeFacts facts;
    facts.mountPath = folder;
    // Name and id are set only when the step has them; otherwise the facts keep their defaults.
    if (step.contains("name")) facts.name = step.at("name").get<std::string>();
    if (step.contains("id")) facts.uuid = step.at("id").get<std::string>();
    facts.formatDescription = "FAT32";
    facts.isRemovable = true;
    facts.isEjectable = true;
    // The cast gives null both when no source is set and when it is of another kind. A new, empty
    // folder source then takes its place, and later card steps find that one and add to it.
    auto source = std::dynamic_pointer_cast<velk::FolderVolumeSource>(setup.model.volumes);
    if (!source) {
        source = std::make_shared<velk::FolderVolumeSource>(std::vector<fs::path>{}, std::vector<velk::VolumeFacts>{});
        setup.model.volumes = source;
    }
    // The lists are taken out, extended and put back as a new value of the same object. Earlier
    // cards are thus kept, and whoever already shares the pointer sees the added card. The parent
    // folder is appended without a look for duplicates, so two cards side by side add it twice.
    std::vector<velk::VolumeFacts> volumes = source->givenVolumes();
    volumes.push_back(facts);
    std::vector<fs::path> roots = source->mediaRoots();
    roots.push_back(folder.parent_path());
    *source = velk::FolderVolumeSource(roots, volumes);
}

// Refreshes and waits until the drives, their roots and records are in.
void plugCards(velkdev::AppRun& run) {
    // The callback sets this flag by reference, so it has to outlive the wait. As it exists before
    // the call, a callback that comes at once is caught too.
    bool settled = false;
    run.area<velk::DevicesCoordinator>().afterDrivesSettle([&settled] { settled = true; });
    run.runUntil([&] { return settled; });
}

// Turns the contents of one drive into nested arrays, with the order of sets, banks and filled
// slots kept. A set without a name gets null rather than an empty string.
Json contentsJson(const velk::DeviceContents& contents) {
    Json sets = Json::array();
    for (const auto& set : contents.sets) {
        Json banks = Json::array();
        for (const auto& bank : set.banks) {
            Json filled = Json::array();
            for (const auto slot : bank.filled) filled.push_back(slot);
            banks.push_back({{"number", bank.number}, {"filled", filled}});
        }
        sets.push_back({{"name", set.name ? Json(*set.name) : Json(nullptr)}, {"banks", banks}});
    }
    return {{"sets", sets}, {"hasPool", contents.hasPool}};
}

// Reads the state as it stands and waits for nothing; plugCards has to have settled the drives
// before.
void reportDrives(velkdev::AppRun& run, Json& out) {
    const auto& devices = run.area<velk::DevicesState>();
    Json drives = Json::array();
    for (const auto& drive : devices.drives())
        drives.push_back({{"id", drive.id()}, {"name", drive.name()}, {"device", drive.device.id}});
    Json others = Json::array();
    for (const auto& drive : devices.otherDrives()) others.push_back({{"id", drive.id()}, {"name", drive.name}});
    Json roots = Json::array();
    // The store may not be there; the roots are then reported as an empty array.
    if (velk::LibraryStore* store = run.area<velk::AppServices>().store.get())
        for (const auto& root : store->rootFolders().transientRoots()) roots.push_back(root.path);
    // Starts as an object, so that with no contents read the report shows {} and not null.
    Json contents = Json::object();
    for (const auto& [id, read] : devices.contents()) contents[id] = contentsJson(read);
    out["drives"] = drives;
    out["otherDrives"] = others;
    out["transientRoots"] = roots;
    // Only the number of samples is given, over all drives together.
    out["driveSamples"] = devices.samples().size();
    out["contents"] = contents;
}

// The work is split in two: prepare puts the card into the setup's volume source, and run waits in
// the app for the drives to settle.
VELKDEV_APP_STEP({.name = "card",
                  .fields = "\"path\": DIR, \"name\": NAME, \"id\": ID",
                  .summary = "plug in DIR as a sampler card (name and volume id optional) and wait for the drives",
                  .example = R"({"step": "card", "path": "{scratch}/card", "name": "CARD", "id": "CARD-1"})",
                  .prepare = mountCard,
                  .run = [](velkdev::AppRun& run, const Json&) { plugCards(run); },
                  .shorthand = {.options = "--card DIR[=NAME[,ID]]",
                                .values = {"--card"},
                                .order = 5,
                                .steps =
                                    [](const velkdev::Options& options, const velkdev::Args&) {
                                        Json steps = Json::array();
                                        // The option may be repeated; each value becomes a step of
                                        // its own, and the mounted cards add up.
                                        for (const auto& text : options.values("--card")) steps.push_back(cardStep(text));
                                        return steps;
                                    },
                                .settles = true}});

// The shorthand adds this report whenever --card is given, so it needs no option of its own.
VELKDEV_APP_REPORT({.name = "drives",
                    .summary = "drives ({id, name, device}), otherDrives ({id, name}), transientRoots, driveSamples "
                               "and contents by drive id ({sets: [{name, banks: [{number, filled}]}], hasPool})",
                    .needs = {"card"},
                    .order = 5,
                    .inShorthand = [](const velkdev::Options& options) { return options.has("--card"); },
                    .add = reportDrives});

}  // namespace
