#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "VelkCore/Model/Records/IndexRecords.hpp"

struct statx;

namespace velk {

// The outcome of one scan of an added folder: the audio files found, or why
// the folder itself could not be read.
struct FolderScanResult {
    struct Files {
        std::vector<ScannedFile> files;  // in walk order, not sorted
        bool operator==(const Files&) const = default;
    };
    struct Unreadable {
        std::string path;    // as the caller gave it, one trailing "/" dropped
        std::string reason;  // "the folder is not there", ...
        bool operator==(const Unreadable&) const = default;
    };

    std::variant<Files, Unreadable> value;

    // The list for a readable folder; nothing otherwise.
    const std::vector<ScannedFile>* files() const {
        const auto* found = std::get_if<Files>(&value);
        return found ? &found->files : nullptr;
    }
    const Unreadable* unreadable() const { return std::get_if<Unreadable>(&value); }

    bool operator==(const FolderScanResult&) const = default;
};

// Lists the audio files below an added folder for the folder sync. It only
// reads the file system: no audio file is opened and nothing is written.
namespace FolderScanner {

using IsCanceled = std::function<bool()>;
using OnFound = std::function<void(std::int64_t count)>;

// Progress is reported once the count has grown by this much.
inline constexpr std::int64_t progressStep = 2000;
// The fast walker's one read buffer.
inline constexpr std::size_t bulkBufferSize = 65536;

inline constexpr std::string_view reasonNotThere = "the folder is not there";
inline constexpr std::string_view reasonNotAFolder = "it is not a folder";
inline constexpr std::string_view reasonCannotOpen = "the folder could not be opened";

enum class Walker { fast, slow };

// The system calls of the fast walker, as glibc offers them (-1 and errno on
// failure); tests put in their own. A file system
// or sandbox that refuses them with ENOTSUP, EOPNOTSUPP, EINVAL or ENOSYS
// sends the whole scan to the slow walker.
struct BulkReadCalls {
    ssize_t (*getdents64)(int fd, void* buffer, std::size_t size);
    int (*statx)(int dirfd, const char* name, int flags, unsigned int mask, struct ::statx* out);

    static BulkReadCalls system();
};

// Walks `root` (symbolic links resolved). Never throws; `isCanceled` and
// `onFound` may be empty and are called on this thread only.
FolderScanResult scanResult(const std::filesystem::path& root, const IsCanceled& isCanceled, const OnFound& onFound);

// The same with the fast walker's calls given; `walker`, when given, tells
// which walker produced the list.
FolderScanResult scanResult(const std::filesystem::path& root, const IsCanceled& isCanceled, const OnFound& onFound,
                            const BulkReadCalls& calls, Walker* walker);

// The list alone, empty for an unreadable folder.
std::vector<ScannedFile> scan(const std::filesystem::path& root, const IsCanceled& isCanceled);

// getdents64 and statx over the resolved root; nothing when the file system
// refuses them.
std::optional<std::vector<ScannedFile>> scanBulk(const std::string& rootPath, const IsCanceled& isCanceled,
                                                 const OnFound& onFound, const BulkReadCalls& calls);

// readdir and fstatat over the resolved root; `root` is the caller's path,
// named when the folder cannot be opened.
FolderScanResult scanWithFileManager(const std::string& root, const std::string& resolved,
                                     const IsCanceled& isCanceled, const OnFound& onFound);

// True for a folder name a scan walks into: not hidden (no leading "."), not
// a package ("Name.app", "Name.vst3", ...: judged by the extension alone, so
// "Drum.Kit" is walked) and valid UTF-8, since no path below a name that is
// not could be stored.
bool isWalkedFolderName(std::string_view name);

// The file's number for the library, when it can identify the file: only on
// the root's own device (a mount inside a root numbers its files apart), and
// only when it fits a signed 64-bit value (some network and layered file
// systems report larger ones, which would collide if clamped).
std::optional<std::int64_t> fileNumber(std::uint64_t inode, std::uint64_t device, std::uint64_t rootDevice);

}  // namespace FolderScanner

}  // namespace velk
