/*
 * Records what a folder tree holds as entries keyed by relative path, with a type for each and a
 * size and SHA-256 for files and links. The walk throws on the first item it cannot read, so a
 * returned snapshot never silently omits a failed one.
 */
#include "VelkCore/Support/Files/Cards/CardSnapshot.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <system_error>
#include <vector>

#include "VelkCore/Support/Crypto/Sha256.hpp"

namespace velk {

namespace fs = std::filesystem;

namespace {

std::string snapshotFileHash(const fs::path& file) {
    // O_NOFOLLOW makes the open fail if a link has taken the file's place since the lstat.
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) throw fs::filesystem_error("open", file, std::error_code(errno, std::generic_category()));
    Sha256 hash;
    std::vector<char> block(std::size_t{1} << 16);
    for (;;) {
        const ssize_t n = ::read(fd, block.data(), block.size());
        // A read interrupted by a signal is simply repeated.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // Saved first because close may overwrite errno.
            const int code = errno;
            ::close(fd);
            throw fs::filesystem_error("read", file, std::error_code(code, std::generic_category()));
        }
        if (n == 0) break;
        hash.update(block.data(), static_cast<std::size_t>(n));
    }
    ::close(fd);
    return hash.finishHex();
}

}  // namespace

CardSnapshot CardSnapshot::of(const fs::path& folder) {
    CardSnapshot snapshot;
    // With no options set, links to folders are not entered and a folder that denies access
    // throws.
    for (fs::recursive_directory_iterator it(folder, fs::directory_options::none), end; it != end; ++it) {
        const fs::path& path = it->path();
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0)
            throw fs::filesystem_error("lstat", path, std::error_code(errno, std::generic_category()));
        Entry entry;
        if (S_ISREG(st.st_mode)) {
            entry.type = "file";
            entry.size = st.st_size;
            entry.sha256 = snapshotFileHash(path);
        } else if (S_ISDIR(st.st_mode)) {
            entry.type = "folder";
        } else if (S_ISLNK(st.st_mode)) {
            entry.type = "link";
            // The link's target text is measured and hashed, not the item it names, so a dangling
            // link works too.
            const std::string target = fs::read_symlink(path).string();
            entry.size = static_cast<std::int64_t>(target.size());
            Sha256 hash;
            hash.update(target.data(), target.size());
            entry.sha256 = hash.finishHex();
        } else {
            entry.type = "other";
        }
        // For the folder "/card", "/card/Kits/Kick.wav" is stored under "Kits/Kick.wav".
        snapshot.entries.emplace(path.lexically_relative(folder).string(), std::move(entry));
    }
    return snapshot;
}

}  // namespace velk
