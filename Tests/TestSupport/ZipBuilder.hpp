#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace velk::test {

// One stored (uncompressed) entry of a test ZIP archive.
struct ZipEntry {
    explicit ZipEntry(std::string entryName, std::string entryData = {})
        : name(std::move(entryName)), data(std::move(entryData)) {}

    std::string name;
    std::string data;
    // Unix mode in the external attributes' high half; 0 writes none, as
    // non-Unix archivers do.
    std::uint32_t unixMode = 0100644;
    // The old Unix "UX" extra field (12 bytes locally, 8 centrally).
    bool unixExtra = false;
    // Sizes and CRC after the data (flag bit 3), with or without the
    // descriptor's signature.
    bool dataDescriptor = false;
    bool descriptorSignature = true;
    std::uint16_t extraFlags = 0;
    // Bytes after the entry's record that no header accounts for.
    std::string junkAfter;
    // A local name other than the central one (same length).
    std::string localName;
};

// Writes ZIP archives byte by byte, so tests can make every structural
// fault an archive check must refuse.
class ZipBuilder {
public:
    ZipBuilder& add(ZipEntry entry);
    ZipBuilder& addFile(const std::string& name, const std::string& data);
    std::string bytes(const std::string& comment = {}) const;

    static std::uint32_t crc32(const std::string& data);

private:
    std::vector<ZipEntry> entries_;
};

}  // namespace velk::test
