/*
 * Runs a folder scan on the folders named as arguments and reports each as one JSON object. A
 * readable folder gives its files sorted by path, the progress counts and the walker used; an
 * unreadable one gives just the reason. A flag shared across the folders makes the exit code 1 if
 * one of them could not be read.
 */
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Command.hpp"
#include "VelkCore/Features/Library/Scanning/FolderScanner.hpp"

namespace {

int scanFolders(const velkdev::Args& args) {
    bool anyUnreadable = false;
    const int status = velkdev::forEachInput(args, [&](const std::string& root) {
        // Collects the counts the scan reports on its way, in the order they arrive; it starts
        // empty for each folder.
        std::vector<std::int64_t> progress;
        // Passed by address, so the scan can change it; what it holds afterwards is reported as
        // "walker".
        velk::FolderScanner::Walker walker = velk::FolderScanner::Walker::fast;
        auto result = velk::FolderScanner::scanResult(
            root, {}, [&](std::int64_t count) { progress.push_back(count); },
            velk::FolderScanner::BulkReadCalls::system(), &walker);
        // Must come before files() is dereferenced below. The folder still gets an answer, and the
        // flag carries the failure to the exit code.
        if (const auto* unreadable = result.unreadable()) {
            anyUnreadable = true;
            return velkdev::Json{{"root", root}, {"unreadable", unreadable->reason}};
        }
        auto files = *result.files();
        // Sorted by path so that the output does not hang on the order in which the scan met the
        // files.
        std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.relPath < b.relPath; });
        velkdev::Json list = velkdev::Json::array();
        for (const velk::ScannedFile& file : files) {
            list.push_back(velkdev::Json{{"relPath", file.relPath},
                                         {"size", file.size},
                                         {"mtime", file.mtime},
                                         {"fileID", file.fileID ? velkdev::Json(*file.fileID) : velkdev::Json(nullptr)}});
        }
        return velkdev::Json{{"root", root},
                             {"walker", walker == velk::FolderScanner::Walker::fast ? "fast" : "slow"},
                             {"count", files.size()},
                             {"progress", progress},
                             {"files", std::move(list)}};
    });
    // An unreadable folder is answered with JSON like the others, so the flag and not status is
    // what tells of it here.
    return anyUnreadable ? 1 : status;
}

VELKDEV_COMMAND("scan", "DIR...", "list the audio files below each folder as a folder scan finds them", scanFolders);

}  // namespace
