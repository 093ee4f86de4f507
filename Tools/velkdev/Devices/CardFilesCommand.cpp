// `velkdev card-files`: the card file layer on a folder: what is in it down
// to the bytes, moving items to the Trash, and the free space it reports.

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>

#include "Command.hpp"
#include "VelkCore/Features/Devices/Sending/LiveCardFileManager.hpp"
#include "VelkCore/Support/Files/Cards/CardSnapshot.hpp"
#include "VelkCore/Support/Files/FreedesktopTrash.hpp"

namespace {

namespace fs = std::filesystem;

// A missing SHA-256 is written as null instead of being dropped, so the four keys are present on
// each entry and a reader can index them without a test.
velkdev::Json cardSnapshotJson(const velk::CardSnapshot& snapshot) {
    velkdev::Json entries = velkdev::Json::array();
    for (const auto& [path, entry] : snapshot.entries) {
        entries.push_back(velkdev::Json{{"path", path},
                                        {"type", entry.type},
                                        {"size", entry.size},
                                        {"sha256", entry.sha256 ? velkdev::Json(*entry.sha256) : velkdev::Json(nullptr)}});
    }
    return velkdev::Json{{"entries", entries}};
}

int cardFilesRun(const velkdev::Args& args) {
    const std::string usage = "Give snapshot DIR, trash [--volume DIR] PATH... or space DIR.";
    // Trash is split off before the other subcommands because it takes a list of paths and goes
    // through forEachInput, while snapshot and space give one result through single. The empty
    // test comes first, since front() on an empty list is undefined.
    if (!args.empty() && args.front() == "trash") {
        velkdev::Args items(args.begin() + 1, args.end());
        std::optional<fs::path> volume;
        // The option counts only as the first item after trash and only with something behind it.
        // From `trash --volume /media/CARD a.wav`, items starts as three strings, volume takes the
        // second, and the erase leaves just a.wav to be treated as a path.
        if (items.size() >= 2 && items.front() == "--volume") {
            volume = fs::absolute(items[1]);
            items.erase(items.begin(), items.begin() + 2);
        }
        return velkdev::forEachInput(items, [&](const std::string& input) {
            // lexically_normal works on the text alone and follows no symbolic link, so naming a
            // link keeps the link itself as the item. `/a/x/../b.wav` becomes `/a/b.wav`.
            const fs::path item = fs::absolute(input).lexically_normal();
            const velk::TrashedItem trashed = velk::FreedesktopTrash::trash(
                item, item.filename().string(), item, volume, velk::LiveCardFileManager::shared());
            return velkdev::Json{{"path", item.string()},
                                 {"trash", trashed.trashedAs.string()},
                                 {"name", trashed.name},
                                 {"info", trashed.info.string()}};
        });
    }
    return velkdev::single([&] {
        // The count is tested before front() and args[1] are read, which also covers a call with
        // no arguments.
        if (args.size() != 2) throw std::runtime_error(usage);
        const fs::path folder = fs::absolute(args[1]);
        if (args.front() == "snapshot") return cardSnapshotJson(velk::CardSnapshot::of(folder));
        if (args.front() == "space") {
            // An unknown capacity comes out as null, which keeps it apart from a full volume that
            // reports 0.
            const auto available = velk::LiveCardFileManager::shared().availableCapacity(folder);
            return velkdev::Json{{"available", available ? velkdev::Json(*available) : velkdev::Json(nullptr)}};
        }
        throw std::runtime_error(usage);
    });
}

VELKDEV_COMMAND("card-files", "snapshot DIR | trash [--volume DIR] PATH... | space DIR",
                "every entry below a folder with its SHA-256, items moved to the Trash, a volume's free space",
                cardFilesRun);

}  // namespace
