/*
 * Carries out the writes to a card as Linux system calls and hands back their results, with errno
 * as the call left it. Two methods add a rule of their own: openBeneath confines the lookup of a
 * path to one folder, and isWritable joins a permission check with a mount check. It asks for the
 * mount flags through the virtual statFileSystem, so an override of that method changes its answer
 * too.
 */
#include "VelkCore/Features/Devices/Setup/DriveFileCalls.hpp"

#include <fcntl.h>
#include <linux/openat2.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace velk {

DriveFileCalls& DriveFileCalls::live() {
    // Built on the first call and shared by all callers; the object holds no state.
    static DriveFileCalls calls;
    return calls;
}

int DriveFileCalls::openBeneath(int dirFD, const char* relative, int flags, mode_t mode) {
    // glibc 2.36 has no wrapper for openat2.
    open_how how{};
    how.flags = static_cast<unsigned long long>(flags);
    how.mode = (flags & (O_CREAT | O_TMPFILE)) != 0 ? mode : 0;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_XDEV | RESOLVE_NO_MAGICLINKS;
    // The size tells the kernel which form of the structure is passed. A failure gives -1 with
    // errno set, as a wrapper would.
    return static_cast<int>(::syscall(SYS_openat2, dirFD, relative, &how, sizeof how));
}

int DriveFileCalls::openAt(int dirFD, const char* name, int flags, mode_t mode) {
    return ::openat(dirFD, name, flags, mode);
}

int DriveFileCalls::mkdirAt(int dirFD, const char* name, mode_t mode) { return ::mkdirat(dirFD, name, mode); }

ssize_t DriveFileCalls::write(int fd, const void* bytes, std::size_t count) { return ::write(fd, bytes, count); }

int DriveFileCalls::renameNoReplace(int dirFD, const char* from, const char* to) {
    // Both names are in the same folder. An existing target fails with EEXIST.
    return ::renameat2(dirFD, from, dirFD, to, RENAME_NOREPLACE);
}

int DriveFileCalls::unlinkAt(int dirFD, const char* name) { return ::unlinkat(dirFD, name, 0); }

int DriveFileCalls::removeFolderAt(int dirFD, const char* name) { return ::unlinkat(dirFD, name, AT_REMOVEDIR); }

int DriveFileCalls::fsync(int fd) { return ::fsync(fd); }

int DriveFileCalls::syncfs(int fd) { return ::syncfs(fd); }

bool DriveFileCalls::isWritable(const std::filesystem::path& volume) {
    if (::access(volume.c_str(), W_OK) != 0) return false;
    // A file system that cannot say whether it is mounted read-only is not
    // known to be writable: refused rather than written on a guess.
    struct statvfs info {};
    return statFileSystem(volume, info) == 0 && (info.f_flag & ST_RDONLY) == 0;
}

int DriveFileCalls::statFileSystem(const std::filesystem::path& volume, struct statvfs& info) {
    return ::statvfs(volume.c_str(), &info);
}

}  // namespace velk
