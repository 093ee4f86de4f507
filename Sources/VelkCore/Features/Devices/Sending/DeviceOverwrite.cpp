/*
 * Replaces items on a card in steps that can be undone. Preparing puts checked copies under hidden
 * names and queues them; commit then moves the old items aside and the new ones into place, noting
 * each move. If either step throws, the caller is to run rollback, which walks the moves backwards
 * and then clears up through finish; after a good commit, finish alone deletes what was set aside.
 * The list of created items is what finish may remove, less those rollback marks as kept because
 * they may still hold an old sample.
 */
#include "VelkCore/Features/Devices/Sending/DeviceOverwrite.hpp"

#include <algorithm>
#include <utility>

#include "VelkCore/Features/Devices/Drives/DeviceSendError.hpp"
#include "VelkCore/Support/Files/Cards/CardFileManager.hpp"
#include "VelkCore/Support/Logging/Log.hpp"
#include "VelkCore/Support/Text/RandomUUID.hpp"

namespace velk {

namespace fs = std::filesystem;

namespace {

constexpr unsigned overwriteFolderPermissions = 0777;

// A path ending in "/" has an empty file name, and the hidden names are built from file names, so
// "/card/A/" becomes "/card/A". A lone "/" stays as it is.
fs::path overwritePlainPath(const fs::path& path) {
    std::string text = path.string();
    if (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

// One error type for the writers: a taken name is `exists`, anything else
// the failed item and the system's words.
DeviceSendError overwriteError(const CardFileError& error) {
    const std::string name = error.item().filename().string();
    if (error.isExists()) return DeviceSendError::exists(name);
    return DeviceSendError::failed(error.what());
}

// Whatever is at `name` before this call makes it is someone else's: it is
// refused as taken and never joins what the call clears away. (The writer
// holds the drive's write turn, so nothing of ours appears in between.)
void overwriteRequireFree(CardFileManager& files, const fs::path& name) {
    if (files.kind(name) != CardFileManager::Kind::missing) throw DeviceSendError::exists(name.filename().string());
}

// Compares text only, without asking the drive. The added "/" keeps "/card/ab" from counting as
// inside "/card/a".
bool overwriteLiesIn(const fs::path& item, const fs::path& folder) {
    const std::string inner = item.string();
    const std::string outer = folder.string();
    return inner == outer || inner.starts_with(outer + "/");
}

}  // namespace

DeviceOverwrite::DeviceOverwrite(CardFileManager& files, std::string stamp) : files_(files), stamp_(std::move(stamp)) {}

std::string DeviceOverwrite::newStamp() { return randomUUIDString().substr(0, 8); }

// Only the message uses `file`; the comparison is between `from` and `copy`. Callers record the
// copy, or the folder around it, as created before this runs, so a mismatch still gets cleared
// away.
void DeviceOverwrite::verifyCopy(const fs::path& file, const fs::path& from, const fs::path& copy) {
    bool equal = false;
    try {
        equal = files_.contentsEqual(from, copy);
    } catch (const CardFileError& error) {
        throw overwriteError(error);
    }
    if (!equal)
        throw DeviceSendError::failed("The copy of " + file.filename().string() +
                                        " on the stick did not match, so nothing was replaced.");
}

// The copy is made in the destination's own folder, so commit needs just a move there and no
// second copying. With stamp "1a2b3c4d", "/card/Bank/a.wav" is staged as
// "/card/Bank/.velk-new-1a2b3c4d-a.wav".
void DeviceOverwrite::prepareFile(const fs::path& file, const fs::path& destinationFile,
                                  std::vector<fs::path> oldItems, const fs::path& readFrom) {
    const fs::path destination = overwritePlainPath(destinationFile);
    const fs::path temporary = destination.parent_path() / (".velk-new-" + stamp_ + "-" + destination.filename().string());
    const fs::path from = overwritePlainPath(readFrom.empty() ? file : readFrom);
    overwriteRequireFree(files_, temporary);
    try {
        files_.copyFile(from, temporary);
    } catch (const CardFileError& error) {
        // The name was free: whatever a failed copy left there is its own.
        if (!error.isExists()) created_.push_back(temporary);
        throw overwriteError(error);
    }
    created_.push_back(temporary);
    verifyCopy(overwritePlainPath(file), from, temporary);
    // Queued last, so commit sees only copies that matched their source.
    pending_.push_back({destination, temporary, std::move(oldItems)});
}

// Like prepareFile, but the item that commit moves is a whole folder with the sample inside. The
// sample takes its name from `file` even when its bytes come from `readFrom`.
void DeviceOverwrite::prepareChannelFolder(const fs::path& file, const fs::path& channelFolder,
                                           std::vector<fs::path> oldItems, const fs::path& readFrom) {
    const fs::path destination = overwritePlainPath(channelFolder);
    const fs::path temporary = destination.parent_path() / (".velk-new-" + stamp_ + "-" + destination.filename().string());
    overwriteRequireFree(files_, temporary);
    try {
        files_.makeFolder(temporary, overwriteFolderPermissions);
    } catch (const CardFileError& error) {
        // A folder that appeared although the call failed is ours to remove, but one reported as
        // already existing is not.
        if (!error.isExists()) created_.push_back(temporary);
        throw overwriteError(error);
    }
    created_.push_back(temporary);
    const fs::path named = overwritePlainPath(file);
    const fs::path from = overwritePlainPath(readFrom.empty() ? file : readFrom);
    const fs::path copy = temporary / named.filename();
    try {
        files_.copyFile(from, copy);
    } catch (const CardFileError& error) {
        throw overwriteError(error);  // the copy lies in the folder made above
    }
    verifyCopy(named, from, copy);
    pending_.push_back({destination, temporary, std::move(oldItems)});
}

// Each move made is recorded in order, because rollback can only undo what is listed here.
void DeviceOverwrite::move(const fs::path& from, const fs::path& to) {
    try {
        files_.moveItem(from, to);
    } catch (const CardFileError& error) {
        // A move the system reports as failed may still have happened (a
        // flush failing after the rename): recorded, rollback undoes it.
        if (!error.isExists() && files_.kind(from) == CardFileManager::Kind::missing &&
            files_.kind(to) != CardFileManager::Kind::missing)
            moves_.push_back({from, to});
        throw overwriteError(error);
    }
    moves_.push_back({from, to});
}

// For each replacement the old items leave before the new one arrives, since the new one may need
// the very name an old one has. A throw midway leaves earlier replacements in place until rollback
// is called.
void DeviceOverwrite::commit() {
    std::set<fs::path> asideFolders;
    for (const Replacement& replacement : pending_) {
        const fs::path parent = replacement.destination.parent_path();
        if (!replacement.oldItems.empty()) {
            const fs::path aside = parent / (".velk-old-" + stamp_);
            // One set-aside folder serves all replacements with the same parent. Without this
            // check the second of them would find the folder made for the first and refuse it as
            // taken.
            if (!asideFolders.contains(aside)) {
                overwriteRequireFree(files_, aside);
                try {
                    files_.makeFolder(aside, overwriteFolderPermissions);
                } catch (const CardFileError& error) {
                    if (!error.isExists()) created_.push_back(aside);
                    throw overwriteError(error);
                }
                asideFolders.insert(aside);
                created_.push_back(aside);
            }
            for (std::size_t i = 0; i < replacement.oldItems.size(); ++i) {
                const fs::path old = overwritePlainPath(replacement.oldItems[i]);
                // The destination's name and the index keep items apart in the shared folder:
                // "kick.wav", the first old item of "3.wav", becomes "3.wav-0-kick.wav".
                move(old, aside / (replacement.destination.filename().string() + "-" + std::to_string(i) + "-" +
                                   old.filename().string()));
            }
        }
        move(replacement.newItem, replacement.destination);
    }
    // With nothing queued there is no last element to take a folder from.
    if (pending_.empty()) return;
    try {
        // One flush, through the last destination's folder, stands for the whole batch, so the
        // destinations must lie on one volume.
        files_.syncVolume(pending_.back().destination.parent_path());
    } catch (const CardFileError& error) {
        throw overwriteError(error);
    }
}

// Undoes the newest move first: the new item has to leave the destination before the old one can
// return to that name. A move that cannot be undone is logged and noted, and the rest are still
// tried.
std::vector<fs::path> DeviceOverwrite::rollback() {
    std::vector<fs::path> stranded;
    for (auto it = moves_.rbegin(); it != moves_.rend(); ++it) {
        try {
            files_.moveItem(it->to, it->from);
            continue;
        } catch (const CardFileError& error) {
            Log::goingPast(Log::squid(), "putting an item back on the card", error);
        }
        stranded.push_back(it->to);
        // finish removes created folders with their contents, so the one holding a stranded item
        // is marked to stay. An item stranded at its final destination lies in no created folder
        // and needs no mark.
        const auto holder = std::find_if(created_.begin(), created_.end(),
                                         [&](const fs::path& item) { return overwriteLiesIn(it->to, item); });
        if (holder != created_.end()) kept_.insert(*holder);
    }
    // Gathered from the last move to the first, so turned round to give move order.
    std::reverse(stranded.begin(), stranded.end());
    if (!moves_.empty()) {
        try {
            files_.syncVolume(moves_.front().from.parent_path());
        } catch (const CardFileError& error) {
            // Until the moves back are known to be on the card, the set-aside
            // folders stay with whatever they still hold.
            Log::goingPast(Log::squid(), "flushing the card after putting items back", error);
            for (const fs::path& item : created_) {
                if (item.filename().string().starts_with(".velk-old-")) kept_.insert(item);
            }
        }
    }
    // New items moved back are under their hidden names again, and this removes them.
    finish();
    return stranded;
}

// After a commit that threw, call rollback and not this directly: the set-aside folders would be
// deleted with the old samples in them. A failed removal is logged and the next item is tried.
void DeviceOverwrite::finish() {
    for (const fs::path& item : created_) {
        if (kept_.contains(item)) continue;
        if (files_.kind(item) == CardFileManager::Kind::missing) continue;  // moved to its final name
        try {
            files_.removeItem(item);
        } catch (const CardFileError& error) {
            Log::goingPast(Log::squid(), "clearing away a temporary item on the card", error);
        }
    }
}

std::optional<std::string> DeviceOverwrite::strandedSentence(const std::vector<fs::path>& places,
                                                             const fs::path& volume) {
    if (places.empty()) return std::nullopt;
    // Worked out from the text of the paths: "/card/Bank/x" on "/card" is shown as "Bank/x". A
    // place outside the drive gives an empty result or one starting with "..", and is shown in
    // full.
    const fs::path relative = places.front().lexically_relative(overwritePlainPath(volume));
    const std::string shown = relative.empty() || relative.string().starts_with("..") ? places.front().string()
                                                                                       : relative.string();
    if (places.size() == 1) return "The old sample could not be put back. It is in " + shown + " on the drive.";
    return std::to_string(places.size()) + " old samples could not be put back. The first is in " + shown +
           " on the drive.";
}

}  // namespace velk
