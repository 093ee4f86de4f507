#pragma once

#include <sys/types.h>

#include <cstddef>
#include <filesystem>

struct statvfs;

namespace velk {

// The system calls that write to a sampler's card, in one object so that
// tests can make any one of them fail (tests run as root: permissions prove
// nothing). Each returns what the system call returns and leaves errno set
// on failure. `live()` makes the real calls.
class DriveFileCalls {
public:
    virtual ~DriveFileCalls() = default;
    static DriveFileCalls& live();

    // openat2 with RESOLVE_BENEATH | RESOLVE_NO_XDEV | RESOLVE_NO_MAGICLINKS:
    // `relative` may not leave the folder `dirFD` names, by "..", an absolute
    // link or a mount (EXDEV, ELOOP).
    virtual int openBeneath(int dirFD, const char* relative, int flags, mode_t mode);
    virtual int openAt(int dirFD, const char* name, int flags, mode_t mode);
    virtual int mkdirAt(int dirFD, const char* name, mode_t mode);
    virtual ssize_t write(int fd, const void* bytes, std::size_t count);
    // renameat2 with RENAME_NOREPLACE.
    virtual int renameNoReplace(int dirFD, const char* from, const char* to);
    virtual int unlinkAt(int dirFD, const char* name);
    // unlinkat with AT_REMOVEDIR: only an empty folder goes.
    virtual int removeFolderAt(int dirFD, const char* name);
    virtual int fsync(int fd);
    // syncfs: every write to the file system holding `fd`.
    virtual int syncfs(int fd);
    // Whether the volume may be written: access(W_OK), and not mounted
    // read-only (a locked SD card mounts so); false when statvfs fails.
    virtual bool isWritable(const std::filesystem::path& volume);
    // statvfs, as isWritable asks it.
    virtual int statFileSystem(const std::filesystem::path& volume, struct statvfs& info);
};

}  // namespace velk
