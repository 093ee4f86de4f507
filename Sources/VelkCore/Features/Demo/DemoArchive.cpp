#include "VelkCore/Features/Demo/DemoArchive.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <iterator>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <utility>
#include <unistd.h>

#include <tbb/parallel_for.h>

#include "VelkCore/Features/Demo/DemoSounds.hpp"
#include "VelkCore/Features/Updates/ReleaseInstallError.hpp"
#include "VelkCore/Support/Crypto/Sha256.hpp"
#include "VelkCore/Support/Files/AtomicFileReplace.hpp"
#include "VelkCore/Support/Files/PosixError.hpp"
#include "VelkCore/Support/Text/RandomUUID.hpp"

namespace fs = std::filesystem;

namespace velk::DemoArchive {
namespace {

// 1 January 1980 00:00 UTC: the earliest time a ZIP date can hold, so every
// build of one folder gives the same bytes.
constexpr std::uint32_t fixedUnixTime = 315'532'800;
constexpr std::uint16_t fixedDosDate = 0x0021;
constexpr std::int64_t largestEntry = 2'147'483'646;

std::string joined(const std::vector<std::string>& paths) {
    std::string text;
    for (const auto& path : paths) {
        if (!text.empty()) text += ", ";
        text += path;
    }
    return text;
}

// Slicing by eight: the archive writer's CRC pass runs over every byte of
// the demo sounds, at several times the speed of one table look-up a byte.
const std::array<std::array<std::uint32_t, 256>, 8>& crcTables() {
    static const auto tables = [] {
        std::array<std::array<std::uint32_t, 256>, 8> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[0][n] = c;
        }
        for (std::uint32_t n = 0; n < 256; ++n)
            for (std::size_t s = 1; s < 8; ++s) t[s][n] = t[0][t[s - 1][n] & 0xFF] ^ (t[s - 1][n] >> 8);
        return t;
    }();
    return tables;
}

// a × b modulo the CRC polynomial, both reflected; `a` is not zero.
std::uint32_t multipliedModCrc(std::uint32_t a, std::uint32_t b) {
    std::uint32_t m = 1u << 31;
    std::uint32_t product = 0;
    for (;;) {
        if (a & m) {
            product ^= b;
            if ((a & (m - 1)) == 0) break;
        }
        m >>= 1;
        b = (b & 1) ? (b >> 1) ^ 0xEDB88320u : b >> 1;
    }
    return product;
}

// The CRC-32 of A followed by B from the CRCs of A and of B alone: A's CRC
// moved on by B's length (times x^(8 × length) modulo the polynomial).
std::uint32_t joinedCrc(std::uint32_t first, std::uint32_t second, std::size_t secondLength) {
    std::uint32_t power = 1u << 31;  // x^0
    std::uint32_t square = 1u << 23;  // x^8: one byte
    for (std::size_t n = secondLength; n > 0; n >>= 1) {
        if (n & 1) power = multipliedModCrc(square, power);
        square = multipliedModCrc(square, square);
    }
    return multipliedModCrc(power, first) ^ second;
}

// A long entry's CRC-32 in pieces on the free cores, joined in order: the
// CRC pass is most of the main thread's work, and the archive's followers
// wait for each entry's CRC before taking its bytes.
std::uint32_t crcInPieces(std::string_view bytes) {
    constexpr std::size_t pieceBytes = 32 * 1024;
    if (bytes.size() < 2 * pieceBytes) return crc32(bytes);
    const std::size_t pieces = (bytes.size() + pieceBytes - 1) / pieceBytes;
    std::array<std::uint32_t, 64> crcs{};
    const std::size_t each = pieces <= crcs.size() ? pieceBytes : (bytes.size() + crcs.size() - 1) / crcs.size();
    const std::size_t count = (bytes.size() + each - 1) / each;
    tbb::parallel_for(std::size_t(0), count, [&](std::size_t i) { crcs[i] = crc32(bytes.substr(i * each, each)); });
    std::uint32_t crc = crcs[0];
    for (std::size_t i = 1; i < count; ++i) crc = joinedCrc(crc, crcs[i], std::min(each, bytes.size() - i * each));
    return crc;
}

void put16(std::string& out, std::uint32_t value) {
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>((value >> 8) & 0xFF));
}

void put32(std::string& out, std::uint32_t value) {
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

std::uint32_t read16(std::string_view data, std::size_t at) {
    return static_cast<std::uint8_t>(data[at]) | (static_cast<std::uint32_t>(static_cast<std::uint8_t>(data[at + 1])) << 8);
}

std::uint32_t read32(std::string_view data, std::size_t at) { return read16(data, at) | (read16(data, at + 2) << 16); }

bool validUTF8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<std::uint8_t>(text[i]);
        std::size_t extra = 0;
        std::uint32_t point = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if ((lead & 0xE0) == 0xC0) {
            extra = 1;
            point = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2;
            point = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3;
            point = lead & 0x07;
        } else {
            return false;
        }
        if (i + extra >= text.size()) return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto next = static_cast<std::uint8_t>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            point = (point << 6) | (next & 0x3F);
        }
        constexpr std::uint32_t smallest[] = {0, 0x80, 0x800, 0x10000};
        if (point < smallest[extra] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return false;
        i += extra + 1;
    }
    return true;
}

[[noreturn]] void refuse() { throw ReleaseInstallError(ReleaseInstallError::Case::invalidArchive); }

std::string wholeArchive(const fs::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw PosixError("open", errno);
    struct stat info {};
    std::string bytes;
    if (::fstat(fd, &info) == 0 && info.st_size > 0) bytes.resize(static_cast<std::size_t>(info.st_size));
    std::size_t have = 0;
    for (;;) {
        if (have == bytes.size()) bytes.resize(std::max<std::size_t>(bytes.size() * 2, 1 << 16));
        const ssize_t got = ::read(fd, bytes.data() + have, bytes.size() - have);
        if (got < 0) {
            if (errno == EINTR) continue;
            const int code = errno;
            ::close(fd);
            throw PosixError("read", code);
        }
        if (got == 0) break;
        have += static_cast<std::size_t>(got);
    }
    ::close(fd);
    bytes.resize(have);
    return bytes;
}

// Puts the finished archive at `archive` in one step. Over an existing file
// the two are exchanged and the old one unlinked after: ext4 flushes a file
// renamed over another before the rename returns (its guard for replacements
// made without a flush), which took longer than building the whole archive.
bool publishArchive(const fs::path& temporary, const fs::path& archive) {
    struct stat existing {};
    if (::lstat(archive.c_str(), &existing) == 0 && S_ISREG(existing.st_mode) &&
        FileSystemCalls::live().renameAt(temporary, archive, FileSystemCalls::exchange) == 0) {
        if (::unlink(temporary.c_str()) == 0) return true;
        // Something else was swapped out (the name changed meanwhile): put it
        // back and let the plain rename decide.
        FileSystemCalls::live().renameAt(temporary, archive, FileSystemCalls::exchange);
    }
    return ::rename(temporary.c_str(), archive.c_str()) == 0;
}

// The bytes of an archive being laid out, followed while they grow: the
// first `ready` bytes are final. Each follower takes them in order on a
// thread of its own, so the archive's SHA-256 and its write overlap reading
// and checking the files after them (the hash alone costs about as much as
// reading and checking all of them).
class LayoutFollowers {
public:
    LayoutFollowers(const char* base, std::size_t total, Sha256& hash, int fd) : base_(base), total_(total) {
        hashing_ = std::jthread([this, &hash] {
            hashed_ = follow([&](const char* bytes, std::size_t count) {
                hash.update(bytes, count);
                return true;
            });
        });
        if (fd < 0) return;
        writing_ = std::jthread([this, fd] {
            written_ = follow([fd](const char* bytes, std::size_t count) { return writeAll(fd, bytes, count); });
        });
    }
    ~LayoutFollowers() {
        if (!finished_) publish(abandoned);
    }
    LayoutFollowers(const LayoutFollowers&) = delete;
    LayoutFollowers& operator=(const LayoutFollowers&) = delete;

    void publish(std::size_t ready) {
        ready_.store(ready, std::memory_order_release);
        ready_.notify_all();
    }
    // Waits for the write; whether it took every byte.
    bool finishWriting() {
        finished_ = true;
        if (writing_.joinable()) writing_.join();
        return written_;
    }
    // Waits for the hash, the slowest follower, which goes on meanwhile.
    bool finishHashing() {
        finished_ = true;
        if (hashing_.joinable()) hashing_.join();
        return hashed_;
    }

private:
    static constexpr std::size_t abandoned = static_cast<std::size_t>(-1);

    static bool writeAll(int fd, const char* bytes, std::size_t count) {
        while (count > 0) {
            const ssize_t put = ::write(fd, bytes, count);
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) return false;
            bytes += put;
            count -= static_cast<std::size_t>(put);
        }
        return true;
    }

    template <class Take>
    bool follow(Take take) {
        std::size_t done = 0;
        while (done < total_) {
            ready_.wait(done, std::memory_order_acquire);
            const std::size_t ready = ready_.load(std::memory_order_acquire);
            if (ready == abandoned) return false;
            if (!take(base_ + done, ready - done)) return false;
            done = ready;
        }
        return true;
    }

    const char* base_;
    std::size_t total_;
    std::atomic<std::size_t> ready_{0};
    bool finished_ = false;
    bool hashed_ = false;
    bool written_ = false;
    std::jthread hashing_;
    std::jthread writing_;
};

}  // namespace

BuildError::BuildError(Case c, std::vector<std::string> paths, const std::string& sentence)
    : Error(sentence), case_(c), paths_(std::move(paths)) {}

BuildError BuildError::missing(std::vector<std::string> paths) {
    const auto sentence = "The demo folder lacks " + joined(paths) + ".";
    return BuildError(Case::missing, std::move(paths), sentence);
}

BuildError BuildError::unexpected(std::vector<std::string> paths) {
    const auto sentence = "The demo folder has files that are not demo sounds: " + joined(paths) + ".";
    return BuildError(Case::unexpected, std::move(paths), sentence);
}

BuildError BuildError::cannotWrite() { return BuildError(Case::cannotWrite, {}, "The archive could not be written."); }

const std::vector<std::string>& expectedPaths() {
    static const std::vector<std::string> paths = [] {
        std::vector<std::string> all;
        for (const auto& sound : DemoSounds::sounds()) all.push_back(sound.path);
        all.emplace_back(DemoSounds::readMe);
        std::sort(all.begin(), all.end());
        return all;
    }();
    return paths;
}

const std::vector<std::string>& topLevelNames() {
    static const std::vector<std::string> names = [] {
        std::set<std::string> tops;
        for (const auto& path : expectedPaths()) {
            const std::string_view rest = std::string_view(path).substr(path.find_first_not_of('/'));
            tops.emplace(rest.substr(0, rest.find('/')));
        }
        return std::vector<std::string>(tops.begin(), tops.end());
    }();
    return names;
}

std::vector<std::string> files(const fs::path& folder) {
    std::vector<std::string> found;
    std::error_code error;
    const fs::path root = fs::canonical(folder, error);
    if (error) return found;
    fs::recursive_directory_iterator walk(root, fs::directory_options::none, error);
    if (error) return found;
    for (const fs::recursive_directory_iterator end; walk != end; walk.increment(error)) {
        if (error) break;
        const auto& entry = *walk;
        if (entry.path().filename().string().starts_with('.')) {
            if (entry.is_directory(error)) walk.disable_recursion_pending();
            continue;
        }
        std::error_code statError;
        const auto status = entry.symlink_status(statError);
        if (statError || !fs::is_regular_file(status)) continue;
        found.push_back(entry.path().lexically_relative(root).generic_string());
    }
    std::sort(found.begin(), found.end());
    return found;
}

std::vector<std::string> names(const fs::path& archive) {
    const std::string data = wholeArchive(archive);
    if (data.size() < 22) refuse();
    std::optional<std::size_t> end;
    for (std::size_t at = data.size() - 22 + 1; at-- > 0;)
        if (read32(data, at) == 0x06054b50) {
            end = at;
            break;
        }
    if (!end) refuse();
    const std::uint32_t count = read16(data, *end + 10);
    std::size_t at = read32(data, *end + 16);
    std::vector<std::string> found;
    for (std::uint32_t n = 0; n < count; ++n) {
        if (at > data.size() || data.size() - at < 46 || read32(data, at) != 0x02014b50) refuse();
        const std::size_t nameLength = read16(data, at + 28);
        if (data.size() - at - 46 < nameLength) refuse();
        const std::string_view name = std::string_view(data).substr(at + 46, nameLength);
        if (!validUTF8(name)) refuse();
        found.emplace_back(name);
        at += 46 + nameLength + read16(data, at + 30) + read16(data, at + 32);
    }
    std::sort(found.begin(), found.end());
    return found;
}

namespace {

struct PlannedEntry {
    std::string path;
    std::uint32_t size = 0;
};

// Checks the format's limits; the archive's total byte count.
std::size_t plannedBytes(const std::vector<PlannedEntry>& planned) {
    if (planned.size() > 0xFFFF) throw BuildError::cannotWrite();
    std::size_t localBytes = 0;
    std::size_t centralBytes = 0;
    for (const auto& entry : planned) {
        if (entry.path.size() > 0xFFFF) throw BuildError::cannotWrite();
        localBytes += 46 + entry.path.size() + entry.size;
        centralBytes += 58 + entry.path.size();
    }
    if (localBytes > 0xFFFFFFFFu || centralBytes > 0xFFFFFFFFu) throw BuildError::cannotWrite();
    return localBytes + centralBytes + 22;
}

// Lays out the archive of the planned entries: `fill` puts each entry's bytes
// at the place given (exactly its size) and answers their CRC-32. `into` is
// reserved for the whole archive before the first byte, and `published` is
// told after each entry how many bytes at its start are final.
template <class Fill, class Published>
void layOut(const std::vector<PlannedEntry>& planned, std::string& out, Fill fill, Published published) {
    std::string central;
    for (std::size_t i = 0; i < planned.size(); ++i) {
        const auto& [path, size] = planned[i];
        const auto offset = static_cast<std::uint32_t>(out.size());
        const auto nameLength = static_cast<std::uint32_t>(path.size());
        put32(out, 0x04034b50);
        put16(out, 20);
        put16(out, 0);
        put16(out, 0);
        put16(out, 0);
        put16(out, fixedDosDate);
        const std::size_t crcAt = out.size();
        put32(out, 0);
        put32(out, size);
        put32(out, size);
        put16(out, nameLength);
        put16(out, 16);
        out += path;
        put16(out, 0x5855);
        put16(out, 12);
        put32(out, fixedUnixTime);
        put32(out, fixedUnixTime);
        put16(out, 0);
        put16(out, 0);
        const std::size_t dataAt = out.size();
        out.resize(dataAt + size);
        const std::uint32_t crc = fill(i, out.data() + dataAt);
        for (int b = 0; b < 4; ++b) out[crcAt + static_cast<std::size_t>(b)] = static_cast<char>((crc >> (8 * b)) & 0xFF);
        published(out.size());

        put32(central, 0x02014b50);
        put16(central, 0x031E);
        put16(central, 20);
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put16(central, fixedDosDate);
        put32(central, crc);
        put32(central, size);
        put32(central, size);
        put16(central, nameLength);
        put16(central, 12);
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put32(central, 0x81A4u << 16);
        put32(central, offset);
        central += path;
        put16(central, 0x5855);
        put16(central, 8);
        put32(central, fixedUnixTime);
        put32(central, fixedUnixTime);
    }
    const auto centralOffset = static_cast<std::uint32_t>(out.size());
    out += central;
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, static_cast<std::uint32_t>(planned.size()));
    put16(out, static_cast<std::uint32_t>(planned.size()));
    put32(out, static_cast<std::uint32_t>(central.size()));
    put32(out, centralOffset);
    put16(out, 0);
    published(out.size());
}

// Reads exactly `size` bytes of the file into `into`; a file that is shorter
// or longer now than when it was measured cannot go into the archive.
void readInto(const fs::path& file, char* into, std::size_t size) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw PosixError("open", errno);
    std::size_t have = 0;
    char probe = 0;
    for (;;) {
        const bool full = have == size;
        const ssize_t got = full ? ::read(fd, &probe, 1) : ::read(fd, into + have, size - have);
        if (got < 0) {
            if (errno == EINTR) continue;
            const int code = errno;
            ::close(fd);
            throw PosixError("read", code);
        }
        if (got == 0) break;
        if (full) {
            ::close(fd);
            throw BuildError::cannotWrite();
        }
        have += static_cast<std::size_t>(got);
    }
    ::close(fd);
    if (have != size) throw BuildError::cannotWrite();
}

}  // namespace

std::string encode(const std::vector<std::pair<std::string, std::string_view>>& entries) {
    std::vector<PlannedEntry> planned;
    for (const auto& [path, bytes] : entries) {
        if (static_cast<std::int64_t>(bytes.size()) > largestEntry) throw BuildError::cannotWrite();
        planned.push_back({path, static_cast<std::uint32_t>(bytes.size())});
    }
    std::string out;
    out.reserve(plannedBytes(planned));
    layOut(
        planned, out,
        [&](std::size_t i, char* into) {
            std::copy(entries[i].second.begin(), entries[i].second.end(), into);
            return crc32(entries[i].second);
        },
        [](std::size_t) {});
    return out;
}

Result write(const fs::path& folder, const fs::path& archive) {
    const auto listed = files(folder);
    const auto& expected = expectedPaths();
    std::vector<std::string> missing;
    std::set_difference(expected.begin(), expected.end(), listed.begin(), listed.end(), std::back_inserter(missing));
    if (!missing.empty()) throw BuildError::missing(std::move(missing));
    std::vector<std::string> unexpected;
    std::set_difference(listed.begin(), listed.end(), expected.begin(), expected.end(), std::back_inserter(unexpected));
    if (!unexpected.empty()) throw BuildError::unexpected(std::move(unexpected));

    // Each file is read once, straight into its place in the archive.
    std::vector<PlannedEntry> planned;
    planned.reserve(expected.size());
    for (const auto& path : expected) {
        struct stat info {};
        if (::stat((folder / path).c_str(), &info) != 0) throw PosixError("stat", errno);
        if (info.st_size > largestEntry) throw BuildError::cannotWrite();
        planned.push_back({path, static_cast<std::uint32_t>(info.st_size)});
    }
    // The archive goes under a new hidden name beside the destination, then is
    // renamed over it: a reader sees the old archive or the whole new one. It
    // is a build product that can be made again, so it is not flushed. A
    // folder that refuses it still lets a demo file that cannot be read be
    // reported first, as that is the error the user can act on.
    const std::size_t total = plannedBytes(planned);
    std::string bytes;
    bytes.reserve(total);
    const fs::path temporary = archive.parent_path() / (".velk-" + randomUUIDString() + ".tmp");
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    const bool opened = fd >= 0;
    Sha256 hash;
    try {
        LayoutFollowers followers(bytes.data(), total, hash, fd);
        layOut(
            planned, bytes,
            [&](std::size_t i, char* into) {
                readInto(folder / planned[i].path, into, planned[i].size);
                return crcInPieces(std::string_view(into, planned[i].size));
            },
            [&](std::size_t ready) { followers.publish(ready); });
        // The archive goes in place (and the old one out) while the hash
        // catches up.
        const bool written = followers.finishWriting() && bytes.size() == total;
        const bool closed = opened && ::close(std::exchange(fd, -1)) == 0;
        if (!written || !closed || !publishArchive(temporary, archive)) throw BuildError::cannotWrite();
        followers.finishHashing();
    } catch (...) {
        if (fd >= 0) ::close(fd);
        if (opened) ::unlink(temporary.c_str());
        throw;
    }
    return {static_cast<std::int64_t>(bytes.size()), hash.finishHex()};
}

std::uint32_t crc32(std::string_view bytes, std::uint32_t running) {
    const auto& t = crcTables();
    std::uint32_t crc = ~running;
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
    std::size_t n = bytes.size();
    while (n >= 8) {
        const std::uint32_t low = (p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24)) ^ crc;
        const std::uint32_t high = p[4] | (p[5] << 8) | (p[6] << 16) | (static_cast<std::uint32_t>(p[7]) << 24);
        crc = t[7][low & 0xFF] ^ t[6][(low >> 8) & 0xFF] ^ t[5][(low >> 16) & 0xFF] ^ t[4][low >> 24] ^
              t[3][high & 0xFF] ^ t[2][(high >> 8) & 0xFF] ^ t[1][(high >> 16) & 0xFF] ^ t[0][high >> 24];
        p += 8;
        n -= 8;
    }
    while (n--) crc = t[0][(crc ^ *p++) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

}  // namespace velk::DemoArchive
