#include "VelkCore/Support/Files/AtomicFileReplace.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "VelkCore/Support/Files/PosixError.hpp"
#include "VelkCore/Support/Text/RandomUUID.hpp"
#include "VelkCore/Support/Logging/Log.hpp"
#include "VelkCore/Support/Text/TechnicalText.hpp"

namespace velk {

namespace fs = std::filesystem;

namespace {

bool flushUnsupported(int code) { return code == EINVAL || code == ENOTTY || code == ENOTSUP; }

void syncPath(const fs::path& path, int flags, std::string_view call) {
    int fd;
    do {
        fd = ::open(path.c_str(), flags | O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) throw PosixError("open", errno);
    // fsync on Linux writes the data and metadata through the device cache
    // (the file system issues the flush), so it is the full flush here.
    int result = ::fsync(fd);
    int code = errno;
    ::close(fd);  // a close error after a good fsync changes nothing on disk
    if (result != 0 && !flushUnsupported(code)) throw PosixError(call, code);
}

fs::path folderOf(const fs::path& path) {
    fs::path parent = path.parent_path();
    return parent.empty() ? fs::path(".") : parent;
}

}  // namespace

FileSystemCalls& FileSystemCalls::live() {
    static FileSystemCalls calls;
    return calls;
}

void FileSystemCalls::syncFile(const fs::path& file) { syncPath(file, 0, "fsync"); }

void FileSystemCalls::syncDirectory(const fs::path& folder) { syncPath(folder, O_DIRECTORY, "fsync"); }

int FileSystemCalls::renameAt(const fs::path& from, const fs::path& to, unsigned flags) {
    int result = flags == 0 ? ::rename(from.c_str(), to.c_str())
                            : ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), flags);
    return result == 0 ? 0 : errno;
}

void FileSystemCalls::step(std::string_view) {}

namespace AtomicFileReplace {

std::string temporaryName() {
    std::string name = ".velk-";
    name += randomUUIDString();
    name += ".tmp";
    return name;
}

fs::path resolvedTarget(const fs::path& target) {
    std::error_code ec;
    fs::path path = fs::absolute(target, ec);
    if (ec) path = target;
    auto settleFolder = [](const fs::path& p) {
        std::error_code e;
        fs::path folder = fs::weakly_canonical(folderOf(p), e);
        return e ? p : folder / p.filename();
    };
    path = settleFolder(path);
    for (int hop = 0; hop < 40; ++hop) {
        if (!fs::is_symlink(fs::symlink_status(path, ec)) || ec) break;
        fs::path link = fs::read_symlink(path, ec);
        if (ec) break;
        path = settleFolder(link.is_absolute() ? link : folderOf(path) / link);
    }
    return path;
}

void synchronizeFile(const fs::path& file, FileSystemCalls& calls) { calls.syncFile(file); }

void synchronizeDirectory(const fs::path& folder, FileSystemCalls& calls) { calls.syncDirectory(folder); }

std::optional<fs::path> replace(const fs::path& target, const Prepare& prepare, const BeforeReplace& beforeReplace,
                                FileSystemCalls& calls) {
    // A rename onto a symbolic link would replace the link and leave the
    // file it names unchanged: work beside the real file instead.
    const fs::path real = resolvedTarget(target);
    const fs::path folder = folderOf(real);
    const fs::path temporary = folder / temporaryName();
    try {
        prepare(temporary);
        struct stat old {};
        if (::stat(real.c_str(), &old) == 0) {
            (void)::chmod(temporary.c_str(), old.st_mode & 07777);  // the target may not exist yet
        }
        calls.syncFile(temporary);
        std::optional<fs::path> result = beforeReplace ? beforeReplace() : std::nullopt;
        if (int code = calls.renameAt(temporary, real, 0)) throw PosixError("rename", code);
        try {
            calls.syncDirectory(folder);
        } catch (const PosixError& error) {
            // The new file is in place; only the flush of its name is unsure.
            Log::storage().debug("A replaced file's folder was not flushed: " + technicalDescription(error));
        }
        return result;
    } catch (...) {
        std::error_code ec;
        fs::remove(temporary, ec);
        throw;
    }
}


void moveNoReplace(const fs::path& source, const fs::path& destination, FileSystemCalls& calls) {
    int code = calls.renameAt(source, destination, FileSystemCalls::noReplace);
    if (code == EINVAL || code == ENOSYS || code == ENOTSUP) {
        // The file system cannot refuse to overwrite. Looking first would
        // leave a moment in which another file could appear and be replaced:
        // the name is taken exclusively instead.
        struct stat st {};
        if (::lstat(source.c_str(), &st) != 0) throw PosixError("rename", errno);
        if (S_ISDIR(st.st_mode)) return moveFolderNoReplace(source, destination, calls);
        // A second name for the file fails when the name is taken ...
        if (::linkat(AT_FDCWD, source.c_str(), AT_FDCWD, destination.c_str(), 0) == 0) {
            if (::unlink(source.c_str()) != 0) {
                const int error = errno;
                ::unlink(destination.c_str());
                throw PosixError("rename", error);
            }
            return;
        }
        if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP && errno != EMLINK && errno != ENOSYS)
            throw PosixError("rename", errno);
        // ... and where files have one name only (FAT), an empty file made
        // exclusively holds the name, and the rename replaces only that.
        const int held = ::open(destination.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (held < 0) throw PosixError("rename", errno);
        ::close(held);
        code = calls.renameAt(source, destination, 0);
        if (code != 0) ::unlink(destination.c_str());
    }
    if (code != 0) throw PosixError("rename", code);
}

void moveFolderNoReplace(const fs::path& source, const fs::path& destination, FileSystemCalls& calls) {
    int code = calls.renameAt(source, destination, FileSystemCalls::noReplace);
    if (code == EINVAL || code == ENOSYS || code == ENOTSUP) {
        // mkdir is exclusive on every file system; the plain rename then
        // replaces only the empty folder made here.
        if (::mkdir(destination.c_str(), 0777) != 0) throw PosixError("mkdir", errno);
        code = calls.renameAt(source, destination, 0);
        if (code != 0) ::rmdir(destination.c_str());
    }
    if (code != 0) throw PosixError("rename", code);
}

void replaceItem(const fs::path& destination, const fs::path& replacement, FileSystemCalls& calls) {
    int code = calls.renameAt(replacement, destination, FileSystemCalls::exchange);
    std::error_code ec;
    if (code == 0) {
        // `replacement` now names the old item.
        fs::remove_all(replacement, ec);
        return;
    }
    if (code != EINVAL && code != ENOSYS && code != ENOTSUP) throw PosixError("rename", code);

    std::string asideName = ".";
    asideName += destination.filename().string();
    asideName += '.';
    asideName += randomUUIDString();
    asideName += ".old";
    const fs::path aside = folderOf(destination) / asideName;
    if (int asideCode = calls.renameAt(destination, aside, 0)) throw PosixError("rename", asideCode);
    if (int inCode = calls.renameAt(replacement, destination, 0)) {
        calls.renameAt(aside, destination, 0);
        throw PosixError("rename", inCode);
    }
    fs::remove_all(aside, ec);
}

}  // namespace AtomicFileReplace

DirectoryFDCache::~DirectoryFDCache() { closeAll(); }

void DirectoryFDCache::closeAll() {
    for (auto& [folder, fd] : fds_) ::close(fd);
    fds_.clear();
}

std::pair<int, std::string> DirectoryFDCache::resolve(std::string_view fullPath) {
    auto slash = fullPath.rfind('/');
    if (slash == std::string_view::npos) return {-1, std::string(fullPath)};
    std::string folder = slash == 0 ? std::string("/") : std::string(fullPath.substr(0, slash));
    return {dirFD(folder), std::string(fullPath.substr(slash + 1))};
}

int DirectoryFDCache::dirFD(const std::string& folder) {
    if (auto found = fds_.find(folder); found != fds_.end()) return found->second;
    if (fds_.size() >= capacity) return -1;
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return -1;
    fds_.emplace(folder, fd);
    return fd;
}

}  // namespace velk
