/*
 * Finds the orientation in an EXIF block by walking the entries of its first directory. The APP1
 * variant checks and strips the prefix, then uses the same walk. Offsets and counts come from the
 * file, so everything past the byte-order mark is read through ExifReader, which checks bounds.
 */
#include "VelkCore/Features/Library/Collections/CollectionCoverExif.hpp"

#include <cstring>

namespace velk::CoverExif {

namespace reading {

struct ExifReader {
    std::span<const std::uint8_t> bytes;
    bool bigEndian = false;

    // Subtracting in the second test avoids an overflow that `at + size` could have. Bytes 01 12
    // read big-endian and 12 01 read little-endian both give 0x0112. `size` must be at most 4 to
    // fit the result.
    std::optional<std::uint32_t> read(std::size_t at, std::size_t size) const {
        if (at > bytes.size() || size > bytes.size() - at) return std::nullopt;
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < size; ++i) {
            const std::uint32_t byte = bytes[at + (bigEndian ? i : size - 1 - i)];
            value = (value << 8) | byte;
        }
        return value;
    }
};

constexpr std::uint16_t orientationTag = 0x0112;
constexpr std::uint16_t shortType = 3;
constexpr std::size_t ifdEntrySize = 12;

}  // namespace reading

using reading::ExifReader;
using reading::ifdEntrySize;
using reading::orientationTag;
using reading::shortType;

std::optional<int> orientationInTiff(std::span<const std::uint8_t> block) {
    if (block.size() < 8) return std::nullopt;
    ExifReader reader{block};
    if (block[0] == 'M' && block[1] == 'M') {
        reader.bigEndian = true;
    } else if (!(block[0] == 'I' && block[1] == 'I')) {
        return std::nullopt;
    }
    // An empty optional compares unequal to any number, so a failed read is refused here too.
    if (reader.read(2, 2) != 42u) return std::nullopt;
    const auto ifd = reader.read(4, 4);
    if (!ifd) return std::nullopt;
    const auto count = reader.read(*ifd, 2);
    if (!count) return std::nullopt;
    for (std::uint32_t i = 0; i < *count; ++i) {
        // Offsets count from the start of the block: with the directory at 8, entry 2 starts at 8
        // + 2 + 24 = 34.
        const std::size_t entry = std::size_t{*ifd} + 2 + i * ifdEntrySize;
        const auto tag = reader.read(entry, 2);
        // Running off the block ends the search, so an overstated count does no harm.
        if (!tag) return std::nullopt;
        if (*tag != orientationTag) continue;
        if (reader.read(entry + 2, 2) != shortType || reader.read(entry + 4, 4) != 1u) return std::nullopt;
        // A short fills the first two of the four value bytes in either byte order, so two bytes
        // are read, not four.
        const auto value = reader.read(entry + 8, 2);
        if (!value || *value < 1 || *value > 8) return std::nullopt;
        return static_cast<int>(*value);
    }
    return std::nullopt;
}

std::optional<int> orientationInApp1(std::span<const std::uint8_t> payload) {
    static constexpr std::uint8_t prefix[] = {'E', 'x', 'i', 'f', 0, 0};
    if (payload.size() < sizeof prefix || std::memcmp(payload.data(), prefix, sizeof prefix) != 0)
        return std::nullopt;
    return orientationInTiff(payload.subspan(sizeof prefix));
}

}  // namespace velk::CoverExif
