#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace velk {

// The system calls that safe replacement depends on, gathered in one object so
// that tests can make any one of them fail. `live()` makes the real calls.
class FileSystemCalls {
public:
    // Flags of renameAt, with the kernel's values.
    static constexpr unsigned noReplace = 1;  // RENAME_NOREPLACE
    static constexpr unsigned exchange = 2;   // RENAME_EXCHANGE

    virtual ~FileSystemCalls() = default;
    static FileSystemCalls& live();

    // fsync of a file and of a folder; throw PosixError. File systems and
    // devices that cannot flush (EINVAL, ENOTTY, ENOTSUP) count as flushed.
    virtual void syncFile(const std::filesystem::path& file);
    virtual void syncDirectory(const std::filesystem::path& folder);
    // renameat2 with the flags above (0: an ordinary rename); returns 0 or
    // the error number.
    virtual int renameAt(const std::filesystem::path& from, const std::filesystem::path& to, unsigned flags);
    // Called before steps that are not one of the calls above (copying a
    // database, writing a manifest); the live object does nothing.
    virtual void step(std::string_view name);
};

// The one way a file the user owns is rewritten: new content under a hidden
// temporary name beside the file, flushed, then renamed over the old one, so
// a crash, a full disk or a failed check leaves the old file as it was.
namespace AtomicFileReplace {

// Receives the temporary file's path and writes the complete new content.
using Prepare = std::function<void(const std::filesystem::path& temporary)>;
// Runs once the new content is on disk, just before the swap (callers copy the
// old file aside here); its result is what `replace` returns.
using BeforeReplace = std::function<std::optional<std::filesystem::path>()>;

// Replaces `target` (following symbolic links to the real file, so the link
// stays and the file it names changes). The new file takes the old file's
// permission bits. On any thrown error the target is unchanged and the
// temporary file is removed.
std::optional<std::filesystem::path> replace(const std::filesystem::path& target, const Prepare& prepare,
                                             const BeforeReplace& beforeReplace = {},
                                             FileSystemCalls& calls = FileSystemCalls::live());

void synchronizeFile(const std::filesystem::path& file, FileSystemCalls& calls = FileSystemCalls::live());
void synchronizeDirectory(const std::filesystem::path& folder, FileSystemCalls& calls = FileSystemCalls::live());

// ".velk-<new UUID>.tmp".
std::string temporaryName();

// The absolute path with a symbolic link at its end followed (to at most 40
// levels) and the folders above it resolved. A path that does not exist yet
// stays as it is.
std::filesystem::path resolvedTarget(const std::filesystem::path& target);

// Moves `source` (a file or folder) to `destination`, where nothing may
// exist; an item that appears there meanwhile is never overwritten.
void moveNoReplace(const std::filesystem::path& source, const std::filesystem::path& destination,
                   FileSystemCalls& calls = FileSystemCalls::live());

// Moves the folder `source` to `destination`, where nothing may exist, and
// never onto a name this call did not make: where the file system refuses
// the exclusive rename (vfat, exFAT, some FUSE), `destination` is made as an
// empty folder first (EEXIST when something is there) and `source` renamed
// onto that. Throws PosixError; on a throw `source` is where it was.
void moveFolderNoReplace(const std::filesystem::path& source, const std::filesystem::path& destination,
                         FileSystemCalls& calls = FileSystemCalls::live());

// Puts `replacement` (a file or folder) in place of the existing item at
// `destination` in one swap, then removes the old item. Where the file system
// refuses the swap (vfat, exFAT, some FUSE), the old item is renamed aside,
// the new one moved in and the old one removed; when the move in fails the
// old item is put back. Throws PosixError; on a throw `destination` still
// holds the old item.
void replaceItem(const std::filesystem::path& destination, const std::filesystem::path& replacement,
                 FileSystemCalls& calls = FileSystemCalls::live());

}  // namespace AtomicFileReplace

// Open descriptors of the folders a batch of reads touches, so files open
// relative to their folder. One per worker thread; no lock.
class DirectoryFDCache {
public:
    static constexpr std::size_t capacity = 64;

    DirectoryFDCache() = default;
    ~DirectoryFDCache();
    DirectoryFDCache(const DirectoryFDCache&) = delete;
    DirectoryFDCache& operator=(const DirectoryFDCache&) = delete;

    // (folder descriptor, file name) for opening `fullPath` with openat; the
    // descriptor is -1 when none is available (open by the full path then).
    std::pair<int, std::string> resolve(std::string_view fullPath);
    void closeAll();
    std::size_t count() const noexcept { return fds_.size(); }

private:
    int dirFD(const std::string& folder);
    std::unordered_map<std::string, int> fds_;
};

}  // namespace velk
