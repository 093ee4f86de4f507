/*
 * Reads and writes fixed-width integers in byte buffers and recognises the AIFF file header. The
 * integer reads give 0 when the bytes are not there, so a caller that must tell a stored 0 from a
 * short buffer has to check the size itself.
 */
#include "VelkCore/Support/Audio/IffChunks.hpp"

#include <cstring>

namespace velk {

namespace {
bool spanHolds(std::span<const std::uint8_t> bytes, std::int64_t offset, std::int64_t count) {
    // Subtracts instead of adding offset and count, which could overflow for an offset near the
    // 64-bit limit.
    return offset >= 0 && offset <= static_cast<std::int64_t>(bytes.size()) &&
           static_cast<std::int64_t>(bytes.size()) - offset >= count;
}
}  // namespace

std::uint32_t le32(std::span<const std::uint8_t> b, std::int64_t o) {
    if (!spanHolds(b, o, 4)) return 0;
    const auto i = static_cast<std::size_t>(o);
    // Widened before shifting, because a byte of 0x80 or more shifted by 24 does not fit a signed
    // int.
    return std::uint32_t(b[i]) | std::uint32_t(b[i + 1]) << 8 | std::uint32_t(b[i + 2]) << 16 |
           std::uint32_t(b[i + 3]) << 24;
}

void appendLE32(std::vector<std::uint8_t>& bytes, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(std::uint8_t(value >> shift));
}

std::uint32_t be32(std::span<const std::uint8_t> b, std::int64_t o) {
    if (!spanHolds(b, o, 4)) return 0;
    const auto i = static_cast<std::size_t>(o);
    return std::uint32_t(b[i]) << 24 | std::uint32_t(b[i + 1]) << 16 | std::uint32_t(b[i + 2]) << 8 |
           std::uint32_t(b[i + 3]);
}

std::uint16_t be16(std::span<const std::uint8_t> b, std::int64_t o) {
    if (!spanHolds(b, o, 2)) return 0;
    const auto i = static_cast<std::size_t>(o);
    return static_cast<std::uint16_t>(b[i] << 8 | b[i + 1]);
}

// Bytes 4 to 7 hold the form's size and are not compared.
bool IffChunks::isFormAiff(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= 12 && std::memcmp(bytes.data(), "FORM", 4) == 0 &&
           (std::memcmp(bytes.data() + 8, "AIFF", 4) == 0 || std::memcmp(bytes.data() + 8, "AIFC", 4) == 0);
}

}  // namespace velk
