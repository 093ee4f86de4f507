#include "VelkCore/Features/Demo/DemoArchive.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <memory>
#include <optional>
#include <sched.h>
#include <set>
#include <span>
#include <sys/stat.h>
#include <sys/uio.h>
#include <system_error>
#include <thread>
#include <utility>
#include <unistd.h>

#include <tbb/parallel_for.h>
#include <zlib.h>

#include "VelkCore/Features/Demo/DemoSounds.hpp"
#include "VelkCore/Features/Updates/ReleaseInstallError.hpp"
#include "VelkCore/Support/Crypto/Sha256.hpp"
#include "VelkCore/Support/Files/AtomicFileReplace.hpp"
#include "VelkCore/Support/Files/FileFingerprint.hpp"
#include "VelkCore/Support/Files/PosixError.hpp"
#include "VelkCore/Support/Text/RandomUUID.hpp"
#include "VelkCore/Support/Concurrency/HandOff.hpp"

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
    tbb::parallel_for(std::size_t(0), count,
                      HandOff::spread([&](std::size_t i) { crcs[i] = crc32(bytes.substr(i * each, each)); }));
    std::uint32_t crc = crcs[0];
    for (std::size_t i = 1; i < count; ++i)
        crc = static_cast<std::uint32_t>(
                ::crc32_combine(crc, crcs[i], static_cast<z_off_t>(std::min(each, bytes.size() - i * each))));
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

// One entry of an archive being written: its local record and its bytes.
// The buffer is kept for the next entry that fits, so the demo's files pass
// through a few blocks that stay in cache rather than one archive-sized
// buffer that is zero-filled, faulted in and read back from memory.
struct EntrySlot {
    std::string head;
    std::unique_ptr<char[]> data;
    std::size_t capacity = 0;
    std::size_t size = 0;

    char* hold(std::size_t count) {
        if (count > capacity) {
            data = std::make_unique_for_overwrite<char[]>(count);
            capacity = count;
        }
        size = count;
        return data.get();
    }
};

// The entries of an archive handed in order to two followers, each on a
// thread of its own: one hashes them, one writes them. Both overlap reading
// and checking the files after them (the hash alone costs about as much as
// reading and checking all of them). A slot is filled again once both have
// taken it; a follower that gives up stops holding the others back. With a
// single core to run on, the threads would only take turns, so the entries
// are written in the same batches by the calling thread and hashed there.
class EntryPipeline {
public:
    EntryPipeline(std::uint32_t entries, int fd) : entries_(entries), fd_(fd) {
        if (!hasSpareCore()) {
            ring_ = inlineSlotCount;
            written_ = fd >= 0;
            return;
        }
        hashing_ = std::jthread([this] { hashFollowing(); });
        if (fd >= 0) writing_ = std::jthread([this] { written_ = writeFollowing(); });
    }
    ~EntryPipeline() {
        if (!finished_) publishCount(gaveUp);
    }
    EntryPipeline(const EntryPipeline&) = delete;
    EntryPipeline& operator=(const EntryPipeline&) = delete;

    // The slot of the next entry, once both followers are done with it.
    EntrySlot& next() {
        if (next_ >= ring_ && hashing_.joinable()) {
            const std::uint32_t taken = next_ - ring_ + 1;
            awaitCount(hashedCount_, taken);
            if (writing_.joinable()) awaitCount(writtenCount_, taken);
        }
        return slots_[next_ % ring_];
    }
    // The CRC-32 of the next entry's bytes.
    std::uint32_t crcOf(std::string_view bytes) { return crcInPieces(bytes); }
    // The slot from next() is filled.
    void publish() {
        ++next_;
        if (hashing_.joinable()) return publishCount(next_);
        hashSlot(slots_[(next_ - 1) % ring_]);
        if (written_ && worthWriting(writtenCount_, next_)) {
            written_ = writeSlots(writtenCount_, next_);
            writtenCount_ = next_;
        }
    }
    // Waits for the write; whether it took every byte.
    bool finishWriting() {
        finished_ = true;
        if (writing_.joinable()) writing_.join();
        return written_;
    }
    // Waits for the hash, the slowest follower, which goes on meanwhile; the
    // digest in lower-case hex.
    std::string finishHashing() {
        finished_ = true;
        if (hashing_.joinable()) hashing_.join();
        return hash_.finishHex();
    }

private:
    // Enough entries ahead of the followers to ride out their waits for a
    // core; on one core only the slots of one write batch are needed, and
    // fewer stay in cache.
    static constexpr std::uint32_t slotCount = 32;
    static constexpr std::uint32_t inlineSlotCount = 8;
    // Writes of less than this put the archive into the page cache in small
    // folios, which cost half as much again to fill and to free.
    static constexpr std::size_t writeBatchBytes = 512 * 1024;
    static constexpr std::uint32_t gaveUp = static_cast<std::uint32_t>(-1);

    static bool hasSpareCore() {
        cpu_set_t cores;
        CPU_ZERO(&cores);
        return ::sched_getaffinity(0, sizeof cores, &cores) != 0 || CPU_COUNT(&cores) > 1;
    }

    static void awaitCount(const std::atomic<std::uint32_t>& count, std::uint32_t wanted) {
        for (std::uint32_t seen; (seen = count.load(std::memory_order_acquire)) < wanted;)
            count.wait(seen, std::memory_order_acquire);
    }

    static void settle(std::atomic<std::uint32_t>& count, std::uint32_t value) {
        count.store(value, std::memory_order_release);
        count.notify_one();
    }

    void publishCount(std::uint32_t value) {
        published_.store(value, std::memory_order_release);
        published_.notify_all();
    }

    // Waits until entry `k` is published; the published count, or gaveUp.
    std::uint32_t awaitPublished(std::uint32_t k) const {
        std::uint32_t ready;
        while ((ready = published_.load(std::memory_order_acquire)) == k) published_.wait(k, std::memory_order_acquire);
        return ready;
    }

    void hashSlot(const EntrySlot& slot) {
        hash_.update(slot.head.data(), slot.head.size());
        hash_.update(slot.data.get(), slot.size);
    }

    void hashFollowing() {
        for (std::uint32_t k = 0; k < entries_; ++k) {
            if (awaitPublished(k) == gaveUp) {
                settle(hashedCount_, gaveUp);
                return;
            }
            hashSlot(slots_[k % ring_]);
            settle(hashedCount_, k + 1);
        }
    }

    // Whether the entries from `from` up to `to` are to be written now: enough
    // bytes for one large write, the last entry, or every slot held.
    bool worthWriting(std::uint32_t from, std::uint32_t to) const {
        if (to == entries_ || to - from == ring_) return true;
        std::size_t bytes = 0;
        for (std::uint32_t k = from; k < to; ++k) bytes += slots_[k % ring_].head.size() + slots_[k % ring_].size;
        return bytes >= writeBatchBytes;
    }

    bool writeFollowing() {
        for (std::uint32_t k = 0; k < entries_;) {
            std::uint32_t ready = awaitPublished(k);
            while (ready != gaveUp && !worthWriting(k, ready)) {
                published_.wait(ready, std::memory_order_acquire);
                ready = published_.load(std::memory_order_acquire);
            }
            if (ready == gaveUp || !writeSlots(k, ready)) {
                settle(writtenCount_, gaveUp);
                return false;
            }
            settle(writtenCount_, k = ready);
        }
        return true;
    }

    // Writes the entries from `from` up to `to` in one go.
    bool writeSlots(std::uint32_t from, std::uint32_t to) {
        std::array<iovec, 2 * slotCount> parts{};
        int left = 0;
        for (std::uint32_t k = from; k < to; ++k) {
            auto& slot = slots_[k % ring_];
            parts[left++] = {slot.head.data(), slot.head.size()};
            parts[left++] = {slot.data.get(), slot.size};
        }
        iovec* part = parts.data();
        for (;;) {
            while (left > 0 && part->iov_len == 0) ++part, --left;
            if (left == 0) return true;
            const ssize_t put = ::writev(fd_, part, left);
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) return false;
            auto done = static_cast<std::size_t>(put);
            for (; left > 0 && done >= part->iov_len; ++part, --left) done -= part->iov_len;
            if (left > 0) {
                part->iov_base = static_cast<char*>(part->iov_base) + done;
                part->iov_len -= done;
            }
        }
    }

    std::uint32_t entries_;
    int fd_;
    Sha256 hash_;
    std::uint32_t ring_ = slotCount;
    std::uint32_t next_ = 0;
    std::array<EntrySlot, slotCount> slots_;
    std::atomic<std::uint32_t> published_{0};
    std::atomic<std::uint32_t> hashedCount_{0};
    std::atomic<std::uint32_t> writtenCount_{0};
    bool finished_ = false;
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

// An entry's local record, up to its bytes.
void putLocalRecord(std::string& out, const std::string& path, std::uint32_t size, std::uint32_t crc) {
    put32(out, 0x04034b50);
    put16(out, 20);
    put16(out, 0);
    put16(out, 0);
    put16(out, 0);
    put16(out, fixedDosDate);
    put32(out, crc);
    put32(out, size);
    put32(out, size);
    put16(out, static_cast<std::uint32_t>(path.size()));
    put16(out, 16);
    out += path;
    put16(out, 0x5855);
    put16(out, 12);
    put32(out, fixedUnixTime);
    put32(out, fixedUnixTime);
    put16(out, 0);
    put16(out, 0);
}

// An entry's record in the central directory; `offset` is where its local
// record starts.
void putCentralRecord(std::string& central, const std::string& path, std::uint32_t size, std::uint32_t crc,
                      std::uint32_t offset) {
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
    put16(central, static_cast<std::uint32_t>(path.size()));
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

// The central directory at `centralOffset` followed by the end record.
void putDirectory(std::string& out, const std::string& central, std::size_t entries, std::uint32_t centralOffset) {
    out += central;
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, static_cast<std::uint32_t>(entries));
    put16(out, static_cast<std::uint32_t>(entries));
    put32(out, static_cast<std::uint32_t>(central.size()));
    put32(out, centralOffset);
    put16(out, 0);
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
    std::string central;
    for (std::size_t i = 0; i < planned.size(); ++i) {
        const std::uint32_t crc = crc32(entries[i].second);
        const auto offset = static_cast<std::uint32_t>(out.size());
        putLocalRecord(out, planned[i].path, planned[i].size, crc);
        out += entries[i].second;
        putCentralRecord(central, planned[i].path, planned[i].size, crc, offset);
    }
    putDirectory(out, central, planned.size(), static_cast<std::uint32_t>(out.size()));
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
    const fs::path temporary = archive.parent_path() / (".velk-" + randomUUIDString() + ".tmp");
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    const bool opened = fd >= 0;
    std::string digest;
    try {
        // Each file is read once into a slot, and its CRC taken while the
        // bytes are still in cache, before the followers hash and write it.
        EntryPipeline pipeline(static_cast<std::uint32_t>(planned.size() + 1), fd);
        std::string central;
        std::uint32_t offset = 0;
        for (const auto& [path, size] : planned) {
            EntrySlot& slot = pipeline.next();
            char* into = slot.hold(size);
            readInto(folder / path, into, size);
            const std::uint32_t crc = pipeline.crcOf(std::string_view(into, size));
            slot.head.clear();
            putLocalRecord(slot.head, path, size, crc);
            putCentralRecord(central, path, size, crc, offset);
            offset += static_cast<std::uint32_t>(slot.head.size()) + size;
            pipeline.publish();
        }
        EntrySlot& directory = pipeline.next();
        directory.hold(0);
        directory.head.clear();
        putDirectory(directory.head, central, planned.size(), offset);
        pipeline.publish();
        // The archive goes in place (and the old one out) while the hash
        // catches up.
        const bool written = pipeline.finishWriting();
        const bool closed = opened && ::close(std::exchange(fd, -1)) == 0;
        if (!written || !closed || !publishArchive(temporary, archive)) throw BuildError::cannotWrite();
        digest = pipeline.finishHashing();
    } catch (...) {
        if (fd >= 0) ::close(fd);
        if (opened) ::unlink(temporary.c_str());
        throw;
    }
    return {static_cast<std::int64_t>(total), std::move(digest)};
}

std::uint32_t crc32(std::string_view bytes, std::uint32_t running) {
    return static_cast<std::uint32_t>(
            ::crc32_z(running, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<z_size_t>(bytes.size())));
}

}  // namespace velk::DemoArchive
