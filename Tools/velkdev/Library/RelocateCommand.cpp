/*
 * Lists added folders that are missing, finds which of them a picked folder matches, or moves one
 * to a new path, all on a single library store. The three modes build on each other: the root ID,
 * prefix and matched count printed for a candidate are the values that applying takes as options.
 * Each mode returns one JSON object.
 */
#include <nlohmann/json.hpp>

#include "Command.hpp"
#include "Options.hpp"
#include "VelkCore/Features/Library/Relocation/FolderRelocation.hpp"
#include "VelkCore/Features/Library/Relocation/LibraryRelocationStore.hpp"
#include "VelkCore/Storage/Store/Areas/Roots/LibraryRelocation.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/Files/VolumeIdentity.hpp"

namespace {

// Checks against the volumes present now, and gives an empty array, not null, when no folder is
// missing.
velkdev::Json missing(velk::LibraryStore& store) {
    velkdev::Json folders = velkdev::Json::array();
    for (const auto& folder : store.relocation().missingAddedFolders(velk::VolumeLocator::live())) {
        folders.push_back(velkdev::Json{{"rootID", folder.rootID},
                                        {"name", folder.name},
                                        {"path", folder.path},
                                        {"soundCount", folder.soundCount}});
    }
    return velkdev::Json{{"missing", folders}};
}

velkdev::Json identify(velk::LibraryStore& store, const velkdev::Options& options) {
    // Stays empty without --root, so identifying can run before the root is known; when given, it
    // is passed on as the expected one.
    std::optional<std::int64_t> expected;
    if (auto root = options.value("--root")) expected = options.integer(*root);
    velk::LibraryRelocationStore relocation(store);
    velkdev::Json candidates = velkdev::Json::array();
    for (const auto& candidate : velk::FolderRelocation::identify(options.required("--identify"), relocation, expected)) {
        candidates.push_back(velkdev::Json{{"rootID", candidate.rootID},
                                           {"prefix", candidate.prefix},
                                           {"oldPath", candidate.oldPath},
                                           {"storedCount", candidate.storedCount},
                                           {"matchedCount", candidate.matchedCount}});
    }
    return velkdev::Json{{"candidates", candidates}};
}

// Takes the root and the matched count from the command line and does not identify the folder
// again, so they should come from an identify run on the same folder. Without --prefix an empty
// prefix is passed.
velkdev::Json apply(velk::LibraryStore& store, const velkdev::Options& options) {
    const auto rootID = options.integer(options.required("--root"));
    const auto matched = options.integer(options.required("--matched"));
    const auto result = store.relocation().relocateFolder(rootID, options.value("--prefix").value_or(""),
                                             options.required("--to"), matched, velk::VolumeLocator::live());
    return velkdev::Json{{"oldRootID", result.oldRootID},   {"rootID", result.rootID},
                         {"prefix", result.prefix},         {"name", result.name},
                         {"oldPath", result.oldPath},       {"newPath", result.newPath},
                         {"soundCount", result.soundCount}, {"matchedCount", result.matchedCount}};
}

VELKDEV_COMMAND("relocate",
                "--library DIR (--missing | --identify PICKED [--root ID] | --apply --root ID [--prefix P] --to NEW "
                "--matched N)",
                "list missing added folders, identify a moved folder, or point the library at its new place",
                [](const velkdev::Args& args) {
                    return velkdev::single([&] {
                        // The first list holds options that stand alone, the second those followed
                        // by a value; a new option has to be added to the right one.
                        const velkdev::Options options(args, {"--missing", "--apply"},
                                                       {"--library", "--identify", "--root", "--prefix", "--to",
                                                        "--matched"});
                        velk::LibraryStore store(options.libraryFile());
                        // The modes are tried in this order, so --missing wins when several are
                        // given, and --root alone selects none of them and ends in the error
                        // below.
                        if (options.has("--missing")) return missing(store);
                        if (options.has("--identify")) return identify(store, options);
                        if (options.has("--apply")) return apply(store, options);
                        throw std::runtime_error("Give --missing, --identify PICKED or --apply.");
                    });
                });

}  // namespace
