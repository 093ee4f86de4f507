// Carrying a set-up out: every write goes through a folder opened beneath the
// volume root, so a link swapped in after the checks cannot lead it off the
// card, and a failure removes what was made.

#include "VelkCore/Features/Devices/Setup/DriveInitializer.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "VelkCore/Features/Devices/Cards/CardListing.hpp"
#include "VelkCore/Features/Devices/Cards/DeviceStick.hpp"
#include "VelkCore/Features/Devices/Drives/DeviceSendError.hpp"
#include "VelkCore/Features/Devices/Profiles/DeviceLayout.hpp"
#include "VelkCore/Features/Devices/Volumes/UsbDrive.hpp"
#include "VelkCore/Support/Files/AtomicFileReplace.hpp"
#include "VelkCore/Support/Files/PosixError.hpp"
#include "VelkCore/Support/Text/Plural.hpp"
#include "VelkCore/Support/Text/UnicodeText.hpp"

namespace velk {

namespace fs = std::filesystem;

namespace {

constexpr const char* pointsElsewhere =
    "A folder on this drive points somewhere else on this computer, so nothing was written. Format the drive or "
    "choose another one.";

// Owns one descriptor and closes it at the end of its scope. A negative value stands for a failed
// open; it is never closed, so errno from that open is still intact when a caller tests valid().
class SetUpFD {
public:
    explicit SetUpFD(int fd) : fd_(fd) {}
    ~SetUpFD() {
        if (fd_ >= 0) ::close(fd_);
    }
    // The source is set to -1, so that the descriptor is closed only once.
    SetUpFD(SetUpFD&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    SetUpFD(const SetUpFD&) = delete;
    SetUpFD& operator=(const SetUpFD&) = delete;
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }

private:
    int fd_;
};

// One entry in the record of what this run created. undoSetUp removes exactly these, and isFolder
// selects the call that does it.
struct MadeItem {
    std::string relative;  // as written on the card
    bool isFolder = false;
};

// "A/B/C" gives "A/B". A name at the top gives ".", which opens the root itself.
std::string setUpParent(const std::string& relative) {
    const std::size_t slash = relative.rfind('/');
    return slash == std::string::npos ? std::string(".") : relative.substr(0, slash);
}

std::string setUpLeaf(const std::string& relative) {
    const std::size_t slash = relative.rfind('/');
    return slash == std::string::npos ? relative : relative.substr(slash + 1);
}

// A folder beneath the root; a way off the card is refused as such.
SetUpFD openSetUpFolder(DriveFileCalls& calls, int root, const std::string& relative) {
    // O_PATH yields a handle that serves only as the base for further calls; it cannot be read or
    // synced.
    SetUpFD fd(calls.openBeneath(root, relative.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC, 0));
    // Other failures come back as an invalid descriptor, with errno left for the caller to report.
    if (!fd.valid() && (errno == EXDEV || errno == ELOOP)) throw DeviceSendError::invalid(pointsElsewhere);
    return fd;
}

// A failure gives nothing, which never equals the expected text, so callers treat an unreadable
// file as a wrong one. O_NOFOLLOW refuses a link in the file's place.
std::optional<std::string> readSetUpFile(DriveFileCalls& calls, int folder, const std::string& name) {
    SetUpFD fd(calls.openAt(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC, 0));
    if (!fd.valid()) return std::nullopt;
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
        if (got < 0) return std::nullopt;
        if (got == 0) return text;
        text.append(buffer, static_cast<std::size_t>(got));
    }
}

void writeSetUpBytes(DriveFileCalls& calls, int fd, std::string_view text) {
    // write may take fewer bytes than it is given: if 4 of 10 are written, the loop goes on with
    // the remaining 6.
    while (!text.empty()) {
        const ssize_t wrote = calls.write(fd, text.data(), text.size());
        if (wrote < 0) {
            if (errno == EINTR) continue;
            throw PosixError("write", errno);
        }
        text.remove_prefix(static_cast<std::size_t>(wrote));
    }
    // EINVAL and ENOTSUP are let through, since they mean that syncing is not supported here
    // rather than that data was lost.
    if (calls.fsync(fd) != 0 && errno != EINVAL && errno != ENOTSUP) throw PosixError("fsync", errno);
}

// The folders holding what was made, deepest first, so each new name is on
// the card before set-up says it is done (the file's bytes were flushed as
// it was written).
void flushSetUpFolders(DriveFileCalls& calls, int root, const std::vector<MadeItem>& made) {
    std::vector<std::string> folders;
    // For "A", "A/B" and "A/B/f" the parents collected are "A/B", "A" and ".", each once.
    for (auto item = made.rbegin(); item != made.rend(); ++item) {
        const std::string parent = setUpParent(item->relative);
        if (std::find(folders.begin(), folders.end(), parent) == folders.end()) folders.push_back(parent);
    }
    std::stable_sort(folders.begin(), folders.end(), [](const std::string& a, const std::string& b) {
        const auto depth = [](const std::string& path) {
            // "." has no slash but is the root, so it must rank above "A", which has depth 1.
            return path == "." ? 0 : 1 + std::count(path.begin(), path.end(), '/');
        };
        return depth(a) > depth(b);
    });
    for (const std::string& folder : folders) {
        // Opened for reading because fsync fails on an O_PATH descriptor.
        SetUpFD fd(calls.openBeneath(root, folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0));
        if (!fd.valid()) throw PosixError("open", errno);
        if (calls.fsync(fd.get()) != 0 && errno != EINVAL && errno != ENOTSUP) throw PosixError("fsync", errno);
    }
}

// A new file of `text` at `name`, never over anything: written under a hidden
// name, checked, then renamed without replacing.
void writeSetUpFile(DriveFileCalls& calls, int root, const std::string& name, const std::string& text) {
    const std::string staging = AtomicFileReplace::temporaryName();
    {
        // The inner scope closes the file before it is read back and renamed.
        SetUpFD fd(calls.openAt(root, staging.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (!fd.valid()) throw PosixError("open", errno);
        try {
            writeSetUpBytes(calls, fd.get(), text);
        } catch (const PosixError&) {
            // The error already holds its errno value, so the removal cannot change what is
            // reported.
            calls.unlinkAt(root, staging.c_str());
            throw;
        }
    }
    if (readSetUpFile(calls, root, staging) != text) {
        calls.unlinkAt(root, staging.c_str());
        throw DeviceSendError::failed("The file \u201C" + name + "\u201D was not as expected after it was made.");
    }
    // The rename makes the name appear with its checked content in one step, and fails if the name
    // is already taken.
    if (calls.renameNoReplace(root, staging.c_str(), name.c_str()) == 0) return;
    // Saved first, because the removal of the hidden file may overwrite errno.
    const int error = errno;
    calls.unlinkAt(root, staging.c_str());
    // A taken name (EEXIST) ends here as an error. Only EINVAL, the sign that the file system
    // lacks this kind of rename, goes on to the fallback.
    if (error != EINVAL) throw PosixError("rename", error);
    // A file system without exclusive renames: the name is made exclusively.
    SetUpFD fd(calls.openAt(root, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!fd.valid()) throw PosixError("open", errno);
    writeSetUpBytes(calls, fd.get(), text);
}

// Removes what set-up made, newest first: its own file, and each folder only
// while it is empty. The items that stay.
std::vector<std::string> undoSetUp(DriveFileCalls& calls, int root, const std::vector<MadeItem>& made) {
    std::vector<std::string> left;
    // Newest first empties a folder before its own turn comes: "A/B" must go before "A", since
    // only empty folders can be removed.
    for (auto item = made.rbegin(); item != made.rend(); ++item) {
        SetUpFD parent(calls.openBeneath(root, setUpParent(item->relative).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC, 0));
        if (!parent.valid()) {
            // ENOENT means that the parent is gone and the item with it, so nothing is left to
            // report.
            if (errno != ENOENT) left.push_back(item->relative);
            continue;
        }
        const std::string leaf = setUpLeaf(item->relative);
        const int rc = item->isFolder ? calls.removeFolderAt(parent.get(), leaf.c_str())
                                      : calls.unlinkAt(parent.get(), leaf.c_str());
        if (rc != 0 && errno != ENOENT) left.push_back(item->relative);
    }
    // Back to the order of creation for the message.
    std::reverse(left.begin(), left.end());
    return left;
}

// Callers put this in the middle of a sentence and add their own full stop, so "Disk full."
// becomes "Disk full".
std::string setUpCause(const Error& error) {
    std::string text = error.what();
    if (text.ends_with('.')) text.pop_back();
    return text;
}

// The name the card already has for `component` in `folder`, ignoring case.
std::optional<std::string> existingSetUpName(CardLister& lister, const fs::path& folder, const std::string& component) {
    // If the card has "samples" and the profile asks for "Samples", the folder already there is
    // used under its own spelling.
    for (const CardEntry& entry : lister.list(folder, false).entries)
        if (UnicodeText::equalIgnoringCase(entry.name, component)) return entry.name;
    return std::nullopt;
}

// Goes down one component at a time and makes those that are missing. Each parent is opened anew
// from the root, so every step is held beneath it. Only folders created here enter `made`; those
// that were already there are never removed by an undo.
void makeSetUpFolder(DriveFileCalls& calls, int root, const fs::path& volume, const std::string& folder,
                     CardLister& lister, std::vector<MadeItem>& made) {
    std::string path;  // as written on the card
    for (const std::string& component : CardFiles::components(folder)) {
        // Checked before the card is listed at this level or anything is made there.
        if (!UsbDrive::staysInside(volume, volume / path / component)) throw DeviceSendError::invalid(pointsElsewhere);
        const SetUpFD parent = openSetUpFolder(calls, root, path.empty() ? "." : path);
        if (!parent.valid()) throw PosixError("open", errno);
        std::optional<std::string> name = existingSetUpName(lister, volume / path, component);
        if (!name) {
            name = component;
            // A folder that appeared meanwhile is used, not counted as made;
            // whatever it is, the check below opens it as a folder.
            if (calls.mkdirAt(parent.get(), component.c_str(), 0777) == 0)
                made.push_back({path.empty() ? component : path + "/" + component, true});
            else if (errno != EEXIST)
                throw PosixError("mkdir", errno);
        }
        // Continues with the spelling on the card, so that later paths and the record in `made`
        // match the real names.
        path = path.empty() ? *name : path + "/" + *name;
    }
    // Also catches a plain file that has the last component's name, since O_DIRECTORY refuses to
    // open it.
    if (!openSetUpFolder(calls, root, path.empty() ? "." : path).valid())
        throw DeviceSendError::failed("The folder \u201C" + folder + "\u201D was not there after it was made.");
}

}  // namespace

// Returns the paths that were created, or an empty list when the plan calls for nothing to be
// made. If a step fails with one of the two error types caught below, what was made is removed and
// a DeviceSendError is thrown.
std::vector<std::string> DriveInitializer::initialize(const fs::path& volume, std::string_view fileSystem,
                                                      CardLister& lister, DriveFileCalls& calls) const {
    const Plan planned = plan(volume, fileSystem, lister, calls);
    if (planned.problem) throw DeviceSendError::failed(*planned.problem);
    if (planned.remembersOnly || (planned.create.empty() && planned.createFiles.empty())) return {};

    // Stays open for the whole run as the base of the writes and of the undo.
    const SetUpFD root(::open(volume.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!root.valid())
        throw DeviceSendError::failed("Could not set up the drive: " + setUpCause(PosixError("open", errno)) +
                                        ". Nothing was left behind.");

    std::vector<MadeItem> made;
    // The sentence a failure ends in once what was made is removed.
    const auto undone = [&](const Error& cause) -> std::optional<DeviceSendError> {
        const std::vector<std::string> left = undoSetUp(calls, root.get(), made);
        if (!left.empty())
            return DeviceSendError::failed("Could not set up the drive: " + setUpCause(cause) +
                                             ". These items could not be removed: " + localizedList(left) + ".");
        return std::nullopt;
    };
    try {
        for (const std::string& folder : planned.create) makeSetUpFolder(calls, root.get(), volume, folder, lister, made);
        const auto file = device.setUpFile();
        // The file is written only when the plan lists it.
        if (file && std::find(planned.createFiles.begin(), planned.createFiles.end(), file->name) !=
                        planned.createFiles.end()) {
            writeSetUpFile(calls, root.get(), file->name, file->text);
            // Recorded only once the write has succeeded, so that an undo cannot delete a file
            // that already had this name, and before the check below, so that a mismatch still
            // removes it.
            made.push_back({file->name, false});
            // Read again under its final name, because the fallback without a rename has not been
            // read back yet.
            if (readSetUpFile(calls, root.get(), file->name) != file->text)
                throw DeviceSendError::failed("The file \u201C" + file->name +
                                                "\u201D was not as expected after it was made.");
        }
        flushSetUpFolders(calls, root.get(), made);
        // The finished card must pass as one for this device; if it does not, everything made is
        // undone.
        if (!DeviceStick(device.layout()).isForDevice(volume, lister))
            throw DeviceSendError::failed("The drive was not recognized as one for " + device.shortName +
                                            " after it was set up.");
    } catch (const DeviceSendError& error) {
        // Leftovers replace the error with one that names them and still gives the cause.
        // Otherwise the original goes on unchanged, as it is already a full sentence.
        if (auto left = undone(error)) throw *left;
        throw;
    } catch (const PosixError& error) {
        // A system error holds only a bare cause, so it is wrapped in a sentence. The claim that
        // nothing was left is reached only when the undo removed everything.
        if (auto left = undone(error)) throw *left;
        throw DeviceSendError::failed("Could not set up the drive: " + setUpCause(error) +
                                        ". Nothing was left behind.");
    }
    std::vector<std::string> created;
    created.reserve(made.size());
    // In the order of creation, so a folder comes before what was made inside it.
    for (const MadeItem& item : made) created.push_back(item.relative);
    return created;
}

}  // namespace velk
