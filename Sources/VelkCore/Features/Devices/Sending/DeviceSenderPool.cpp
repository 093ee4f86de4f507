// DeviceSender::sendToPool: loose samples into one folder of a device's
// Pool. The destination is checked and every sample staged on the computer
// before the card is touched; folders and files are then made only where
// nothing was, each file under the first free name, and the send counts
// only once every copy reads back the same after a flush. A failure removes
// exactly what this send made.

#include <string>
#include <vector>

#include "VelkCore/Features/Devices/Cards/DeviceStick.hpp"
#include "VelkCore/Features/Devices/Drives/DeviceSendError.hpp"
#include "VelkCore/Features/Devices/Sending/CardFilesLister.hpp"
#include "VelkCore/Features/Devices/Sending/DeviceSender.hpp"
#include "VelkCore/Features/Devices/Sending/DeviceSource.hpp"
#include "VelkCore/Features/Devices/Sending/NewCardItems.hpp"
#include "VelkCore/Features/Devices/Sending/SendStaging.hpp"
#include "VelkCore/Support/Files/Cards/CardFileManager.hpp"
#include "VelkCore/Support/Logging/Log.hpp"
#include "VelkCore/Support/Text/UnicodeText.hpp"

namespace velk {

namespace fs = std::filesystem;

namespace {

// Enough for any folder the module can browse.
constexpr int poolNameAttempts = 10000;

// Shared by each refusal in sendToPoolTracked that finds the typed folder leading out of the Pool
// or through something that is not a folder.
constexpr const char* poolOutsideSentence = "That is not a sample or folder inside the Pool.";

// Guards the path that sendToPoolTracked builds name by name. Appending a name that begins with a
// slash to an fs::path replaces everything before it, and ".." would climb out, so either could
// move the destination away from the volume.
bool poolPlainName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// "Kick.wav", "Kick 2.wav", "Kick 3.wav"… for attempt 1, 2, 3…
std::string poolCandidateName(const std::string& stem, const std::string& extension, int attempt) {
    const std::string numbered = attempt == 1 ? stem : stem + " " + std::to_string(attempt);
    // Without an extension no dot is added, so attempt 2 for "Kick" gives "Kick 2" and not "Kick
    // 2.".
    return extension.empty() ? numbered : numbered + "." + extension;
}

}  // namespace

std::vector<fs::path> DeviceSender::makeFolders(const fs::path& folder, CardFileManager& files) {
    std::vector<fs::path> made;
    try {
        // The manager fills the list with the folders it had to make. Its CardFileError is turned
        // into a DeviceSendError below, the one type that the undo in sendToPoolTracked catches.
        files.makeFolders(folder, made);
    } catch (const CardFileError& error) {
        throw DeviceSendError::failed(error.what());
    }
    return made;
}

std::vector<fs::path> DeviceSender::sendToPool(const std::vector<DeviceSource>& sources,
                                                   const std::optional<std::string>& set, const std::string& subfolder,
                                                   const fs::path& volume, CardFileManager& files) const {
    // Runs the whole tracked send and drops the list of created folders, for callers that need
    // only the sample paths, which are in the order of the sources.
    return sendToPoolTracked(sources, set, subfolder, volume, files).written;
}

// Works in two halves. Up to the NewCardItems line a refusal goes straight to the caller with its
// own case, such as invalid, missing or folderFull. From there on a DeviceSendError first undoes
// what was made and then arrives as a plain failure. The index i ties sources, staged and
// result.written together throughout, so the three must stay in the same order.
DeviceSender::PoolWrite DeviceSender::sendToPoolTracked(const std::vector<DeviceSource>& sources,
                                                              const std::optional<std::string>& set,
                                                              const std::string& subfolder, const fs::path& volume,
                                                              CardFileManager& files) const {
    if (sources.empty()) throw DeviceSendError::invalid("Add at least one sample.");
    requireVolume(volume, files);
    const std::string device = layout_.shortName();
    const std::string poolName = layout_.poolFolder();
    const DevicePoolLayout pool = layout_.poolLayout();
    CardFilesLister lister(files);
    const DeviceStick stick(layout_);
    // poolIsPerSet counts only for a layout that supports a Pool at all.
    const bool perSet = layout_.supportsPool() && pool.poolIsPerSet;
    if (perSet) {
        if (!set || set->empty())
            throw DeviceSendError::invalid("Choose a set: " + device + " keeps a separate " + poolName +
                                             " folder in each one.");
        // The set is looked up before its Pool folder so that the two cases get different
        // messages. Neither folder is made here: a set without a Pool folder ends the send.
        if (!stick.setURL(*set, volume, lister)) throw DeviceSendError::missing("Set " + *set);
        if (!stick.poolURL(volume, set, lister))
            throw DeviceSendError::invalid("Set " + *set + " has no " + poolName +
                                             " folder, so nothing was sent. Nothing was made.");
    } else if (layout_.supportsPool() && pool.poolAtRoot && !layout_.pool()->looseFiles) {
        // With the Pool at the root and no loose files allowed, an empty path would mean the top
        // of the card, so at least one folder name is required.
        const std::vector<std::string> names = layout_.poolPath(subfolder);
        if (names.empty())
            throw DeviceSendError::invalid("Choose a folder for the samples: " + device +
                                             " reads samples from folders, not from the top of the card.");
        // Where the folders are fixed, the path must be exactly one of them: a known folder
        // followed by a second name has two names and is refused, as is a single unknown name.
        if (!pool.fixedPoolFolders.empty() && (names.size() != 1 || !layout_.fixedPoolFolder(names.front())))
            throw DeviceSendError::invalid(device + " reads only its " +
                                             std::to_string(pool.fixedPoolFolders.size()) +
                                             " fixed folders; choose one of them, not a folder inside one.");
        // The first name is enough to decide, since everything deeper lies inside that top folder.
        if (layout_.isDeviceFolder(names.front()))
            throw DeviceSendError::invalid("\u201C" + names.front() + "\u201D is a folder " + device +
                                             " keeps for itself, so no samples are sent there.");
    }

    // A name the device's own rules let through must still be a plain name,
    // and the folder must lie inside the Pool through real folders only.
    for (std::size_t start = 0; start <= subfolder.size();) {
        // Each part between slashes is looked at after trimming, so " .. " is caught as well as
        // "..". For "Drums/../X" the parts are "Drums" and then "..", which throws. The loop
        // condition uses <= so that an empty subfolder or a trailing slash simply yields one empty
        // part, which passes here.
        std::size_t slash = subfolder.find('/', start);
        if (slash == std::string::npos) slash = subfolder.size();
        const std::string part(UnicodeText::trimmingWhitespaces(std::string_view(subfolder).substr(start, slash - start)));
        if (part == "." || part == "..") throw DeviceSendError::invalid(poolOutsideSentence);
        start = slash + 1;
    }
    const DeviceStick::TypedPoolFolder destination = stick.poolFolder(subfolder, volume, set, lister);
    // The set's and the Pool's own folders come first.
    const std::size_t above =
        perSet ? 2 : (layout_.supportsPool() && !pool.poolAtRoot && !layout_.poolIsLooseFiles() ? 1 : 0);
    fs::path walked = layout_.rootURL(volume);
    for (std::size_t i = 0; i < destination.names.size(); ++i) {
        const std::string& name = destination.names[i];
        if (!poolPlainName(name)) throw DeviceSendError::invalid(poolOutsideSentence);
        // The path is checked level by level, because looking only at its end would not show that
        // a folder on the way is a link. A missing level is fine: it is made later, once
        // everything is staged.
        walked /= name;
        const CardFileManager::Kind kind = files.kind(walked);
        if (kind == CardFileManager::Kind::missing) continue;
        if (kind != CardFileManager::Kind::folder) throw DeviceSendError::invalid(poolOutsideSentence);
    }
    // Fewer names than the fixed folders above means that the destination does not even reach the
    // Pool's own folder.
    if (destination.names.size() < above) throw DeviceSendError::invalid(poolOutsideSentence);
    const fs::path folder = walked;

    std::int64_t existing = 0;
    // No listing leaves the count at zero, as for a folder that has yet to be made. Names starting
    // with a dot are not counted against the limit.
    if (const auto listed = files.contents(folder)) {
        for (const std::string& name : *listed)
            if (!name.starts_with('.')) ++existing;
    }
    const std::int64_t limit = layout_.maxEntriesPerFolder();
    // The whole send must fit, not just its first sample. With a limit of 100 and 98 visible
    // entries, two sources make 100 and pass, while three make 101 and are refused.
    if (limit < existing + static_cast<std::int64_t>(sources.size())) {
        std::string shown;
        for (const std::string& name : destination.names) shown += (shown.empty() ? "" : "/") + name;
        throw DeviceSendError::folderFull(shown, limit);
    }

    SendStaging staging(*this, SendStaging::Reads::pool);
    std::vector<fs::path> staged;
    const bool convert = layout_.audio().convert;
    for (std::size_t i = 0; i < sources.size(); ++i)
        staged.push_back(staging.stage(sources[i], static_cast<std::int64_t>(i) + 1, std::to_string(i), convert));
    // The bytes needed are known only once every sample is staged, so the space check cannot move
    // up. The folder check comes last, right before the first write, because staging may have
    // taken a while.
    requireSpace(staging.bytes(), volume, files);
    requireRealFolders(folder, volume);

    // Declared outside the try block so that the handler can still reach it and remove what it
    // recorded.
    NewCardItems made(files);
    PoolWrite result;
    try {
        made.makeFolders(folder, false);
        // Taken before the first copy, so the sample files do not end up among the created
        // folders.
        result.createdFolders = made.made();
        for (std::size_t i = 0; i < sources.size(); ++i) {
            const std::string stem = layout_.cleanFileStem(sources[i].name, "Sample");
            const std::string stagedExtension = staged[i].extension().string();
            // path::extension() keeps its dot, so ".aif" becomes "aif". The empty case is handled
            // apart because substr(1) on an empty string throws.
            const std::string extension =
                convert ? "wav" : (stagedExtension.empty() ? std::string() : stagedExtension.substr(1));
            std::optional<fs::path> placed;
            // The copy itself finds out whether a name is free; there is no separate look
            // beforehand that could be outdated by the time of writing. Two sources both called
            // "Kick" thus become "Kick.wav" and "Kick 2.wav" in an empty folder, the second
            // meeting the first one's file.
            for (int attempt = 1; attempt <= poolNameAttempts && !placed; ++attempt) {
                const fs::path candidate = folder / poolCandidateName(stem, extension, attempt);
                try {
                    made.copyUnread(staging.readFrom(staged[i]), candidate);
                    placed = candidate;
                } catch (const DeviceSendError& error) {
                    // A name taken, even meanwhile, moves on to the next one.
                    if (error.which() != DeviceSendError::Case::exists) throw;
                }
            }
            // Thrown inside the try block, so running out of names also undoes the samples already
            // copied.
            if (!placed) throw DeviceSendError::failed("The folder holds too many samples of the name " + stem + ".");
            result.written.push_back(*placed);
        }
        // All copies are flushed before the first is compared, so the read-back checks what was
        // handed to the card.
        made.flush(volume);
        for (std::size_t i = 0; i < sources.size(); ++i) {
            // Starts as false so that a read error, which is only logged below, counts as a
            // mismatch and undoes the send.
            bool equal = false;
            try {
                // These are the paths given to copyUnread, in the same order. LiveCardFileManager
                // looks up kept source bytes by that exact pair, so a swapped order would find
                // none.
                equal = files.contentsEqual(staging.readFrom(staged[i]), result.written[i]);
            } catch (const CardFileError& error) {
                Log::goingPast(Log::squid(), "reading a Pool copy back", error);
            }
            if (!equal)
                throw DeviceSendError::failed("The copy of " + result.written[i].filename().string() +
                                                " on the stick did not match, so the send was undone.");
        }
    } catch (const DeviceSendError& error) {
        // The removal runs before the new error is thrown. The message survives, but the case
        // becomes a general failure whatever it was before.
        made.removeAll(volume);
        Log::squid().error("Writing to the Pool failed; the new files were removed");
        throw DeviceSendError::failed(error.what());
    }
    Log::squid().info("Wrote " + std::to_string(result.written.size()) + " samples to the Pool");
    return result;
}

}  // namespace velk
