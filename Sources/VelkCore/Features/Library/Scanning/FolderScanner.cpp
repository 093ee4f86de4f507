/*
 * Lists the audio files below a folder with size, modification time and, where possible, a file
 * number. scanResult resolves and checks the root, then tries the bulk walk, which reads folder
 * records with getdents64 and asks statx only about promising entries. If the file system refuses
 * those calls, the partial list is dropped and scanWithFileManager starts over with ordinary
 * calls. Both walks share the name rules, the progress reports and the cancel check.
 */
#include "VelkCore/Features/Library/Scanning/FolderScanner.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>

#include "VelkCore/Features/Library/Scanning/FolderWalk.hpp"
#include "VelkCore/Support/Audio/AudioFileSupport.hpp"
#include "VelkCore/Support/Files/FileName.hpp"
#include "VelkCore/Support/Text/UnicodeText.hpp"

namespace velk::FolderScanner {

namespace {

// Folders that are one thing to their user (applications, plug-ins, project
// packages): their insides are never listed as sounds.
constexpr std::array<std::string_view, 10> packageExtensions{"app",  "bundle", "framework", "plugin", "component",
                                                             "vst",  "vst3",   "clap",      "logicx", "band"};

// What a file system answers when it does not offer getdents64 or statx.
bool refusesBulkReads(int error) { return error == ENOTSUP || error == EOPNOTSUPP || error == EINVAL || error == ENOSYS; }

// The 2,000-file progress rule with its closing report.
class Progress {
public:
    // Holds a reference, so the callback must outlive this object.
    explicit Progress(const OnFound& onFound) : onFound_(onFound) {}

    void found(std::int64_t count) {
        if (onFound_ && count - lastReported_ >= progressStep) report(count);
    }
    // Reports the remainder since the last step. A total that was just reported is not repeated,
    // and a scan that found nothing reports nothing, because the last count starts at 0.
    void finish(std::int64_t count) {
        if (onFound_ && count != lastReported_) report(count);
    }

private:
    void report(std::int64_t count) {
        lastReported_ = count;
        onFound_(count);
    }

    const OnFound& onFound_;
    std::int64_t lastReported_ = 0;
};

// An empty function means that the scan cannot be canceled.
bool canceled(const IsCanceled& isCanceled) { return isCanceled && isCanceled(); }

std::optional<dev_t> deviceOf(const std::string& path) {
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    return info.st_dev;
}

// Without the root's device there is nothing to compare with, so files go without a number instead
// of carrying one that may belong to another file system.
std::optional<std::int64_t> numberOn(std::uint64_t inode, dev_t device, const std::optional<dev_t>& rootDevice) {
    if (!rootDevice) return std::nullopt;
    return fileNumber(inode, device, *rootDevice);
}

// A folder still to be read: the path that opens it, and the prefix for its files, which is empty
// for the root and otherwise ends with "/".
struct WorkItem {
    std::string absPath;
    std::string relPrefix;
};

// Walks the tree with its own stack instead of recursion, so depth costs heap and not call stack,
// and one buffer is enough. It keeps references to the callbacks and calls, which must outlive it,
// and run hands its list away, so an object serves one scan.
class BulkWalk {
public:
    BulkWalk(const std::string& rootPath, const IsCanceled& isCanceled, const OnFound& onFound,
             const BulkReadCalls& calls)
        : isCanceled_(isCanceled), progress_(onFound), calls_(calls), rootDevice_(deviceOf(rootPath)) {
        stack_.push_back(WorkItem{rootPath, {}});
    }

    std::optional<std::vector<ScannedFile>> run() {
        // One 64 KiB buffer serves every folder; 8-byte alignment suits the
        // records' 64-bit fields.
        buffer_ = std::make_unique<std::uint64_t[]>(bulkBufferSize / sizeof(std::uint64_t));
        bool isRoot = true;
        while (!stack_.empty()) {
            WorkItem item = std::move(stack_.back());
            stack_.pop_back();
            // Only the root may be opened through a link; the folders below it get O_NOFOLLOW.
            const int fd = ::open(item.absPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (isRoot ? 0 : O_NOFOLLOW));
            isRoot = false;
            if (fd < 0) continue;  // an unreadable folder is passed over
            const Outcome outcome = readFolder(fd, item);
            ::close(fd);
            // A refusal discards what was found so far, since a partial list would look complete.
            // Canceling instead leaves the loop and returns the files found up to then.
            if (outcome == Outcome::refused) return std::nullopt;
            if (outcome == Outcome::canceled) break;
        }
        progress_.finish(static_cast<std::int64_t>(found_.size()));
        return std::move(found_);
    }

private:
    enum class Outcome { done, canceled, refused };

    // Bytes of a record before its name.
    static constexpr std::size_t headerSize = offsetof(struct dirent64, d_name);

    Outcome readFolder(int fd, const WorkItem& item) {
        auto* bytes = reinterpret_cast<const char*>(buffer_.get());
        for (;;) {
            // Each call fills the buffer with as many whole records as fit and continues where the
            // last one stopped; 0 marks the end of the folder.
            const ssize_t length = calls_.getdents64(fd, buffer_.get(), bulkBufferSize);
            if (length == 0) return Outcome::done;
            if (length < 0) {
                if (errno == EINTR) continue;
                // Any other failure ends this folder only.
                return refusesBulkReads(errno) ? Outcome::refused : Outcome::done;
            }
            const auto end = static_cast<std::size_t>(length);
            std::size_t at = 0;
            while (at < end) {
                if (canceled(isCanceled_)) return Outcome::canceled;
                // A truncated record ends the batch.
                if (end - at < headerSize + 1) break;
                std::uint16_t recordLength;
                // Copied out byte by byte, so the read does not depend on alignment.
                std::memcpy(&recordLength, bytes + at + offsetof(struct dirent64, d_reclen), sizeof recordLength);
                // A record needs room for its header and at least the name's terminating zero. A
                // length of 0 would otherwise keep the loop on the same record for good.
                if (recordLength < headerSize + 1 || recordLength > end - at) break;
                const unsigned char type = static_cast<unsigned char>(bytes[at + offsetof(struct dirent64, d_type)]);
                const char* name = bytes + at + headerSize;
                const std::size_t nameLength = ::strnlen(name, recordLength - headerSize);
                // Advanced before the name is judged, so that a skipped record is still stepped
                // over.
                at += recordLength;
                // With a 19-byte header, a 24-byte record leaves 5 bytes for the name: "kick" and
                // its zero fit, while five characters without a zero are skipped. This matters
                // because statx reads the name as a C string.
                if (nameLength == recordLength - headerSize) continue;  // no terminating zero
                if (entry(fd, item, type, name, nameLength) == Outcome::refused) return Outcome::refused;
            }
        }
    }

    // Sorts one entry by the cheapest test first. Refused is the only answer that readFolder acts
    // on; done covers skipped entries as well as recorded ones.
    Outcome entry(int fd, const WorkItem& item, unsigned char type, const char* name, std::size_t nameLength) {
        const std::string_view text(name, nameLength);
        if (text.empty() || text.front() == '.') return Outcome::done;
        if (type == DT_DIR) {
            pushFolder(item, text);
            return Outcome::done;
        }
        if (type != DT_REG && type != DT_UNKNOWN) return Outcome::done;  // links, devices, sockets
        // The extension is tested on the raw bytes; only a likely sound, or an
        // entry whose type the folder read did not give, costs a statx.
        const bool isAudioName = AudioFileSupport::isSupportedName(text);
        if (type == DT_REG && !isAudioName) return Outcome::done;
        struct statx info;
        // An entry without an audio name gets this far only when its type is unknown, and then it
        // matters only whether it is a folder.
        const unsigned int mask = isAudioName ? (STATX_TYPE | STATX_SIZE | STATX_MTIME | STATX_INO) : STATX_TYPE;
        if (calls_.statx(fd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, mask, &info) != 0) {
            return refusesBulkReads(errno) ? Outcome::refused : Outcome::done;
        }
        // statx marks in stx_mask which fields it filled in; without the type the mode says
        // nothing.
        if (!(info.stx_mask & STATX_TYPE)) return Outcome::done;
        if (S_ISDIR(info.stx_mode)) {
            // An entry listed as a regular file that is a folder by now is left out, not walked.
            if (type == DT_UNKNOWN) pushFolder(item, text);
            return Outcome::done;
        }
        if (!S_ISREG(info.stx_mode) || !isAudioName || !UnicodeText::isValidUTF8(text)) return Outcome::done;
        // Size and time stay 0, and the number empty, when statx does not supply them.
        ScannedFile file{item.relPrefix + std::string(text), 0, 0, std::nullopt};
        if (info.stx_mask & STATX_SIZE) file.size = static_cast<std::int64_t>(info.stx_size);
        if (info.stx_mask & STATX_MTIME) {
            // Seconds with a fraction: 10 s and 500000000 ns give 10.5.
            file.mtime = static_cast<double>(info.stx_mtime.tv_sec) + static_cast<double>(info.stx_mtime.tv_nsec) * 1e-9;
        }
        if (info.stx_mask & STATX_INO) {
            // statx splits the device into two parts; makedev joins them into the form that stat
            // gave for the root.
            file.fileID = numberOn(info.stx_ino, makedev(info.stx_dev_major, info.stx_dev_minor), rootDevice_);
        }
        found_.push_back(std::move(file));
        progress_.found(static_cast<std::int64_t>(found_.size()));
        return Outcome::done;
    }

    void pushFolder(const WorkItem& item, std::string_view name) {
        if (!isWalkedFolderName(name)) return;
        std::string prefix;
        prefix.reserve(item.relPrefix.size() + name.size() + 1);
        // "Drums/" and "Kicks" give "Drums/Kicks/", ready for file names to be appended.
        prefix.append(item.relPrefix).append(name).push_back('/');
        stack_.push_back(WorkItem{FolderWalk::childPath(item.absPath, name), std::move(prefix)});
    }

    const IsCanceled& isCanceled_;
    Progress progress_;
    const BulkReadCalls& calls_;
    std::optional<dev_t> rootDevice_;
    std::unique_ptr<std::uint64_t[]> buffer_;
    std::vector<WorkItem> stack_;
    std::vector<ScannedFile> found_;
};

FolderScanResult unreadable(const std::string& path, std::string_view reason) {
    return FolderScanResult{FolderScanResult::Unreadable{path, std::string(reason)}};
}

}  // namespace

BulkReadCalls BulkReadCalls::system() { return BulkReadCalls{&::getdents64, &::statx}; }

// Only the part after the last dot counts, compared without regard to ASCII case: "Synth.VST3" is
// refused, while "Kit.v2", "old.app.backup" and a plain "app" are walked. Hidden names and names
// that are not valid UTF-8 are refused too.
bool isWalkedFolderName(std::string_view name) {
    if (name.empty() || name.front() == '.') return false;
    if (const auto dot = name.rfind('.'); dot != std::string_view::npos) {
        const std::string_view ext = name.substr(dot + 1);
        for (std::string_view package : packageExtensions) {
            if (ext.size() != package.size()) continue;
            bool same = true;
            for (std::size_t i = 0; i < ext.size() && same; ++i) {
                const char c = ext[i];
                same = ((c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c) == package[i];
            }
            if (same) return false;
        }
    }
    return UnicodeText::isValidUTF8(name);
}

// Inode numbers are unique only within one device, so a file on another file system mounted below
// the root gets none. Values that do not fit the signed type are refused too, as they would turn
// negative.
std::optional<std::int64_t> fileNumber(std::uint64_t inode, std::uint64_t device, std::uint64_t rootDevice) {
    if (device != rootDevice) return std::nullopt;
    if (inode > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(inode);
}

// Nothing means that the file system refused the calls; an empty list means that the walk ran and
// found no sounds.
std::optional<std::vector<ScannedFile>> scanBulk(const std::string& rootPath, const IsCanceled& isCanceled,
                                                 const OnFound& onFound, const BulkReadCalls& calls) {
    return BulkWalk(rootPath, isCanceled, onFound, calls).run();
}

// Walks the resolved path but names the given one when it fails, so the caller sees the path it
// asked for.
FolderScanResult scanWithFileManager(const std::string& root, const std::string& resolved,
                                     const IsCanceled& isCanceled, const OnFound& onFound) {
    std::vector<ScannedFile> found;
    Progress progress(onFound);
    const std::optional<dev_t> rootDevice = deviceOf(resolved);
    FolderWalk::Visitor visitor;
    visitor.folder = [&](const FolderWalk::Folder&) { return !canceled(isCanceled); };
    visitor.entry = [&](const FolderWalk::Folder& folder, int dirfd, std::string_view name) {
        if (canceled(isCanceled)) return false;
        if (!AudioFileSupport::isSupportedName(name) || !UnicodeText::isValidUTF8(name)) return true;
        // fstatat needs a terminating zero, which a string_view does not promise.
        const std::string ownName(name);
        struct stat info;
        if (::fstatat(dirfd, ownName.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)) return true;
        found.push_back(ScannedFile{folder.relPrefix + ownName, static_cast<std::int64_t>(info.st_size),
                                    static_cast<double>(info.st_mtim.tv_sec) +
                                        static_cast<double>(info.st_mtim.tv_nsec) * 1e-9,
                                    numberOn(info.st_ino, info.st_dev, rootDevice)});
        progress.found(static_cast<std::int64_t>(found.size()));
        return true;
    };
    if (!FolderWalk::walk(resolved, visitor)) return unreadable(root, reasonCannotOpen);
    progress.finish(static_cast<std::int64_t>(found.size()));
    return FolderScanResult{FolderScanResult::Files{std::move(found)}};
}

FolderScanResult scanResult(const std::filesystem::path& root, const IsCanceled& isCanceled, const OnFound& onFound,
                            const BulkReadCalls& calls, Walker* walker) {
    const std::string given = filesystemPath(root);
    std::string resolved = given;
    // If resolving fails, the given path is kept and the stat below finds the reason. The resolved
    // copy comes from malloc, hence free.
    if (char* real = ::realpath(given.c_str(), nullptr)) {
        resolved = real;
        std::free(real);
    }
    struct stat info;
    if (::stat(resolved.c_str(), &info) != 0) return unreadable(given, reasonNotThere);
    if (!S_ISDIR(info.st_mode)) return unreadable(given, reasonNotAFolder);
    // Opened only as a test. The bulk walk passes over a folder it cannot open, the root included,
    // so without this an unreadable root would look like an empty one.
    const int fd = ::open(resolved.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return unreadable(given, reasonCannotOpen);
    ::close(fd);

    // The slow walk counts from zero with its own Progress, so after a refusal the reported
    // numbers may start again from the beginning.
    if (auto files = scanBulk(resolved, isCanceled, onFound, calls)) {
        if (walker) *walker = Walker::fast;
        return FolderScanResult{FolderScanResult::Files{std::move(*files)}};
    }
    if (walker) *walker = Walker::slow;
    return scanWithFileManager(given, resolved, isCanceled, onFound);
}

FolderScanResult scanResult(const std::filesystem::path& root, const IsCanceled& isCanceled, const OnFound& onFound) {
    return scanResult(root, isCanceled, onFound, BulkReadCalls::system(), nullptr);
}

// An unreadable root gives the same empty list as a folder without sounds; a caller that needs the
// reason has to use scanResult.
std::vector<ScannedFile> scan(const std::filesystem::path& root, const IsCanceled& isCanceled) {
    FolderScanResult result = scanResult(root, isCanceled, {});
    if (auto* files = std::get_if<FolderScanResult::Files>(&result.value)) return std::move(files->files);
    return {};
}

}  // namespace velk::FolderScanner
