/*
 * Moves an item into a Trash folder on its own file system and writes the info file that says
 * where it came from. trash() first picks the folder by comparing device numbers, then makes sure
 * of its "files" and "info" folders, then tries numbered names until one is free in both. The info
 * file is written before the item is moved, so it claims the name; if the move fails, it is taken
 * away again. Failures of the file manager are turned into TrashError, except a name taken
 * meanwhile, which leads to the next number.
 */
#include "VelkCore/Support/Files/FreedesktopTrash.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "VelkCore/Support/Files/Cards/CardFileManager.hpp"
#include "VelkCore/Support/Text/PercentEncoding.hpp"

namespace velk {

namespace fs = std::filesystem;

namespace {

// Enough for any folder of look-alike names; a Trash holding more "Kick N"
// than this is treated as unusable rather than searched for ever.
constexpr int trashNameAttempts = 10000;

TrashError trashRefusal(const fs::path& item, const std::string& why) {
    return TrashError(item.filename().string() + " could not be moved to the Trash: " + why, why);
}

// Looks at the path itself, not at what a link points to, so a link to a folder is not taken for a
// folder and a dangling link still counts as present.
std::optional<struct stat> trashLstat(const fs::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
    return st;
}

bool trashIsRealFolder(const fs::path& path) {
    const auto st = trashLstat(path);
    return st && S_ISDIR(st->st_mode);
}

// The folder exists as a real folder (made here with `permissions` when it
// was missing); a link or anything else there makes it unusable.
bool trashEnsureFolder(CardFileManager& files, const fs::path& folder, unsigned permissions) {
    if (!trashLstat(folder)) {
        try {
            std::vector<fs::path> made;
            files.makeFolders(folder, made, permissions);
        } catch (const CardFileError&) {
            return false;
        }
    }
    // Checked after making as well, since something else may have appeared at the path in between.
    return trashIsRealFolder(folder);
}

// On a drive shared by several users a folder of this name may belong to someone else; then it is
// refused.
bool trashEnsureOwnFolder(CardFileManager& files, const fs::path& folder, unsigned permissions) {
    if (!trashEnsureFolder(files, folder, permissions)) return false;
    const auto st = trashLstat(folder);
    return st && st->st_uid == ::getuid();
}

fs::path trashDataHome() {
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data == '/') return data;
    const char* home = std::getenv("HOME");
    return fs::path(home && *home ? home : "/") / ".local/share";
}

// The data folder may not exist yet, so this climbs to the nearest parent that does: that is the
// file system the folder would be made on. The root is its own parent, which ends the loop.
std::optional<dev_t> trashDeviceOfNearest(fs::path path) {
    for (;;) {
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0) return st.st_dev;
        const fs::path parent = path.parent_path();
        if (parent == path) return std::nullopt;
        path = parent;
    }
}

// The highest folder above `item` on the item's own file system.
fs::path trashTopDirectory(const fs::path& item, dev_t device) {
    std::error_code ec;
    // Only the parent is resolved, never the item: if the item is a link, the link itself is
    // moved, and its target may be on another drive.
    fs::path current = fs::canonical(item.parent_path(), ec);
    if (ec) current = item.parent_path();
    for (;;) {
        const fs::path parent = current.parent_path();
        struct stat st {};
        // For /media/usb/Kicks/Kick.wav the climb goes from Kicks to /media/usb and stops there,
        // because /media is on another device.
        if (parent == current || ::stat(parent.c_str(), &st) != 0 || st.st_dev != device) return current;
        current = parent;
    }
}

// The Trash folder of a top directory: "$top/.Trash/$uid" when the
// administrator made ".Trash" a real, sticky folder, else "$top/.Trash-$uid".
std::optional<fs::path> trashOfTopDirectory(CardFileManager& files, const fs::path& top) {
    const std::string uid = std::to_string(::getuid());
    // The sticky bit keeps users from removing each other's folders in the shared ".Trash". If the
    // user's folder in there cannot be used, the search goes on to the private one: for user id
    // 1000, ".Trash/1000" and then ".Trash-1000".
    if (const auto shared = trashLstat(top / ".Trash");
        shared && S_ISDIR(shared->st_mode) && (shared->st_mode & S_ISVTX) != 0) {
        const fs::path own = top / ".Trash" / uid;
        if (trashEnsureOwnFolder(files, own, 0700)) return own;
    }
    const fs::path own = top / (".Trash-" + uid);
    if (trashEnsureOwnFolder(files, own, 0700)) return own;
    return std::nullopt;
}

std::string trashDeletionDate() {
    // Local time without a zone. With a four-digit year the text is 19 characters, well within the
    // buffer.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

// Makes the system's text fit after the colon in trashRefusal(): "No space left on device" becomes
// "no space left on device."
std::string trashReason(const CardFileError& error) {
    std::string reason = std::strerror(error.code());
    if (!reason.empty()) reason[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
    return reason + ".";
}

// The info file this call wrote, whose item did not follow it.
void trashRemoveOwnInfo(CardFileManager& files, const fs::path& info) {
    if (files.kind(info) == CardFileManager::Kind::missing) return;
    try {
        files.removeItem(info);
    } catch (const CardFileError&) {
        // An info file without its item is harmless: the desktop ignores it.
    }
}

}  // namespace

std::string FreedesktopTrash::infoText(const std::string& path, const std::string& deletionDate) {
    return "[Trash Info]\nPath=" + PercentEncoding::encode(path, "/") + "\nDeletionDate=" + deletionDate + "\n";
}

// The number goes before the last extension: "Kick.wav" has the stem "Kick" and gives "Kick
// 2.wav", "a.tar.gz" gives "a.tar 2.gz". A name like ".hidden" has no extension, so it gives
// ".hidden 2".
std::string FreedesktopTrash::candidateName(const std::string& name, int attempt) {
    if (attempt <= 1) return name;
    const fs::path asPath(name);
    const std::string extension = asPath.has_stem() ? asPath.extension().string() : std::string();
    const std::string stem = name.substr(0, name.size() - extension.size());
    return stem + " " + std::to_string(attempt) + extension;
}

TrashedItem FreedesktopTrash::trash(const fs::path& item, const std::string& nameAs, const fs::path& originalPath,
                                    const std::optional<fs::path>& volume, CardFileManager& files) {
    const auto itemStat = trashLstat(item);
    if (!itemStat) throw trashRefusal(item, "it is no longer there.");

    fs::path trashFolder;
    std::string recordedPath = originalPath.string();
    if (volume) {
        const auto volumeStat = trashLstat(*volume);
        // Items do not leave their file system, so the drive and the item must have the same
        // device number.
        if (!volumeStat || volumeStat->st_dev != itemStat->st_dev)
            throw trashRefusal(item, "it is not on the drive it was expected on.");
        const auto found = trashOfTopDirectory(files, *volume);
        if (!found) throw trashRefusal(item, "the drive has no Trash folder that can be used.");
        trashFolder = *found;
        const fs::path relative = originalPath.lexically_relative(*volume);
        // In a drive's own Trash the place is kept relative to the drive's top, so it holds
        // wherever the drive is mounted next: /media/usb/Kicks/Kick.wav becomes "Kicks/Kick.wav".
        // A path outside the drive would begin with ".." and is recorded in full.
        if (!relative.empty() && !relative.string().starts_with("..")) recordedPath = relative.string();
    } else if (trashDeviceOfNearest(trashDataHome()) == itemStat->st_dev) {
        trashFolder = trashDataHome() / "Trash";
        if (!trashEnsureFolder(files, trashFolder, 0700))
            throw trashRefusal(item, "the home Trash folder cannot be used.");
    } else {
        const fs::path top = trashTopDirectory(item, itemStat->st_dev);
        const auto found = trashOfTopDirectory(files, top);
        if (!found) throw trashRefusal(item, "its drive has no Trash folder that can be used.");
        trashFolder = *found;
        const fs::path relative = originalPath.lexically_relative(top);
        if (!relative.empty() && !relative.string().starts_with("..")) recordedPath = relative.string();
    }
    if (!trashEnsureFolder(files, trashFolder / "files", 0700) || !trashEnsureFolder(files, trashFolder / "info", 0700))
        throw trashRefusal(item, "the Trash folder cannot be used.");

    // Built once, as neither the path nor the date depends on the number tried.
    const std::string text = infoText(recordedPath, trashDeletionDate());
    for (int attempt = 1; attempt <= trashNameAttempts; ++attempt) {
        const std::string name = candidateName(nameAs, attempt);
        const fs::path info = trashFolder / "info" / (name + ".trashinfo");
        const fs::path trashedAs = trashFolder / "files" / name;
        // Names in use stay as they are; the info file then claims a free
        // one first, as the desktop's Trash standard asks.
        if (files.kind(info) != CardFileManager::Kind::missing ||
            files.kind(trashedAs) != CardFileManager::Kind::missing)
            continue;
        try {
            files.writeNewFile(info, text);
        } catch (const CardFileError& error) {
            // Another program took the name after the check above; the existing info file is not
            // ours and stays.
            if (error.isExists()) continue;
            // A write that failed midway may have left part of the file behind.
            trashRemoveOwnInfo(files, info);
            throw trashRefusal(item, trashReason(error));
        }
        try {
            files.moveItem(item, trashedAs);
        } catch (const CardFileError& error) {
            // A move that happened although it was reported as failed counts.
            if (files.kind(item) == CardFileManager::Kind::missing &&
                files.kind(trashedAs) != CardFileManager::Kind::missing)
                return {trashedAs, name, info};
            // Removed before the next number is tried, or this name would stay claimed with no
            // item behind it.
            trashRemoveOwnInfo(files, info);
            if (error.isExists()) continue;
            throw trashRefusal(item, trashReason(error));
        }
        return {trashedAs, name, info};
    }
    throw trashRefusal(item, "the Trash holds too many items of that name.");
}

}  // namespace velk
