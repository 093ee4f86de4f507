#include "VelkCore/Features/Search/Sentences/Language/KeptInstructionsFile.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>
#include <span>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "VelkCore/Support/Crypto/Sha256.hpp"
#include "VelkCore/Support/Error.hpp"
#include "VelkCore/Support/Files/AtomicFileReplace.hpp"
#include "VelkCore/Support/Files/FileFingerprint.hpp"
#include "VelkCheckpointFiles/Files/PackFileRead.hpp"
#include "VelkCore/Support/Files/PosixError.hpp"
#include "VelkCore/Support/Files/Locks/ProcessHolds.hpp"
#include "VelkCore/Support/Logging/Log.hpp"

namespace velk::KeptInstructionsFile {

namespace fs = std::filesystem;

namespace {

// "TSKV" and a byte order mark: a file of another machine's order is foreign.
constexpr std::array<char, 8> magic{'T', 'S', 'K', 'V', '\x01', '\x02', '\x03', '\x04'};
constexpr std::uint32_t version = 1;
constexpr std::uint32_t float32 = 1;

// magic, version, dtype, layers, kv heads, head width, positions, the
// weights' identity, the ids' digest, the digest of ids and payload.
constexpr std::size_t headerBytes = magic.size() + 6 * 4 + 3 * 32;

constexpr std::uint64_t mostHeaderBytes = 100u << 20;
// The values written between two questions whether to stop.
constexpr std::size_t writePart = 4u << 20;

using Digest = std::array<std::uint8_t, 32>;

Digest idsDigest(const std::vector<std::int32_t>& ids) {
    Sha256 hash;
    hash.update(ids.data(), ids.size() * sizeof(std::int32_t));
    return hash.finish();
}

Digest bodyDigest(std::string_view ids, std::string_view payload) {
    Sha256 hash;
    hash.update(ids.data(), ids.size());
    hash.update(payload.data(), payload.size());
    return hash.finish();
}

std::optional<Digest> digestOfHex(const std::string& hex) {
    if (hex.size() != 64) return std::nullopt;
    Digest out{};
    for (std::size_t i = 0; i < out.size(); ++i) {
        unsigned value = 0;
        for (char c : hex.substr(i * 2, 2)) {
            value <<= 4;
            if (c >= '0' && c <= '9') value |= static_cast<unsigned>(c - '0');
            else if (c >= 'a' && c <= 'f') value |= static_cast<unsigned>(c - 'a' + 10);
            else return std::nullopt;
        }
        out[i] = static_cast<std::uint8_t>(value);
    }
    return out;
}

std::uint64_t expectedBytes(const Shape& shape, std::size_t positions) {
    return headerBytes + positions * sizeof(std::int32_t) +
           positions * static_cast<std::uint64_t>(shape.floatsPerPosition()) * sizeof(float);
}

bool validShape(const Shape& shape) {
    return shape.layers > 0 && shape.kvHeads > 0 && shape.headDim > 0 && shape.layers <= 1024 && shape.kvHeads <= 1024 &&
           shape.headDim <= 4096;
}

void put32(std::string& out, std::uint32_t value) { out.append(reinterpret_cast<const char*>(&value), sizeof value); }

std::uint32_t get32(std::string_view bytes, std::size_t at) {
    std::uint32_t value = 0;
    std::memcpy(&value, bytes.data() + at, sizeof value);
    return value;
}

struct ClosedAtEnd {
    int fd;
    ~ClosedAtEnd() { ::close(fd); }
};

bool readFully(int fd, void* into, std::size_t count, off_t at) {
    auto* bytes = static_cast<char*>(into);
    for (std::size_t done = 0; done < count;) {
        const ssize_t n = ::pread(fd, bytes + done, count - done, at + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool writeFully(int fd, std::string_view bytes) {
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

void refuse(const fs::path& file, const std::string& why) {
    Log::models().notice("Ignored the kept instructions " + file.string() + ": " + why +
                         "; the instructions are read again and the file made anew");
}

bool isHex(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// The names fileFor() gives: 16 and 16 hex characters, then "-f32.kv".
bool isKeptName(std::string_view name) {
    constexpr std::string_view tail = "-f32.kv";
    return name.size() == 16 + 1 + 16 + tail.size() && name[16] == '-' && name.ends_with(tail) &&
           isHex(name.substr(0, 16)) && isHex(name.substr(17, 16));
}

// The names of write()'s temporary files: ".velk-" + a UUID + ".tmp".
bool isTemporaryName(std::string_view name) {
    constexpr std::string_view lead = ".velk-", tail = ".tmp";
    if (name.size() != lead.size() + 36 + tail.size() || !name.starts_with(lead) || !name.ends_with(tail)) return false;
    const std::string_view uuid = name.substr(lead.size(), 36);
    for (std::size_t i = 0; i < uuid.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? uuid[i] != '-' : !std::isxdigit(static_cast<unsigned char>(uuid[i]))) return false;
    }
    return true;
}

// The cache folder, opened once and never through a link: a link there
// points at a folder that is not ours to fill or prune. Nothing when it is
// absent, or a link or not a folder (told once per folder and process).
std::optional<int> openFolder(const fs::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) return fd;
    if (errno == ENOENT) return std::nullopt;
    static std::mutex toldLock;
    static std::set<fs::path> told;
    std::lock_guard guard(toldLock);
    if (told.insert(folder).second) {
        std::error_code ec;
        const bool link = fs::is_symlink(fs::symlink_status(folder, ec));
        Log::models().notice("The instructions' keys and values are not kept in " + folder.string() + ": it is " +
                             (link ? "a link" : "not a folder that can be opened") + ", and it is left as it is");
    }
    return std::nullopt;
}

// The names in an opened folder; empty when it cannot be read.
std::vector<std::string> namesIn(int folder) {
    std::vector<std::string> names;
    const int copy = ::dup(folder);
    if (copy < 0) return names;
    DIR* open = ::fdopendir(copy);
    if (!open) {
        ::close(copy);
        return names;
    }
    ::rewinddir(open);
    while (const dirent* entry = ::readdir(open)) names.emplace_back(entry->d_name);
    ::closedir(open);
    return names;
}

// The temporary files of writes that never ended (a kill, a lost power),
// each as large as the values: only regular files of write()'s names that
// no writer holds, locked or open.
// Between a temporary file's making and its lock, only another process's
// open descriptor tells it is in use; this process's writers hold this.
std::mutex temporariesLock;

void removeInterrupted(int folder) {
    std::lock_guard guard(temporariesLock);
    for (const std::string& name : namesIn(folder)) {
        if (!isTemporaryName(name)) continue;
        const int fd = ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        const ClosedAtEnd closing{fd};
        struct stat held {}, named {};
        if (::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode) || ::flock(fd, LOCK_EX | LOCK_NB) != 0) continue;
        if (ProcessHolds::heldByAnother({{held.st_dev, held.st_ino}})) continue;
        // Still the file judged, under its name.
        if (::fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || named.st_dev != held.st_dev ||
            named.st_ino != held.st_ino)
            continue;
        if (::unlinkat(folder, name.c_str(), 0) == 0)
            Log::models().info("Removed " + name + ", the kept instructions of a write that did not end");
    }
}

// Removes all but the `mostFiles` files of our names read or written last.
void pruneIn(int folder, const fs::path& path) {
    std::vector<std::pair<struct timespec, std::string>> files;
    for (std::string& name : namesIn(folder)) {
        struct stat facts {};
        if (!isKeptName(name) || ::fstatat(folder, name.c_str(), &facts, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(facts.st_mode))
            continue;
        files.emplace_back(facts.st_mtim, std::move(name));
    }
    if (files.size() <= mostFiles) return;
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) {
        return a.first.tv_sec != b.first.tv_sec ? a.first.tv_sec > b.first.tv_sec : a.first.tv_nsec > b.first.tv_nsec;
    });
    for (std::size_t i = mostFiles; i < files.size(); ++i) {
        if (::unlinkat(folder, files[i].second.c_str(), 0) != 0) continue;
        Log::models().info("Removed the kept instructions " + (path / files[i].second).string() +
                           ", the least lately used");
    }
}

}  // namespace

std::string weightsIdentity(const fs::path& package, const fs::path& runtime) {
    const fs::path weights = package / "model.safetensors";
    const int fd = ::open(weights.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) throw std::runtime_error("model.safetensors could not be opened: " + std::string(std::strerror(errno)));
    const ClosedAtEnd closing{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) throw std::runtime_error("model.safetensors is not a regular file");
    std::uint64_t length = 0;
    if (!readFully(fd, &length, sizeof length, 0) || length > mostHeaderBytes ||
        length + sizeof length > static_cast<std::uint64_t>(st.st_size))
        throw std::runtime_error("model.safetensors has no readable header");
    std::string header(static_cast<std::size_t>(length), '\0');
    if (!readFully(fd, header.data(), header.size(), sizeof length))
        throw std::runtime_error("model.safetensors has no readable header");
    const std::string config = PackFileRead::read(package / "config.json", PackFileRead::maxSettingsBytes);
    Sha256 hash;
    const std::int64_t stamp[3] = {static_cast<std::int64_t>(st.st_size), static_cast<std::int64_t>(st.st_mtim.tv_sec),
                                   static_cast<std::int64_t>(st.st_mtim.tv_nsec)};
    hash.update(stamp, sizeof stamp);
    hash.update(header.data(), header.size());
    hash.update(config.data(), config.size());
    struct stat module {};
    if (::stat(runtime.c_str(), &module) != 0) throw std::runtime_error(runtime.filename().string() + " could not be read");
    const std::int64_t built[3] = {static_cast<std::int64_t>(module.st_size), static_cast<std::int64_t>(module.st_mtim.tv_sec),
                                   static_cast<std::int64_t>(module.st_mtim.tv_nsec)};
    hash.update(built, sizeof built);
    return hash.finishHex();
}

fs::path fileFor(const fs::path& folder, const std::string& weights, const std::vector<std::int32_t>& ids) {
    const Digest digest = idsDigest(ids);
    return folder / (weights.substr(0, 16) + "-" + hexString(std::span(digest).first(8)) + "-f32.kv");
}

namespace {

// The payload read and hashed a part at a time, each part hashed while the
// core's cache still holds it: one pass over the file's bytes.
constexpr std::size_t readPart = 1u << 20;

// Whether `file` holds exactly the keys and values of these weights, ids and
// shape (every check of read(), its payload's digest too); refused with a
// line naming it otherwise. The payload goes into `into` when given (made as
// large once the file's size fits), else through a buffer of one part.
bool checked(const fs::path& file, const std::string& weights, const std::vector<std::int32_t>& ids, const Shape& shape,
             std::vector<float>* into) {
    const std::optional<Digest> identity = digestOfHex(weights);
    if (!identity || !validShape(shape) || ids.empty() || static_cast<std::int64_t>(ids.size()) > mostPositions)
        return false;
    const std::uint64_t expected = expectedBytes(shape, ids.size());
    const std::optional<int> folder = openFolder(file.parent_path());
    if (!folder) return false;
    const ClosedAtEnd closingFolder{*folder};
    removeInterrupted(*folder);
    const int fd = ::openat(*folder, file.filename().c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0) {
        if (errno != ENOENT) refuse(file, errno == ELOOP ? "it is a link" : "it could not be opened");
        return false;
    }
    const ClosedAtEnd closing{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        refuse(file, "it is not a regular file");
        return false;
    }
    if (static_cast<std::uint64_t>(st.st_size) != expected) {
        refuse(file, "it is " + std::to_string(st.st_size) + " bytes, not " + std::to_string(expected));
        return false;
    }
    std::string header(headerBytes + ids.size() * sizeof(std::int32_t), '\0');
    // Bounded by the size checked above, even if the file grows meanwhile.
    if (!readFully(fd, header.data(), header.size(), 0)) {
        refuse(file, "it could not be read to its end");
        return false;
    }
    const std::string_view bytes = header;
    if (std::memcmp(bytes.data(), magic.data(), magic.size()) != 0) {
        refuse(file, "it is not a file of kept keys and values");
        return false;
    }
    std::size_t at = magic.size();
    const std::uint32_t fields[6] = {get32(bytes, at), get32(bytes, at + 4), get32(bytes, at + 8),
                                     get32(bytes, at + 12), get32(bytes, at + 16), get32(bytes, at + 20)};
    at += 24;
    if (fields[0] != version || fields[1] != float32) {
        refuse(file, "it is of another version or layout");
        return false;
    }
    if (fields[2] != shape.layers || fields[3] != shape.kvHeads || fields[4] != shape.headDim || fields[5] != ids.size()) {
        refuse(file, "its sizes are not this model's");
        return false;
    }
    if (std::memcmp(bytes.data() + at, identity->data(), identity->size()) != 0) {
        refuse(file, "it was made from other weights");
        return false;
    }
    at += 32;
    const Digest idsWanted = idsDigest(ids);
    const std::string_view idBytes = bytes.substr(headerBytes);
    if (std::memcmp(bytes.data() + at, idsWanted.data(), idsWanted.size()) != 0 ||
        std::memcmp(idBytes.data(), ids.data(), idBytes.size()) != 0) {
        refuse(file, "it keeps other instructions");
        return false;
    }
    at += 32;
    const std::size_t floats = ids.size() * static_cast<std::size_t>(shape.floatsPerPosition());
    const std::size_t payload = floats * sizeof(float);
    // Read straight into the values: the file is as large as the keys and
    // values, and a whole copy more would be held at the decoder's peak.
    if (into) into->resize(floats);
    std::vector<char> buffer(into ? 0 : std::min(readPart, payload));
    Sha256 hash;
    hash.update(idBytes.data(), idBytes.size());
    for (std::size_t done = 0; done < payload; done += readPart) {
        const std::size_t count = std::min(readPart, payload - done);
        char* part = into ? reinterpret_cast<char*>(into->data()) + done : buffer.data();
        if (!readFully(fd, part, count, static_cast<off_t>(header.size() + done))) {
            refuse(file, "it could not be read to its end");
            return false;
        }
        hash.update(part, count);
    }
    const Digest body = hash.finish();
    if (std::memcmp(bytes.data() + at, body.data(), body.size()) != 0) {
        refuse(file, "its keys and values are damaged");
        return false;
    }
    // Marked as used, for the pruning; a folder that cannot be written keeps its times.
    (void)::futimens(fd, nullptr);
    return true;
}

}  // namespace

std::optional<std::vector<float>> read(const fs::path& file, const std::string& weights,
                                       const std::vector<std::int32_t>& ids, const Shape& shape) {
    std::vector<float> values;
    if (!checked(file, weights, ids, shape, &values)) return std::nullopt;
    return values;
}

bool holds(const fs::path& file, const std::string& weights, const std::vector<std::int32_t>& ids, const Shape& shape) {
    return checked(file, weights, ids, shape, nullptr);
}

void prune(const fs::path& folder) {
    const std::optional<int> fd = openFolder(folder);
    if (!fd) return;
    const ClosedAtEnd closing{*fd};
    removeInterrupted(*fd);
    pruneIn(*fd, folder);
}

void write(const fs::path& file, const std::string& weights, const std::vector<std::int32_t>& ids, const Shape& shape,
           const std::vector<float>& values, const std::function<bool()>& cancelled) {
    const std::optional<Digest> identity = digestOfHex(weights);
    if (!identity) throw std::invalid_argument("the weights' identity is not a digest");
    if (!validShape(shape) || ids.empty() || static_cast<std::int64_t>(ids.size()) > mostPositions ||
        values.size() != ids.size() * static_cast<std::size_t>(shape.floatsPerPosition()))
        throw std::invalid_argument("the kept values do not fit the instructions and the model's sizes");
    std::string header;
    header.append(magic.data(), magic.size());
    for (const std::int64_t field : {std::int64_t{version}, std::int64_t{float32}, shape.layers, shape.kvHeads,
                                     shape.headDim, static_cast<std::int64_t>(ids.size())})
        put32(header, static_cast<std::uint32_t>(field));
    const std::string_view idBytes(reinterpret_cast<const char*>(ids.data()), ids.size() * sizeof(std::int32_t));
    const std::string_view payload(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(float));
    const Digest idsWanted = idsDigest(ids);
    const Digest body = bodyDigest(idBytes, payload);
    header.append(reinterpret_cast<const char*>(identity->data()), identity->size());
    header.append(reinterpret_cast<const char*>(idsWanted.data()), idsWanted.size());
    header.append(reinterpret_cast<const char*>(body.data()), body.size());
    header.append(idBytes);
    const fs::path path = file.parent_path();
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    if (::mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) throw PosixError("mkdir", errno);
    const std::optional<int> folder = openFolder(path);
    if (!folder) throw std::runtime_error("the folder is a link or cannot be opened");
    const ClosedAtEnd closingFolder{*folder};
    removeInterrupted(*folder);
    // A new file of our own beside it, renamed over whatever has the name: a
    // link put there is replaced, never followed to write where it points.
    // Locked while it is written, so no other start takes it for a left-over.
    const std::string temporary = AtomicFileReplace::temporaryName();
    const int fd = [&] {
        std::lock_guard guard(temporariesLock);
        const int made = ::openat(*folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (made >= 0) (void)::flock(made, LOCK_EX);
        return made;
    }();
    if (fd < 0) throw PosixError("open", errno);
    const ClosedAtEnd closing{fd};
    bool written = writeFully(fd, header);
    bool stopped = false;
    // A part at a time, so a quit does not wait for 60 MB to reach a busy disk.
    for (std::size_t at = 0; written && at < payload.size(); at += writePart) {
        if (cancelled && cancelled()) {
            stopped = true;
            break;
        }
        written = writeFully(fd, std::string_view(payload).substr(at, writePart));
    }
    const int code = errno;
    if (stopped) {
        ::unlinkat(*folder, temporary.c_str(), 0);
        throw CancellationError();
    }
    if (!written) {
        ::unlinkat(*folder, temporary.c_str(), 0);
        throw PosixError("write", code);
    }
    if (::renameat(*folder, temporary.c_str(), *folder, file.filename().c_str()) != 0) {
        const int code = errno;
        ::unlinkat(*folder, temporary.c_str(), 0);
        throw PosixError("rename", code);
    }
    pruneIn(*folder, path);
}

}  // namespace velk::KeptInstructionsFile
