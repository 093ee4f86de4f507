// velkdev snapshot --library DATA_DIR [--drives] [--order COLUMN] [--descending]:
// what one library snapshot holds: rows, unavailable roots, order, folder
// tree and counts.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <vector>

#include "Command.hpp"
#include "Options.hpp"
#include "SnapshotJson.hpp"

namespace {

using velkdev::Json;

Json describeSnapshot(const velkdev::Args& args) {
    // The first list holds the flags, the second the options that take a value. "--order" and
    // "--descending" are not read here but by sortOf, through the open call below.
    const velkdev::Options options(args, {"--drives", "--descending"}, {"--library", "--order"});
    const auto opened = velkdev::snapshot::open(options, options.has("--drives"));
    // A reference into opened, which must therefore stay alive until the JSON is built.
    const auto& snapshot = opened.snapshot;
    // Copied into a vector and sorted, so the ids print in rising order whatever order the
    // snapshot keeps them in.
    std::vector<std::int64_t> unavailable(snapshot.unavailableRootIDs.begin(), snapshot.unavailableRootIDs.end());
    std::sort(unavailable.begin(), unavailable.end());
    // The snapshot's order is turned into sample ids by its columns, so the output can be read
    // without knowing the snapshot's rows.
    return Json{{"rows", snapshot.table.count()},
                {"libraryCount", snapshot.columns.libraryCount()},
                {"unavailableRootIDs", unavailable},
                {"order", snapshot.columns.ids(snapshot.order)},
                {"folderTree", velkdev::snapshot::folderTree(snapshot.folderTree)},
                {"counts", velkdev::snapshot::counts(snapshot.counts)}};
}

// Gives the command the int result it needs, with the JSON work left to describeSnapshot.
int snapshot(const velkdev::Args& args) {
    return velkdev::single([&] { return describeSnapshot(args); });
}

VELKDEV_COMMAND("snapshot", "--library DATA_DIR [--drives] [--order COLUMN] [--descending]",
                "what one library snapshot holds: rows, unavailable roots, order ids, folder tree and counts",
                snapshot);

}  // namespace
