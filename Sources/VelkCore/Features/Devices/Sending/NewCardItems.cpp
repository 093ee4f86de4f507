/*
 * Creates folders and files on a card and can take them back when a send fails. The creating
 * methods check that a name is free, ask the file manager to make the item, and append its path to
 * `made_` in order of creation. File manager errors leave as DeviceSendError, while `made_` still
 * holds what was created before the throw. A caller undoes the work with `removeAll`, which walks
 * that list backwards and then empties it.
 */
#include "VelkCore/Features/Devices/Sending/NewCardItems.hpp"

#include <string>

#include "VelkCore/Features/Devices/Drives/DeviceSendError.hpp"
#include "VelkCore/Support/Files/Cards/CardFileManager.hpp"
#include "VelkCore/Support/Logging/Log.hpp"

namespace velk {

namespace fs = std::filesystem;

namespace {

DeviceSendError newItemError(const CardFileError& error) {
    // A taken name is reported by its last path component alone; other failures keep the file
    // manager's own text.
    if (error.isExists()) return DeviceSendError::exists(error.item().filename().string());
    return DeviceSendError::failed(error.what());
}

}  // namespace

void NewCardItems::requireFree(const fs::path& item) {
    // A file and a folder both count as taken. The name can still be claimed between this check
    // and the creation, which is why the callers also handle `isExists` from the creating call.
    if (files_.kind(item) != CardFileManager::Kind::missing) throw DeviceSendError::exists(item.filename().string());
}

void NewCardItems::makeFolder(const fs::path& folder) {
    requireFree(folder);
    try {
        files_.makeFolder(folder, 0777);
    } catch (const CardFileError& error) {
        // The name was free a moment ago: what a failed call left there is ours.
        if (!error.isExists()) made_.push_back(folder);
        throw newItemError(error);
    }
    made_.push_back(folder);
}

void NewCardItems::makeFolders(const fs::path& folder, bool mustBeNew) {
    std::vector<fs::path> missing;
    fs::path current = folder.lexically_normal();
    // "/card/a/" keeps its trailing slash after normalizing and so has no filename. Without this
    // step both "/card/a/" and "/card/a" would be listed as missing, and making the second would
    // find the first already there.
    if (!current.has_filename() && current.has_parent_path()) current = current.parent_path();
    for (bool last = true;; last = false) {
        const CardFileManager::Kind found = files_.kind(current);
        // `last` is true only in the first round, for the requested folder itself. An existing one
        // ends the climb unless it must be new, in which case the next line refuses it, as it does
        // a file met on the way up.
        if (found == CardFileManager::Kind::folder && !(last && mustBeNew)) break;
        if (found != CardFileManager::Kind::missing) throw DeviceSendError::exists(current.filename().string());
        const fs::path parent = current.parent_path();
        // A path that is its own parent is the root or empty, so there is nothing higher to build
        // on.
        if (parent == current) throw DeviceSendError::failed("The drive's folders could not be made.");
        missing.push_back(current);
        current = parent;
    }
    // The list runs from deepest to highest, so it is read backwards to make each parent before
    // its child.
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) makeFolder(*it);
}

void NewCardItems::copyUnread(const fs::path& staged, const fs::path& destination) {
    requireFree(destination);
    try {
        files_.copyFile(staged, destination);
    } catch (const CardFileError& error) {
        if (!error.isExists()) made_.push_back(destination);
        throw newItemError(error);
    }
    made_.push_back(destination);
}

void NewCardItems::copy(const fs::path& staged, const fs::path& destination) {
    // The destination is in `made_` before the comparison starts, so a mismatch or a read error
    // below leaves it for `removeAll`.
    copyUnread(staged, destination);
    // A buffered write's error shows only at the flush, and a card may
    // still hand back other bytes than it took: the copy counts once it
    // reads back the same.
    bool equal = false;
    try {
        equal = files_.contentsEqual(staged, destination);
    } catch (const CardFileError& error) {
        throw newItemError(error);
    }
    if (!equal)
        throw DeviceSendError::failed("The copy of " + destination.filename().string() +
                                        " on the stick did not match, so the send was undone.");
}

void NewCardItems::write(const fs::path& file, std::string_view bytes) {
    requireFree(file);
    try {
        files_.writeNewFile(file, bytes);
    } catch (const CardFileError& error) {
        if (!error.isExists()) made_.push_back(file);
        throw newItemError(error);
    }
    made_.push_back(file);
}

void NewCardItems::flush(const fs::path& volume) {
    try {
        files_.syncVolume(volume);
    } catch (const CardFileError& error) {
        throw DeviceSendError::failed(error.what());
    }
}

void NewCardItems::removeAll(const fs::path& volume) {
    // Newest first takes the contents out before their folder, which must be empty to be removed.
    for (auto it = made_.rbegin(); it != made_.rend(); ++it) {
        const CardFileManager::Kind kind = files_.kind(*it);
        if (kind == CardFileManager::Kind::missing) continue;
        try {
            // A folder goes only while empty: what else was put in it meanwhile stays.
            if (kind == CardFileManager::Kind::folder)
                files_.removeEmptyFolder(*it);
            else
                files_.removeItem(*it);
        } catch (const CardFileError& error) {
            Log::goingPast(Log::squid(), "removing an item a failed send made on the card", error);
        }
    }
    // Items whose removal failed are dropped from the list too, so a second call does not try them
    // again.
    made_.clear();
    try {
        files_.syncVolume(volume);
    } catch (const CardFileError& error) {
        Log::goingPast(Log::squid(), "flushing the card after undoing a send", error);
    }
}

}  // namespace velk
