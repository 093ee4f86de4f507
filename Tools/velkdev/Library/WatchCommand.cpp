/*
 * Parses folders and two timing options, then watches the folders and prints one JSON line for
 * each batch of changes. All arguments are checked before the watcher is built, so a bad one exits
 * with 1 and nothing is watched. The loop pulls batches until the change stream finishes or the
 * --for deadline passes. A last look at the watcher decides whether the end was a normal one or an
 * error.
 */
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Command.hpp"
#include "VelkCore/Features/Library/Watching/FolderWatcher.hpp"
#include "VelkCore/Support/Text/NumberText.hpp"

namespace {

constexpr const char* watchingOff = "Watching folders for changes is off. Use Rescan to check for new files.";

int watchFolders(const velkdev::Args& args) {
    std::vector<std::string> folders;
    double latency = 2.0;
    std::optional<double> duration;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const bool isOption = args[i] == "--latency" || args[i] == "--for";
        if (!isOption) {
            folders.push_back(args[i]);
            continue;
        }
        // An option in last place has no value to read and ends in the same error as a value that
        // is not a number.
        const auto value = i + 1 < args.size() ? velk::NumberText::parseDouble(args[i + 1]) : std::nullopt;
        if (!value || *value < 0) {
            velkdev::printLine(velkdev::Json{{"error", args[i] + " needs a number of seconds."}});
            return 1;
        }
        (args[i] == "--latency" ? latency : duration.emplace()) = *value;
        // Steps over the value; without this the 5 of "--for 5" would be taken as a folder.
        ++i;
    }
    if (folders.empty()) {
        velkdev::printLine(velkdev::Json{{"error", "No input was given."}});
        return 1;
    }

    velk::FolderWatcher watcher(folders, latency);
    if (!watcher.start()) {
        velkdev::printLine(velkdev::Json{{"error", watchingOff}});
        return 1;
    }
    auto changes = watcher.changes();
    using Clock = std::chrono::steady_clock;
    const auto deadline = duration ? std::optional(Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                                      std::chrono::duration<double>(*duration)))
                                   : std::nullopt;
    for (;;) {
        std::optional<velk::FolderWatcher::ChangeBatch> batch;
        if (deadline) {
            const auto left = *deadline - Clock::now();
            if (left <= Clock::duration::zero()) break;
            // Rounds up, so 0.4 ms left waits 1 ms; rounding down would ask for a 0 ms wait and
            // spin until the deadline.
            batch = changes->next(std::chrono::ceil<std::chrono::milliseconds>(left));
        } else {
            batch = changes->next();
        }
        // No batch is not the end: a wait can run out, and only the deadline or a finished stream
        // leaves the loop.
        if (batch) velkdev::printLine(velkdev::Json{{"paths", batch->paths}});
        if (changes->isFinished()) break;
    }
    if (watcher.watchingIsOff()) {
        velkdev::printLine(velkdev::Json{{"error", watchingOff}});
        return 1;
    }
    return 0;
}

VELKDEV_COMMAND("watch", "DIR... [--latency S] [--for S]", "print the batches of changes below the folders as they come",
                watchFolders);

}  // namespace
