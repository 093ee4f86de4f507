/*
 * Computes a short fingerprint of a model file or folder from each file's relative path, its size
 * and blocks from its start and end, which avoids reading large weights in full. For an installed
 * model it takes the first existing search location and keeps the result in a process-wide cache
 * under one lock. A cached value is reused while path and modification date stay the same.
 */
#include "VelkCore/Features/Audio/ML/Packs/ModelFingerprint.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <mutex>
#include <span>
#include <system_error>
#include <vector>

#include "VelkCore/Features/Audio/ML/Runtime/ModelLocator.hpp"
#include "VelkCore/Support/Crypto/Sha256.hpp"
#include "VelkCore/Support/Files/FileFingerprint.hpp"
#include "VelkCore/Support/Files/FileName.hpp"

namespace velk::ModelFingerprint {

namespace fs = std::filesystem;

namespace {

struct Entry {
    std::string path;
    std::optional<fs::file_time_type> date;
    // May be empty: a failed attempt is remembered like a result.
    std::optional<std::string> fingerprint;
};

struct Cache {
    std::mutex lock;
    // The transparent comparator lets a string_view be looked up without building a string.
    std::map<std::string, Entry, std::less<>> known;
};

Cache& cache() {
    // Never deleted, so it remains usable by code that runs while statics are destroyed at exit.
    static Cache* shared = new Cache();
    return *shared;
}

// Reads up to `count` bytes at the current position into the hash; a failed
// read adds nothing.
void hashRead(int fd, Sha256& hash, std::vector<std::uint8_t>& buffer, std::size_t count) {
    // A read may return fewer bytes than asked, so it repeats until `count` or the end of the
    // file. `buffer` must hold at least `count` bytes.
    std::size_t done = 0;
    while (done < count) {
        ssize_t got = ::read(fd, buffer.data() + done, count - done);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += static_cast<std::size_t>(got);
    }
    hash.update(buffer.data(), done);
}

void hashFile(const fs::path& file, const std::string& relative, Sha256& hash, std::vector<std::uint8_t>& buffer) {
    std::error_code ec;
    const auto reported = fs::file_size(file, ec);
    const std::int64_t size = ec ? 0 : static_cast<std::int64_t>(reported);
    // Path and size go in ahead of the content, so a renamed or resized file changes the hash, and
    // a file that cannot be opened still counts through its header.
    const std::string header = relative + "|" + std::to_string(size) + "|";
    hash.update(header.data(), header.size());

    int fd;
    do {
        fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return;
    hashRead(fd, hash, buffer, static_cast<std::size_t>(blockSize));
    // Above two blocks the start and end cannot overlap. A file of ten blocks is read at block 0
    // and again from block 9; the bytes between do not enter the hash.
    if (size > 2 * blockSize) {
        (void)::lseek(fd, static_cast<off_t>(size - blockSize), SEEK_SET);  // a failed seek reads on from here
        hashRead(fd, hash, buffer, static_cast<std::size_t>(blockSize));
    }
    ::close(fd);
}

// Every regular file below `root` (links and other special files left out),
// in byte order of their paths.
std::vector<fs::path> regularFiles(const fs::path& root) {
    std::vector<fs::path> files;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code statusError;
        const auto status = it->symlink_status(statusError);
        if (!statusError && fs::is_regular_file(status)) files.push_back(it->path());
    }
    // Directory iteration has no defined order, and the hash depends on order, so sorting makes it
    // repeatable.
    std::sort(files.begin(), files.end(),
              [](const fs::path& a, const fs::path& b) { return a.native() < b.native(); });
    return files;
}

std::optional<fs::file_time_type> dateOf(const fs::path& path) {
    std::error_code ec;
    auto date = fs::last_write_time(path, ec);
    return ec ? std::nullopt : std::optional(date);
}

}  // namespace

std::optional<std::string> of(const fs::path& location) {
    const fs::path path = filesystemPath(location);
    std::error_code ec;
    const auto status = fs::status(path, ec);
    if (ec || !fs::exists(status)) return std::nullopt;

    Sha256 hash;
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(blockSize));
    // The listed files then carry the resolved root as their prefix, which the substr below cuts
    // off by length.
    fs::path root = fs::canonical(path, ec);
    if (ec) root = path;
    if (fs::is_directory(status)) {
        const std::string rootText = filesystemPath(root);
        for (const auto& file : regularFiles(root)) {
            // For root "/m/A.ptpackage" the file "/m/A.ptpackage/io.json" is hashed as "/io.json",
            // so moving the whole folder leaves the fingerprint unchanged.
            hashFile(file, file.native().substr(rootText.size()), hash, buffer);
        }
    } else {
        hashFile(root, "", hash, buffer);
    }
    const auto digest = hash.finish();
    // The first four digest bytes make eight hexadecimal digits.
    return hexString(std::span(digest.data(), 4));
}

std::optional<std::string> installed(std::string_view name) {
    std::optional<fs::path> location;
    for (const auto& candidate : ModelLocator::searchLocations(name)) {
        std::error_code ec;
        if (fs::exists(candidate, ec)) {
            location = candidate;
            break;
        }
    }
    if (!location) return std::nullopt;
    const std::string path = filesystemPath(*location);
    const auto date = dateOf(path);

    Cache& shared = cache();
    // Held while hashing too, so callers asking for the same new model at once wait for one
    // computation instead of repeating it.
    std::lock_guard guard(shared.lock);
    if (auto found = shared.known.find(name);
        found != shared.known.end() && found->second.path == path && found->second.date == date) {
        return found->second.fingerprint;
    }
    auto fingerprint = of(path);
    shared.known.insert_or_assign(std::string(name), Entry{path, date, fingerprint});
    return fingerprint;
}

}  // namespace velk::ModelFingerprint
