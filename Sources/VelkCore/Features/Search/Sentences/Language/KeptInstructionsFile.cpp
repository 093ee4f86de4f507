#include "VelkCore/Features/Search/Sentences/Language/KeptInstructionsFile.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <span>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "VelkCore/Support/Crypto/Sha256.hpp"
#include "VelkCore/Support/Error.hpp"
#include "VelkCore/Support/Files/AtomicFileReplace.hpp"
#include "VelkCore/Support/Files/FileFingerprint.hpp"
#include "VelkCore/Support/Files/PackFileRead.hpp"
#include "VelkCore/Support/Files/PosixError.hpp"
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

std::optional<std::vector<float>> read(const fs::path& file, const std::string& weights,
                                       const std::vector<std::int32_t>& ids, const Shape& shape) {
    const std::optional<Digest> identity = digestOfHex(weights);
    if (!identity || !validShape(shape) || ids.empty() || static_cast<std::int64_t>(ids.size()) > mostPositions)
        return std::nullopt;
    const std::uint64_t expected = expectedBytes(shape, ids.size());
    // Read straight into the values: the file is as large as the keys and
    // values, and a whole copy more would be held at the decoder's peak.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0) {
        if (errno != ENOENT) refuse(file, errno == ELOOP ? "it is a link" : "it could not be opened");
        return std::nullopt;
    }
    const ClosedAtEnd closing{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        refuse(file, "it is not a regular file");
        return std::nullopt;
    }
    if (static_cast<std::uint64_t>(st.st_size) != expected) {
        refuse(file, "it is " + std::to_string(st.st_size) + " bytes, not " + std::to_string(expected));
        return std::nullopt;
    }
    std::string header(headerBytes + ids.size() * sizeof(std::int32_t), '\0');
    std::vector<float> values(ids.size() * static_cast<std::size_t>(shape.floatsPerPosition()));
    // Bounded by the size checked above, even if the file grows meanwhile.
    if (!readFully(fd, header.data(), header.size(), 0) ||
        !readFully(fd, values.data(), values.size() * sizeof(float), static_cast<off_t>(header.size()))) {
        refuse(file, "it could not be read to its end");
        return std::nullopt;
    }
    const std::string_view bytes = header;
    if (std::memcmp(bytes.data(), magic.data(), magic.size()) != 0) {
        refuse(file, "it is not a file of kept keys and values");
        return std::nullopt;
    }
    std::size_t at = magic.size();
    const std::uint32_t fields[6] = {get32(bytes, at), get32(bytes, at + 4), get32(bytes, at + 8),
                                     get32(bytes, at + 12), get32(bytes, at + 16), get32(bytes, at + 20)};
    at += 24;
    if (fields[0] != version || fields[1] != float32) {
        refuse(file, "it is of another version or layout");
        return std::nullopt;
    }
    if (fields[2] != shape.layers || fields[3] != shape.kvHeads || fields[4] != shape.headDim || fields[5] != ids.size()) {
        refuse(file, "its sizes are not this model's");
        return std::nullopt;
    }
    if (std::memcmp(bytes.data() + at, identity->data(), identity->size()) != 0) {
        refuse(file, "it was made from other weights");
        return std::nullopt;
    }
    at += 32;
    const Digest idsWanted = idsDigest(ids);
    const std::string_view idBytes = bytes.substr(headerBytes);
    if (std::memcmp(bytes.data() + at, idsWanted.data(), idsWanted.size()) != 0 ||
        std::memcmp(idBytes.data(), ids.data(), idBytes.size()) != 0) {
        refuse(file, "it keeps other instructions");
        return std::nullopt;
    }
    at += 32;
    const Digest body = bodyDigest(idBytes, std::string_view(reinterpret_cast<const char*>(values.data()),
                                                             values.size() * sizeof(float)));
    if (std::memcmp(bytes.data() + at, body.data(), body.size()) != 0) {
        refuse(file, "its keys and values are damaged");
        return std::nullopt;
    }
    // Marked as used, for the pruning; a folder that cannot be written keeps its times.
    (void)::futimens(fd, nullptr);
    return values;
}

void prune(const fs::path& folder) {
    std::vector<std::pair<fs::file_time_type, fs::path>> files;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        if (entry.path().extension() != ".kv" || !entry.is_regular_file(ec) || entry.is_symlink(ec)) continue;
        const auto time = entry.last_write_time(ec);
        if (!ec) files.emplace_back(time, entry.path());
    }
    if (files.size() <= mostFiles) return;
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (std::size_t i = mostFiles; i < files.size(); ++i) {
        fs::remove(files[i].second, ec);
        Log::models().info("Removed the kept instructions " + files[i].second.string() + ", the least lately used");
    }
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
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    // A new file of our own beside it, renamed over whatever has the name: a
    // link put there is replaced, never followed to write where it points.
    const fs::path temporary = file.parent_path() / AtomicFileReplace::temporaryName();
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) throw PosixError("open", errno);
    bool written = writeFully(fd, header);
    bool stopped = false;
    // A part at a time, so a quit does not wait for 60 MB to reach a busy disk.
    for (std::size_t at = 0; written && at < payload.size(); at += writePart) {
        if (cancelled && cancelled()) {
            stopped = true;
            break;
        }
        written = writeFully(fd, payload.substr(at, writePart));
    }
    const int code = errno;
    if (stopped) {
        ::close(fd);
        fs::remove(temporary, ec);
        throw CancellationError();
    }
    if (::close(fd) != 0 || !written) {
        fs::remove(temporary, ec);
        throw PosixError(written ? "close" : "write", written ? errno : code);
    }
    fs::rename(temporary, file, ec);
    if (ec) {
        const int renameCode = ec.value();
        fs::remove(temporary, ec);
        throw PosixError("rename", renameCode);
    }
}

}  // namespace velk::KeptInstructionsFile
