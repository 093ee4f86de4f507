#include "VelkCore/Features/Devices/Sending/LiveCardFileManager.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "VelkCore/Features/Devices/Setup/DriveFileCalls.hpp"
#include "VelkCore/Support/Files/AtomicFileReplace.hpp"
#include "VelkCore/Support/Files/PosixError.hpp"

namespace velk {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t cardCopyBlock = std::size_t{1} << 20;

class CardFD {
public:
    explicit CardFD(int fd = -1) : fd_(fd) {}
    ~CardFD() { reset(); }
    CardFD(const CardFD&) = delete;
    CardFD& operator=(const CardFD&) = delete;
    CardFD(CardFD&& other) noexcept : fd_(other.release()) {}
    CardFD& operator=(CardFD&&) = delete;
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

fs::path cardParentOf(const fs::path& item) {
    const fs::path parent = item.parent_path();
    return parent.empty() ? fs::path(".") : parent;
}

CardFD openCardParent(const fs::path& item, std::string_view operation) {
    CardFD fd(::open(cardParentOf(item).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid()) throw CardFileError(operation, item, errno);
    return fd;
}

void syncCardFolder(DriveFileCalls& calls, const fs::path& item, std::string_view operation) {
    const CardFD folder = openCardParent(item, operation);
    if (calls.fsync(folder.get()) != 0) throw CardFileError(operation, item, errno);
}

void writeAllToCard(DriveFileCalls& calls, int fd, const char* bytes, std::size_t count, const fs::path& item) {
    while (count > 0) {
        const ssize_t wrote = calls.write(fd, bytes, count);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) throw CardFileError("write", item, wrote < 0 ? errno : EIO);
        bytes += wrote;
        count -= static_cast<std::size_t>(wrote);
    }
}

// Creates `to` exclusively, lets `fill` write it, flushes it and its folder;
// a failure after the file was made removes it again.
template <typename Fill>
void writeExclusiveCardFile(DriveFileCalls& calls, const fs::path& to, Fill&& fill) {
    const CardFD parent = openCardParent(to, "open");
    const std::string name = to.filename().string();
    CardFD out(calls.openAt(parent.get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!out.valid()) throw CardFileError("open", to, errno);
    try {
        fill(out.get());
        if (calls.fsync(out.get()) != 0) throw CardFileError("fsync", to, errno);
        if (::close(out.release()) != 0) throw CardFileError("close", to, errno);
    } catch (const CardFileError&) {
        calls.unlinkAt(parent.get(), name.c_str());
        throw;
    }
}

bool readFullCardBlock(int fd, char* into, std::size_t count, std::size_t& got, const fs::path& item) {
    got = 0;
    while (got < count) {
        const ssize_t n = ::read(fd, into + got, count - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw CardFileError("read", item, errno);
        if (n == 0) return false;
        got += static_cast<std::size_t>(n);
    }
    return true;
}

void removeCardEntry(DriveFileCalls& calls, int parentFD, const std::string& name, const fs::path& item) {
    struct stat st {};
    if (::fstatat(parentFD, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) throw CardFileError("stat", item, errno);
    if (S_ISDIR(st.st_mode)) {
        const int fd = ::openat(parentFD, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) throw CardFileError("open", item, errno);
        std::unique_ptr<DIR, int (*)(DIR*)> dir(::fdopendir(fd), &::closedir);
        if (!dir) {
            const int code = errno;
            ::close(fd);
            throw CardFileError("opendir", item, code);
        }
        std::vector<std::string> names;
        while (const dirent* entry = ::readdir(dir.get())) {
            const std::string_view entryName = entry->d_name;
            if (entryName != "." && entryName != "..") names.emplace_back(entryName);
        }
        for (const std::string& inner : names) removeCardEntry(calls, ::dirfd(dir.get()), inner, item / inner);
        if (calls.removeFolderAt(parentFD, name.c_str()) != 0) throw CardFileError("rmdir", item, errno);
    } else if (calls.unlinkAt(parentFD, name.c_str()) != 0) {
        throw CardFileError("unlink", item, errno);
    }
}

}  // namespace

LiveCardFileManager::LiveCardFileManager(DriveFileCalls& calls) : calls_(calls) {}
LiveCardFileManager::LiveCardFileManager() : calls_(DriveFileCalls::live()) {}

LiveCardFileManager& LiveCardFileManager::shared() {
    static LiveCardFileManager manager;
    return manager;
}

std::optional<std::int64_t> LiveCardFileManager::capacityOf(std::uint64_t availableBlocks, std::uint64_t fragmentSize,
                                                            std::uint64_t totalBlocks) {
    if (totalBlocks == 0) return std::nullopt;
    constexpr auto most = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (fragmentSize != 0 && availableBlocks > most / fragmentSize) return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(availableBlocks * fragmentSize);
}

CardFileManager::Kind LiveCardFileManager::kind(const fs::path& item) {
    struct stat st {};
    if (::lstat(item.c_str(), &st) != 0) return Kind::missing;
    if (S_ISREG(st.st_mode)) return Kind::file;
    if (S_ISDIR(st.st_mode)) return Kind::folder;
    if (S_ISLNK(st.st_mode)) return Kind::link;
    return Kind::other;
}

std::optional<std::vector<std::string>> LiveCardFileManager::contents(const fs::path& folder) {
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), &::closedir);
    if (!dir) return std::nullopt;
    std::vector<std::string> names;
    errno = 0;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    if (errno != 0) return std::nullopt;
    return names;
}

std::optional<std::int64_t> LiveCardFileManager::availableCapacity(const fs::path& volume) {
    struct statvfs info {};
    if (::statvfs(volume.c_str(), &info) != 0) return std::nullopt;
    return capacityOf(info.f_bavail, info.f_frsize, info.f_blocks);
}

void LiveCardFileManager::copyFile(const fs::path& from, const fs::path& to) {
    const CardFD in(::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!in.valid()) throw CardFileError("open", from, errno);
    struct stat st {};
    if (::fstat(in.get(), &st) != 0) throw CardFileError("stat", from, errno);
    if (!S_ISREG(st.st_mode)) throw CardFileError("open", from, EINVAL);
    writeExclusiveCardFile(calls_, to, [&](int out) {
        thread_local std::vector<char> block(cardCopyBlock);
        for (;;) {
            std::size_t got = 0;
            const bool full = readFullCardBlock(in.get(), block.data(), block.size(), got, from);
            writeAllToCard(calls_, out, block.data(), got, to);
            if (!full) break;
        }
    });
    syncCardFolder(calls_, to, "fsync");
}

void LiveCardFileManager::writeNewFile(const fs::path& file, std::string_view bytes) {
    writeExclusiveCardFile(calls_, file, [&](int out) { writeAllToCard(calls_, out, bytes.data(), bytes.size(), file); });
    syncCardFolder(calls_, file, "fsync");
}

void LiveCardFileManager::makeFolder(const fs::path& folder, unsigned permissions) {
    const CardFD parent = openCardParent(folder, "mkdir");
    if (calls_.mkdirAt(parent.get(), folder.filename().c_str(), static_cast<mode_t>(permissions)) != 0)
        throw CardFileError("mkdir", folder, errno);
    if (calls_.fsync(parent.get()) != 0) throw CardFileError("fsync", folder, errno);
}

void LiveCardFileManager::moveItem(const fs::path& from, const fs::path& to) {
    try {
        AtomicFileReplace::moveNoReplace(from, to);
    } catch (const PosixError& error) {
        throw CardFileError("rename", to, error.code());
    }
    syncCardFolder(calls_, to, "fsync");
    if (cardParentOf(from) != cardParentOf(to)) syncCardFolder(calls_, from, "fsync");
}

void LiveCardFileManager::removeItem(const fs::path& item) {
    const CardFD parent = openCardParent(item, "unlink");
    removeCardEntry(calls_, parent.get(), item.filename().string(), item);
    if (calls_.fsync(parent.get()) != 0) throw CardFileError("fsync", item, errno);
}

bool LiveCardFileManager::contentsEqual(const fs::path& a, const fs::path& b) {
    const CardFD first(::open(a.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!first.valid()) throw CardFileError("open", a, errno);
    const CardFD second(::open(b.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!second.valid()) throw CardFileError("open", b, errno);
    struct stat firstStat {};
    struct stat secondStat {};
    if (::fstat(first.get(), &firstStat) != 0) throw CardFileError("stat", a, errno);
    if (::fstat(second.get(), &secondStat) != 0) throw CardFileError("stat", b, errno);
    if (firstStat.st_size != secondStat.st_size) return false;
    // Flushed and dropped from the page cache, the bytes compared come from
    // the device where it allows (a best effort: some drivers keep a cache).
    for (const auto& [fd, path] : {std::pair<int, const fs::path*>{first.get(), &a}, {second.get(), &b}}) {
        if (calls_.fsync(fd) != 0) throw CardFileError("fsync", *path, errno);
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    }
    // Kept per thread: fresh megabytes on every call cost more in page
    // faults than the comparison itself.
    thread_local std::vector<char> left(cardCopyBlock);
    thread_local std::vector<char> right(cardCopyBlock);
    for (;;) {
        std::size_t gotLeft = 0;
        std::size_t gotRight = 0;
        const bool moreLeft = readFullCardBlock(first.get(), left.data(), left.size(), gotLeft, a);
        const bool moreRight = readFullCardBlock(second.get(), right.data(), right.size(), gotRight, b);
        if (gotLeft != gotRight || std::memcmp(left.data(), right.data(), gotLeft) != 0) return false;
        if (moreLeft != moreRight) return false;
        if (!moreLeft) return true;
    }
}

void LiveCardFileManager::syncVolume(const fs::path& item) {
    const CardFD fd(::open(item.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) throw CardFileError("open", item, errno);
    if (calls_.syncfs(fd.get()) != 0) throw CardFileError("syncfs", item, errno);
}

}  // namespace velk
