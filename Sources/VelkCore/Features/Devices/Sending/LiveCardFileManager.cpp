/*
 * Carries out card file work with system calls so that a finished write, move or removal has been
 * flushed, both the file and the folder that names it. New files are made exclusively through an
 * open parent folder and are removed again if filling them fails. A copy of moderate size also
 * leaves its source bytes in a shared, locked store, keyed by source and destination. A later
 * comparison of the same pair takes them out and reads only the card, provided the source still
 * looks unchanged; otherwise both files are read. Moves and removals drop the kept bytes of the
 * paths they affect first.
 */
#include "VelkCore/Features/Devices/Sending/LiveCardFileManager.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <deque>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "VelkCore/Features/Devices/Setup/DriveFileCalls.hpp"
#include "VelkCore/Support/Files/AtomicFileReplace.hpp"
#include "VelkCore/Support/Files/PosixError.hpp"

namespace velk {

namespace fs = std::filesystem;

namespace {

// One mebibyte, the step used both for copying and for comparing.
constexpr std::size_t cardCopyBlock = std::size_t{1} << 20;
// A copy up to this size keeps its bytes for its read-back, and all kept
// copies together stay within the budget (a Pool send copies everything
// before it reads anything back).
constexpr std::int64_t heldCopyLargest = std::int64_t{64} << 20;
constexpr std::size_t heldCopyBudget = std::size_t{128} << 20;
// Buffers read back are kept for the next copies up to this much: fresh
// memory for every copy costs more in page faults than reading the file.
constexpr std::size_t heldSpareBudget = std::size_t{8} << 20;

// Sole owner of a file descriptor: it can be moved but not copied, so no two objects close the
// same number.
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
    // Gives the descriptor away without closing it; from then on the caller must close it.
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void reset() {
        if (fd_ >= 0) ::close(fd_);
        // Cleared after closing, so that a second reset or the destructor does not close a number
        // the system may have handed out again.
        fd_ = -1;
    }

private:
    int fd_;
};

fs::path cardParentOf(const fs::path& item) {
    const fs::path parent = item.parent_path();
    // A bare name such as "a.wav" has an empty parent path, which cannot be opened, so the current
    // folder stands in for it.
    return parent.empty() ? fs::path(".") : parent;
}

CardFD openCardParent(const fs::path& item, std::string_view operation) {
    // The open folder is used for the calls that follow, so creating, removing and flushing all
    // act on the same folder even if its path is renamed meanwhile.
    CardFD fd(::open(cardParentOf(item).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid()) throw CardFileError(operation, item, errno);
    return fd;
}

void syncCardFolder(DriveFileCalls& calls, const fs::path& item, std::string_view operation) {
    const CardFD folder = openCardParent(item, operation);
    // Flushing a file does not by itself guarantee that its entry in the folder is on the disk, so
    // a change of names needs the folder flushed too.
    if (calls.fsync(folder.get()) != 0) throw CardFileError(operation, item, errno);
}

// A write may take fewer bytes than offered, so the pointer and the count move on by what was
// really written. An interrupted call is repeated. A result of zero becomes EIO, as the loop might
// otherwise never end. With a count of zero nothing is written, which is how empty files pass
// through.
void writeAllToCard(DriveFileCalls& calls, int fd, const char* bytes, std::size_t count, const fs::path& item) {
    while (count > 0) {
        const ssize_t wrote = calls.write(fd, bytes, count);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) throw CardFileError("write", item, wrote < 0 ? errno : EIO);
        bytes += wrote;
        count -= static_cast<std::size_t>(wrote);
    }
}

// Creates `to` exclusively, lets `fill` write it and flushes it; a failure
// after the file was made removes it again. Answers the open folder, which
// the caller flushes next.
template <typename Fill>
CardFD writeExclusiveCardFile(DriveFileCalls& calls, const fs::path& to, Fill&& fill) {
    CardFD parent = openCardParent(to, "open");
    const std::string name = to.filename().string();
    // O_EXCL makes the call fail if the name exists, even as a dangling link, so nothing is
    // overwritten. The check stays outside the try block: a file that was already there must not
    // be unlinked by the handler.
    CardFD out(calls.openAt(parent.get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!out.valid()) throw CardFileError("open", to, errno);
    try {
        fill(out.get());
        if (calls.fsync(out.get()) != 0) throw CardFileError("fsync", to, errno);
        // release() comes first so that the destructor does not close the descriptor a second
        // time. The result is checked because some file systems report a late write error only on
        // close.
        if (::close(out.release()) != 0) throw CardFileError("close", to, errno);
    } catch (const CardFileError&) {
        calls.unlinkAt(parent.get(), name.c_str());
        throw;
    }
    return CardFD(parent.release());
}

// Answers true only if the block was filled, and false at the end of the file, when `got` may
// still hold a last part. With 1 MiB blocks a file of 2.5 MiB gives true, true, then false with
// half a block; one of exactly 1 MiB gives true, then false with zero bytes.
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

// What a file was when it was read: a later stat that differs in any of
// these means it may hold other bytes now.
struct CardFileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    // The change time catches what the modification time can miss: a program can set the latter
    // back after writing, but the former moves on regardless.
    timespec changed{};

    static CardFileIdentity of(const struct stat& st) {
        return {st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
    }
    bool operator==(const CardFileIdentity& other) const {
        return device == other.device && inode == other.inode && size == other.size &&
               modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec &&
               changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
    }
};

// Whether the system's flush failed for a reason other than a file system
// that has no flush at all (a read-only one, such as a disc image, holds
// nothing unwritten).
bool cardFlushFailed(DriveFileCalls& calls, int fd) { return calls.fsync(fd) != 0 && errno != EINVAL; }

// Removes one entry and, for a folder, everything below it first. Errors end the removal at once,
// leaving whatever had not been reached.
void removeCardEntry(DriveFileCalls& calls, int parentFD, const std::string& name, const fs::path& item) {
    struct stat st {};
    // The entry itself is examined, not what it points to, so a link is unlinked below and its
    // target stays untouched.
    if (::fstatat(parentFD, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) throw CardFileError("stat", item, errno);
    if (S_ISDIR(st.st_mode)) {
        // O_NOFOLLOW again, since the entry could have been replaced by a link after the stat.
        const int fd = ::openat(parentFD, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) throw CardFileError("open", item, errno);
        // On success the stream owns the descriptor and closedir closes it. On failure it still
        // belongs to this function, which closes it after saving errno, because close may change
        // that.
        std::unique_ptr<DIR, int (*)(DIR*)> dir(::fdopendir(fd), &::closedir);
        if (!dir) {
            const int code = errno;
            ::close(fd);
            throw CardFileError("opendir", item, code);
        }
        // All names are gathered before anything is removed, since what readdir reports while
        // entries disappear is not specified.
        std::vector<std::string> names;
        while (const dirent* entry = ::readdir(dir.get())) {
            const std::string_view entryName = entry->d_name;
            if (entryName != "." && entryName != "..") names.emplace_back(entryName);
        }
        // Inner entries are reached through the open folder rather than by path; the full path is
        // passed along only for error messages.
        for (const std::string& inner : names) removeCardEntry(calls, ::dirfd(dir.get()), inner, item / inner);
        if (calls.removeFolderAt(parentFD, name.c_str()) != 0) throw CardFileError("rmdir", item, errno);
    } else if (calls.unlinkAt(parentFD, name.c_str()) != 0) {
        throw CardFileError("unlink", item, errno);
    }
}

// The card file, flushed and dropped from the page cache, against bytes a
// copy kept.
bool cardEqualsHeld(DriveFileCalls& calls, const char* held, std::size_t size, const fs::path& b) {
    const CardFD second(::open(b.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!second.valid()) throw CardFileError("open", b, errno);
    struct stat secondStat {};
    if (::fstat(second.get(), &secondStat) != 0) throw CardFileError("stat", b, errno);
    // A different size settles the answer without a flush or a read.
    if (static_cast<std::size_t>(secondStat.st_size) != size) return false;
    // The flush has to come before the cache hint, because pages not yet written are not dropped
    // by it.
    if (cardFlushFailed(calls, second.get())) throw CardFileError("fsync", b, errno);
    ::posix_fadvise(second.get(), 0, 0, POSIX_FADV_DONTNEED);
    thread_local std::vector<char> block(cardCopyBlock);
    for (std::size_t at = 0;;) {
        std::size_t got = 0;
        const bool more = readFullCardBlock(second.get(), block.data(), block.size(), got, b);
        // The first test also keeps memcmp within the held bytes if the file has grown since its
        // size was taken.
        if (got > size - at || std::memcmp(held + at, block.data(), got) != 0) return false;
        at += got;
        // A file of exactly one block needs a second round: the first fills the block and moves
        // `at` to the size, the second reads nothing and ends with equality.
        if (!more) return at == size;
    }
}

}  // namespace

// The source bytes of copies not read back yet, oldest first. A kept copy
// stands for its source only while a stat of the source still shows what
// the copy read; anything else reads the source again.
class LiveCardFileManager::HeldCopies {
public:
    // `capacity` is what the buffer can hold and `size` what the file needs; they differ when a
    // larger used buffer is taken over.
    struct Copy {
        fs::path from;
        fs::path to;
        CardFileIdentity source;
        std::unique_ptr<char[]> bytes;
        std::size_t capacity = 0;
        std::size_t size = 0;
    };

    // A copy with room for `size` bytes, in a buffer used before when one is big enough.
    Copy make(std::size_t size) {
        Copy copy;
        copy.size = size;
        {
            const std::lock_guard guard(lock_);
            for (auto it = spare_.begin(); it != spare_.end(); ++it) {
                // The first buffer that is large enough is taken, not the best fit. A request for
                // 3 MiB may get a 5 MiB buffer, which then leaves the spare total by its full 5
                // MiB.
                if (it->capacity < size) continue;
                copy.capacity = it->capacity;
                copy.bytes = std::move(it->bytes);
                spareBytes_ -= it->capacity;
                spare_.erase(it);
                return copy;
            }
        }
        // Allocated after the lock is released, so other threads do not wait for it. The bytes are
        // left uninitialised, and copyFile reads the file into them before using them.
        copy.capacity = std::max<std::size_t>(size, 1);
        copy.bytes = std::make_unique_for_overwrite<char[]>(copy.capacity);
        return copy;
    }

    // A buffer done with, for a later copy.
    void recycle(Copy copy) {
        // A copy without a buffer is a valid argument: copyFile passes one whenever nothing was
        // held or it was already given back.
        if (!copy.bytes) return;
        const std::lock_guard guard(lock_);
        // A buffer that would exceed the budget is freed when `copy` goes out of scope, so one
        // above 8 MiB never becomes a spare.
        if (spareBytes_ + copy.capacity > heldSpareBudget) return;
        spareBytes_ += copy.capacity;
        spare_.push_back({std::move(copy.bytes), copy.capacity});
    }

    void keep(Copy copy) {
        const std::lock_guard guard(lock_);
        // Checked before the loop, which would otherwise drop every other copy for one that still
        // does not fit.
        if (copy.size > heldCopyBudget) return;
        // The oldest copies go first. With 60 and 50 MiB held, a new one of 30 MiB would make 140,
        // so the 60 is dropped and 80 MiB remain. A dropped copy costs only a second read of its
        // source.
        while (!copies_.empty() && held_ + copy.size > heldCopyBudget) {
            held_ -= copies_.front().size;
            copies_.pop_front();
        }
        held_ += copy.size;
        copies_.push_back(std::move(copy));
    }

    std::optional<Copy> take(const fs::path& from, const fs::path& to) {
        const std::lock_guard guard(lock_);
        for (auto it = copies_.begin(); it != copies_.end(); ++it) {
            if (it->from != from || it->to != to) continue;
            // Taken out and not just looked at, so one kept copy serves one comparison, and its
            // buffer can be used without the lock.
            Copy found = std::move(*it);
            copies_.erase(it);
            held_ -= found.size;
            return found;
        }
        return std::nullopt;
    }

    // Copies that went with a removed item are never read back.
    void forgetWithin(const fs::path& item) {
        const std::lock_guard guard(lock_);
        const std::string outer = item.string();
        for (auto it = copies_.begin(); it != copies_.end();) {
            const std::string inner = it->to.string();
            // The added slash keeps neighbours apart: removing "/card/Kick" forgets
            // "/card/Kick/a.wav" but not "/card/Kicks/a.wav". Only destinations are compared, as
            // sources are checked by their identity later.
            if (inner == outer || inner.starts_with(outer + "/")) {
                held_ -= it->size;
                it = copies_.erase(it);
            } else {
                ++it;
            }
        }
    }

private:
    struct Spare {
        std::unique_ptr<char[]> bytes;
        std::size_t capacity = 0;
    };

    // Guards the four fields below; each public method takes it itself, so none may call another
    // while holding it.
    std::mutex lock_;
    std::deque<Copy> copies_;
    // The sum of `size` over copies_, to be adjusted with each insertion and removal.
    std::size_t held_ = 0;
    std::vector<Spare> spare_;
    // The sum of `capacity`, not of file sizes, over spare_.
    std::size_t spareBytes_ = 0;
};

LiveCardFileManager::LiveCardFileManager(DriveFileCalls& calls)
    : calls_(calls), held_(std::make_unique<HeldCopies>()) {}
LiveCardFileManager::LiveCardFileManager() : LiveCardFileManager(DriveFileCalls::live()) {}
LiveCardFileManager::~LiveCardFileManager() = default;

LiveCardFileManager& LiveCardFileManager::shared() {
    // Built on the first call, and only once even if several threads arrive together. Its callers
    // therefore share one store of kept copies.
    static LiveCardFileManager manager;
    return manager;
}

std::optional<std::int64_t> LiveCardFileManager::capacityOf(std::uint64_t availableBlocks, std::uint64_t fragmentSize,
                                                            std::uint64_t totalBlocks) {
    if (totalBlocks == 0) return std::nullopt;
    constexpr auto most = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    // Dividing the limit avoids the overflow that multiplying first could cause; a product too
    // large is reported as the largest signed value. For 1000 free blocks of 32768 bytes the
    // answer is 32768000.
    if (fragmentSize != 0 && availableBlocks > most / fragmentSize) return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(availableBlocks * fragmentSize);
}

CardFileManager::Kind LiveCardFileManager::kind(const fs::path& item) {
    struct stat st {};
    // lstat does not follow links, so a link is reported as a link even if it leads to a folder.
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
    // readdir returns null both at the end and on an error, and only errno tells them apart, so it
    // is cleared first. A listing cut short by an error is answered as no listing, not as a
    // shorter one.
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
    // A folder can also be opened for reading, so the type is checked on the open descriptor
    // before anything is made on the card.
    if (!S_ISREG(st.st_mode)) throw CardFileError("open", from, EINVAL);
    HeldCopies::Copy held;
    // For a larger file `held` has no buffer, and the block loop below does all the copying.
    if (st.st_size <= heldCopyLargest) held = held_->make(static_cast<std::size_t>(st.st_size));
    const CardFD folder = writeExclusiveCardFile(calls_, to, [&](int out) {
        if (held.bytes) {
            // The whole file in one read, kept for the read-back.
            std::size_t got = 0;
            readFullCardBlock(in.get(), held.bytes.get(), held.size, got, from);
            writeAllToCard(calls_, out, held.bytes.get(), got, to);
            if (got != held.size) held_->recycle(std::exchange(held, {}));  // it shrank while being read
        }
        thread_local std::vector<char> block(cardCopyBlock);
        for (;;) {
            std::size_t got = 0;
            // After a held read this round normally finds nothing and ends the loop. If it does
            // find bytes, the held ones are no longer the whole file and are given up, while the
            // copy goes on to the new end.
            const bool full = readFullCardBlock(in.get(), block.data(), block.size(), got, from);
            if (got > 0) held_->recycle(std::exchange(held, {}));  // it grew while being read, or was never kept
            writeAllToCard(calls_, out, block.data(), got, to);
            if (!full) break;
        }
    });
    if (calls_.fsync(folder.get()) != 0) throw CardFileError("fsync", to, errno);
    if (!held.bytes) return;
    struct stat after {};
    // A change during the copy means that the held bytes may not match the source any more. The
    // copy still counts as made; a later comparison will just read both files.
    if (::fstat(in.get(), &after) != 0 || !(CardFileIdentity::of(after) == CardFileIdentity::of(st)))
        return held_->recycle(std::move(held));
    held.from = from;
    held.to = to;
    held.source = CardFileIdentity::of(st);
    held_->keep(std::move(held));
}

// Shares the exclusive creation with copyFile, so an existing file makes it fail and empty bytes
// give an empty file. Nothing is kept for a read-back.
void LiveCardFileManager::writeNewFile(const fs::path& file, std::string_view bytes) {
    const CardFD folder = writeExclusiveCardFile(
            calls_, file, [&](int out) { writeAllToCard(calls_, out, bytes.data(), bytes.size(), file); });
    if (calls_.fsync(folder.get()) != 0) throw CardFileError("fsync", file, errno);
}

void LiveCardFileManager::makeFolder(const fs::path& folder, unsigned permissions) {
    const CardFD parent = openCardParent(folder, "mkdir");
    // An existing folder is an error here too, and the process umask can still take bits away from
    // the permissions.
    if (calls_.mkdirAt(parent.get(), folder.filename().c_str(), static_cast<mode_t>(permissions)) != 0)
        throw CardFileError("mkdir", folder, errno);
    if (calls_.fsync(parent.get()) != 0) throw CardFileError("fsync", folder, errno);
}

void LiveCardFileManager::moveItem(const fs::path& from, const fs::path& to) {
    // Kept bytes are found by destination path, which stops being true for anything under the old
    // place.
    held_->forgetWithin(from);
    try {
        AtomicFileReplace::moveNoReplace(from, to);
    } catch (const PosixError& error) {
        throw CardFileError("rename", to, error.code());
    }
    syncCardFolder(calls_, to, "fsync");
    // A move between folders changes two of them, so both are flushed, the one with the new name
    // first. Within one folder a single flush is enough.
    if (cardParentOf(from) != cardParentOf(to)) syncCardFolder(calls_, from, "fsync");
}

void LiveCardFileManager::removeItem(const fs::path& item) {
    // Done before the removal, so even one that fails halfway leaves no kept copy for a file that
    // may be gone.
    held_->forgetWithin(item);
    const CardFD parent = openCardParent(item, "unlink");
    removeCardEntry(calls_, parent.get(), item.filename().string(), item);
    if (calls_.fsync(parent.get()) != 0) throw CardFileError("fsync", item, errno);
}

void LiveCardFileManager::removeEmptyFolder(const fs::path& folder) {
    held_->forgetWithin(folder);
    const CardFD parent = openCardParent(folder, "rmdir");
    // The system refuses to remove a folder that still has entries, so a file that someone else
    // put there is not lost.
    if (calls_.removeFolderAt(parent.get(), folder.filename().c_str()) != 0) throw CardFileError("rmdir", folder, errno);
    if (calls_.fsync(parent.get()) != 0) throw CardFileError("fsync", folder, errno);
}

bool LiveCardFileManager::contentsEqual(const fs::path& a, const fs::path& b) {
    // Flushed and dropped from the page cache, the bytes compared come from
    // the device where it allows (a best effort: some drivers keep a cache).
    const auto flushAndDrop = [&](int fd, const fs::path& path) {
        if (cardFlushFailed(calls_, fd)) throw CardFileError("fsync", path, errno);
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    };
    // Kept per thread: fresh megabytes on every call cost more in page
    // faults than the comparison itself.
    thread_local std::vector<char> left(cardCopyBlock);
    thread_local std::vector<char> right(cardCopyBlock);

    // The kept copy leaves the store whatever the outcome, so a second comparison of the same pair
    // reads both files.
    std::optional<HeldCopies::Copy> held = held_->take(a, b);
    if (held) {
        struct stat now {};
        // The path is looked at afresh: a source replaced by another file or a link shows a
        // different identity. Its buffer is then recycled and the full comparison below takes
        // over.
        if (::lstat(a.c_str(), &now) != 0 || !(CardFileIdentity::of(now) == held->source)) {
            held_->recycle(std::move(*held));
            held.reset();
        }
    }
    if (held) {
        // The source as the copy read it, against the card's bytes alone.
        const bool equal = cardEqualsHeld(calls_, held->bytes.get(), held->size, b);
        held_->recycle(std::move(*held));
        return equal;
    }

    const CardFD first(::open(a.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!first.valid()) throw CardFileError("open", a, errno);
    const CardFD second(::open(b.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!second.valid()) throw CardFileError("open", b, errno);
    struct stat firstStat {};
    struct stat secondStat {};
    if (::fstat(first.get(), &firstStat) != 0) throw CardFileError("stat", a, errno);
    if (::fstat(second.get(), &secondStat) != 0) throw CardFileError("stat", b, errno);
    // Decided before the flushes, which can be slow on a card.
    if (firstStat.st_size != secondStat.st_size) return false;
    flushAndDrop(first.get(), a);
    flushAndDrop(second.get(), b);
    for (;;) {
        std::size_t gotLeft = 0;
        std::size_t gotRight = 0;
        const bool moreLeft = readFullCardBlock(first.get(), left.data(), left.size(), gotLeft, a);
        const bool moreRight = readFullCardBlock(second.get(), right.data(), right.size(), gotRight, b);
        // Both sides are read in full blocks, so differing counts mean differing lengths and not
        // merely a short read. The count test comes first, so memcmp covers only bytes that were
        // read in this round.
        if (gotLeft != gotRight || std::memcmp(left.data(), right.data(), gotLeft) != 0) return false;
        if (moreLeft != moreRight) return false;
        if (!moreLeft) return true;
    }
}

void LiveCardFileManager::syncVolume(const fs::path& item) {
    // syncfs takes an open descriptor and flushes the whole file system it lies on, so `item` can
    // be any file or folder on the card that can be opened.
    const CardFD fd(::open(item.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) throw CardFileError("open", item, errno);
    if (calls_.syncfs(fd.get()) != 0) throw CardFileError("syncfs", item, errno);
}

}  // namespace velk
