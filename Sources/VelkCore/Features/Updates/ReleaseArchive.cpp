/*
 * Walks a ZIP file's records and throws at the first mismatch, without decompressing entry data or
 * checking it against its CRC. validate() finds the end record in the file's tail, takes the
 * central directory's place from it, then steps through the central entries while a second cursor
 * follows their local records. Both cursors must finish exactly where their regions end, so
 * entries, directory and end record fill the file from byte 0 with no gaps. Reads are bounded by
 * limits checked beforehand or by 16-bit length fields.
 */
#include "VelkCore/Features/Updates/ReleaseArchive.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <set>
#include <span>
#include <string_view>

#include "VelkCore/Features/Updates/ReleaseInstallError.hpp"
#include "VelkCore/Support/Files/PosixError.hpp"
#include "VelkCore/Support/Text/UnicodeText.hpp"

namespace velk::ReleaseArchive {

namespace {

constexpr std::uint32_t endSignature = 0x06054b50;
constexpr std::uint32_t centralSignature = 0x02014b50;
constexpr std::uint32_t localSignature = 0x04034b50;
constexpr std::uint32_t descriptorSignature = 0x08074b50;
constexpr std::int64_t endRecordBytes = 22;
constexpr std::int64_t centralHeaderBytes = 46;
constexpr std::int64_t localHeaderBytes = 30;
constexpr std::int64_t descriptorBytes = 16;
// One below 0xFFFFFFFF, which ZIP reserves to say that the real value is in a 64-bit record.
constexpr std::int64_t largestArchive = 4'294'967'294;
// The archive comment after the end record has a 16-bit length, so the record can't start further
// than this from the end of the file.
constexpr std::int64_t largestTail = endRecordBytes + 65'535;
constexpr std::int64_t largestCentralDirectory = 64 << 20;
// One below 0xFFFF, the entry count that ZIP reserves in the same way.
constexpr std::uint32_t mostEntries = 65'534;
constexpr std::uint16_t unixExtraID = 0x5855;

[[noreturn]] void refuse() { throw ReleaseInstallError(ReleaseInstallError::Case::invalidArchive); }

// Reads little-endian: the bytes 50 4b 05 06 give 0x06054b50. The caller must already know that
// offset + width lies within the span, and width may be at most 4.
std::uint32_t number(std::span<const std::uint8_t> bytes, std::size_t offset, std::size_t width) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < width; ++i) value |= std::uint32_t(bytes[offset + i]) << (8 * i);
    return value;
}

class ArchiveFile {
public:
    explicit ArchiveFile(const std::filesystem::path& path) {
        do {
            fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        } while (fd_ < 0 && errno == EINTR);
        if (fd_ < 0) throw PosixError("open", errno);
    }
    ~ArchiveFile() { ::close(fd_); }
    ArchiveFile(const ArchiveFile&) = delete;
    ArchiveFile& operator=(const ArchiveFile&) = delete;

    std::int64_t size() const {
        // Moving the file position doesn't disturb read(), since pread takes its own offset.
        const off_t end = ::lseek(fd_, 0, SEEK_END);
        if (end < 0) throw PosixError("lseek", errno);
        return end;
    }

    // Exactly `count` bytes at `offset`; fewer refuse the archive.
    std::vector<std::uint8_t> read(std::int64_t offset, std::int64_t count) const {
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count));
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t got = ::pread(fd_, bytes.data() + done, bytes.size() - done, offset + std::int64_t(done));
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) throw PosixError("pread", errno);
            // Zero is the end of the file: a record claims bytes that aren't there, which is a bad
            // archive and not an I/O error.
            if (got == 0) refuse();
            done += static_cast<std::size_t>(got);
        }
        return bytes;
    }

private:
    int fd_ = -1;
};

// Empty, or exactly one old Unix block ("UX") with the given data size.
void checkExtra(std::span<const std::uint8_t> extra, std::uint32_t dataSize) {
    if (extra.empty()) return;
    // The size test comes first so that the two header reads stay in bounds. With dataSize 8 the
    // block is exactly 12 bytes: 2 of ID, 2 of size and 8 of data.
    if (extra.size() < 4 || number(extra, 0, 2) != unixExtraID || number(extra, 2, 2) != dataSize ||
        extra.size() != 4 + dataSize)
        refuse();
}

void checkPath(std::string_view name, const std::vector<std::string>& appFolders) {
    if (name.starts_with('/') || name.find('\\') != std::string_view::npos ||
        name.find('\0') != std::string_view::npos)
        refuse();
    // "App/Data/" splits into "App", "Data" and "". An empty last piece is how a folder entry ends
    // and is allowed; an empty piece elsewhere, as in "App//x", is refused below.
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (true) {
        const std::size_t slash = name.find('/', start);
        pieces.push_back(name.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    if (pieces[0] != "__MACOSX" && std::find(appFolders.begin(), appFolders.end(), pieces[0]) == appFolders.end())
        refuse();
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const bool last = i + 1 == pieces.size();
        if ((!last && pieces[i].empty()) || pieces[i] == "." || pieces[i] == "..") refuse();
    }
}

// "App/Data/" and "app/data" both give "app/data", so a folder and a file that differ only in case
// or the closing slash also count as a repeat.
std::string nameKey(std::string_view name) {
    while (name.starts_with('/')) name.remove_prefix(1);
    while (name.ends_with('/')) name.remove_suffix(1);
    return UnicodeText::normalizedNFC(UnicodeText::lowercased(name));
}

}  // namespace

void validate(const std::filesystem::path& archive, const std::vector<std::string>& appFolders,
              const CancelToken* cancel) {
    const ArchiveFile file(archive);
    const std::int64_t size = file.size();
    if (size < endRecordBytes || size > largestArchive) refuse();

    const std::int64_t tailStart = size - std::min(size, largestTail);
    const auto tail = file.read(tailStart, size - tailStart);
    std::int64_t endAt = -1;
    // Searches backwards, and a signature counts only if its comment length reaches exactly to the
    // end of the file, so a chance match inside a comment is normally passed over. In a 100-byte
    // file the first try is at 78 and needs a comment length of 100 - 78 - 22 = 0.
    for (std::int64_t at = std::int64_t(tail.size()) - endRecordBytes; at >= 0; --at) {
        const auto pos = static_cast<std::size_t>(at);
        if (number(tail, pos, 4) == endSignature &&
            std::int64_t(number(tail, pos + 20, 2)) == std::int64_t(tail.size()) - at - endRecordBytes) {
            endAt = at;
            break;
        }
    }
    if (endAt < 0) refuse();
    const auto end = std::span(tail).subspan(static_cast<std::size_t>(endAt));
    const std::uint32_t entries = number(end, 10, 2);
    const std::int64_t centralSize = number(end, 12, 4);
    const std::int64_t centralOffset = number(end, 16, 4);
    // Both disk numbers must be 0, the two entry counts must agree, and the directory must end
    // right where the end record begins. The sums are 64-bit, so large fields can't wrap round.
    if (number(end, 4, 2) != 0 || number(end, 6, 2) != 0 || number(end, 8, 2) != entries || entries < 1 ||
        entries > mostEntries || centralSize > largestCentralDirectory ||
        centralOffset + centralSize != tailStart + endAt)
        refuse();

    const auto central = file.read(centralOffset, centralSize);
    const std::span<const std::uint8_t> directory(central);
    // position counts within the central directory, while nextLocal is the file offset where the
    // next local header has to start.
    std::int64_t position = 0, nextLocal = 0, uncompressedSum = 0;
    std::set<std::string> seen;
    for (std::uint32_t n = 0; n < entries; ++n) {
        checkCancelled(cancel);
        if (position + centralHeaderBytes > centralSize) refuse();
        const auto header = directory.subspan(static_cast<std::size_t>(position));
        if (number(header, 0, 4) != centralSignature) refuse();
        const std::uint32_t flags = number(header, 8, 2), method = number(header, 10, 2), crc = number(header, 16, 4);
        const std::uint32_t compressed = number(header, 20, 4), uncompressed = number(header, 24, 4);
        const std::uint32_t nameLength = number(header, 28, 2), extraLength = number(header, 30, 2);
        const std::uint32_t commentLength = number(header, 32, 2);
        uncompressedSum += uncompressed;
        // The limit also refuses a single size of 0xFFFFFFFF, the 64-bit marker, as it is one
        // above largestArchive.
        if (uncompressedSum > largestArchive) refuse();
        const std::int64_t recordBytes = centralHeaderBytes + nameLength + extraLength + commentLength;
        // Must come before the subspans below, which don't check their bounds. A 10-byte name and
        // a 12-byte extra field with no comment make a record of 46 + 10 + 12 = 68 bytes.
        if (position + recordBytes > centralSize) refuse();

        const auto nameBytes = header.subspan(centralHeaderBytes, nameLength);
        const std::string_view name(reinterpret_cast<const char*>(nameBytes.data()), nameBytes.size());
        if (!UnicodeText::isValidUTF8(name)) refuse();
        checkPath(name, appFolders);
        if (!seen.insert(nameKey(name)).second) refuse();
        // The old Unix block holds two 4-byte times here; the local copy adds 2-byte user and
        // group IDs, hence 8 here and 12 there.
        checkExtra(header.subspan(centralHeaderBytes + nameLength, extraLength), 8);
        // The upper half of the external attributes holds the Unix mode. A plain file's 0x81A4
        // masks to 0x8000 and a folder's to 0x4000; 0 means no type was recorded. A symbolic link
        // gives 0xA000 and is refused.
        const std::uint32_t fileType = (number(header, 38, 4) >> 16) & 0xF000;
        if (fileType != 0 && fileType != 0x4000 && fileType != 0x8000) refuse();
        if ((flags & 1) != 0 || number(header, 34, 2) != 0) refuse();

        const std::int64_t localOffset = number(header, 42, 4);
        // Local records must follow one another in the directory's order, the first at offset 0,
        // so two entries can't share or overlap data.
        if (localOffset != nextLocal || localOffset + localHeaderBytes >= centralOffset || compressed == 0xFFFFFFFF)
            refuse();
        const auto local = file.read(localOffset, localHeaderBytes);
        // With bit 3 set, the CRC and sizes follow the data, so the local header's own fields
        // aren't compared and the descriptor is checked instead.
        const bool descriptor = (flags & 8) != 0;
        if (number(local, 0, 4) != localSignature || number(local, 6, 2) != flags || number(local, 8, 2) != method ||
            number(local, 26, 2) != nameLength)
            refuse();
        if (!descriptor &&
            (number(local, 14, 4) != crc || number(local, 18, 4) != compressed || number(local, 22, 4) != uncompressed))
            refuse();
        const std::uint32_t localExtraLength = number(local, 28, 2);
        if (!std::ranges::equal(file.read(localOffset + localHeaderBytes, nameLength), nameBytes)) refuse();
        if (localOffset + localHeaderBytes + nameLength + compressed + localExtraLength > centralOffset) refuse();
        checkExtra(file.read(localOffset + localHeaderBytes + nameLength, localExtraLength), 12);
        // For a header at 0 with an 8-byte name, a 16-byte extra field and 100 bytes of data this
        // is 30 + 8 + 16 + 100 = 154, or 170 once a descriptor is added.
        nextLocal = localOffset + localHeaderBytes + nameLength + localExtraLength + compressed;
        if (descriptor) {
            if (nextLocal + descriptorBytes > centralOffset) refuse();
            const auto d = file.read(nextLocal, descriptorBytes);
            // ZIP lets writers leave out the descriptor's signature; here it is required, which
            // fixes the length at 16 bytes.
            if (number(d, 0, 4) != descriptorSignature || number(d, 4, 4) != crc || number(d, 8, 4) != compressed ||
                number(d, 12, 4) != uncompressed)
                refuse();
            nextLocal += descriptorBytes;
        }
        position += recordBytes;
    }
    // Refuses spare bytes after the last directory record and any gap between the last entry and
    // the directory.
    if (position != centralSize || nextLocal != centralOffset) refuse();
}

}  // namespace velk::ReleaseArchive
