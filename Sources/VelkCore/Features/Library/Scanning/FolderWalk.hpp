#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace velk {

// A plain depth-first walk over the folders a scan enters (readdir, and
// fstatat where readdir cannot tell an entry's type). The folder scanner's
// slow walker and the folder watcher share it.
namespace FolderWalk {

struct Folder {
    std::string absPath;    // without a trailing "/", except for "/" itself
    std::string relPrefix;  // below the root: empty for the root, else ends with "/"
};

struct Visitor {
    // Called when a folder has been opened, before its entries; false stops
    // the walk. May be empty.
    std::function<bool(const Folder& folder)> folder;
    // Called for every entry that is not a folder and not hidden, with the
    // open folder's descriptor for *at calls; false stops the walk. May be
    // empty.
    std::function<bool(const Folder& folder, int dirfd, std::string_view name)> entry;
};

// Walks `rootPath` and every folder below it whose name the scanner walks
// into; links are never followed. A folder that cannot be opened is passed
// over. False when the root itself could not be opened.
bool walk(const std::string& rootPath, const Visitor& visitor);

// The path of `name` inside `parent`.
std::string childPath(std::string_view parent, std::string_view name);

}  // namespace FolderWalk

}  // namespace velk
