#include "VelkCore/Support/Audio/WavChunks.hpp"

#include <algorithm>
#include <cstring>

#include "VelkCore/Support/Audio/ByteText.hpp"
#include "VelkCore/Support/Audio/ReadOnlyFile.hpp"

namespace velk {

namespace {
bool fits(std::span<const std::uint8_t> bytes, std::int64_t offset, std::int64_t count) {
    return offset >= 0 && offset <= static_cast<std::int64_t>(bytes.size()) &&
           static_cast<std::int64_t>(bytes.size()) - offset >= count;
}
}  // namespace

std::uint32_t le32(std::span<const std::uint8_t> b, std::int64_t o) {
    if (!fits(b, o, 4)) return 0;
    const auto i = static_cast<std::size_t>(o);
    return std::uint32_t(b[i]) | std::uint32_t(b[i + 1]) << 8 | std::uint32_t(b[i + 2]) << 16 |
           std::uint32_t(b[i + 3]) << 24;
}

void appendLE32(std::vector<std::uint8_t>& bytes, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(std::uint8_t(value >> shift));
}

std::uint32_t be32(std::span<const std::uint8_t> b, std::int64_t o) {
    if (!fits(b, o, 4)) return 0;
    const auto i = static_cast<std::size_t>(o);
    return std::uint32_t(b[i]) << 24 | std::uint32_t(b[i + 1]) << 16 | std::uint32_t(b[i + 2]) << 8 |
           std::uint32_t(b[i + 3]);
}

std::uint16_t be16(std::span<const std::uint8_t> b, std::int64_t o) {
    if (!fits(b, o, 2)) return 0;
    const auto i = static_cast<std::size_t>(o);
    return static_cast<std::uint16_t>(b[i] << 8 | b[i + 1]);
}

namespace WavChunks {

namespace {

constexpr std::uint32_t kFmt = fourCC("fmt ");
constexpr std::uint32_t kData = fourCC("data");
constexpr std::int64_t kFirstRead = 512;

bool hasRiffWave(const std::uint8_t* p) {
    return std::memcmp(p, "RIFF", 4) == 0 && std::memcmp(p + 8, "WAVE", 4) == 0;
}

std::optional<WavMetadata> readMetadataOnly(const ReadOnlyFile& file) {
    if (!file.isOpen()) return std::nullopt;
    const auto fileSize = file.size();
    if (!fileSize || *fileSize < 12) return std::nullopt;

    std::vector<std::uint8_t> head(static_cast<std::size_t>(std::min(*fileSize, kFirstRead)), 0);
    const auto headLen = static_cast<std::int64_t>(file.readAt(head.data(), head.size(), 0));
    if (headLen < 12 || !hasRiffWave(head.data())) return std::nullopt;

    WavMetadata out;
    if (*fileSize < 20) return out;

    std::int64_t offset = 12;
    while (*fileSize - offset >= 8) {
        std::uint8_t header[8];
        if (offset + 8 <= headLen) {
            std::memcpy(header, head.data() + offset, 8);
        } else if (file.readAt(header, 8, offset) != 8) {
            break;
        }
        const std::span<const std::uint8_t> h(header, 8);
        const std::uint32_t tag = le32(h, 0);
        const std::int64_t size = le32(h, 4);
        const std::int64_t payloadEnd = offset + 8 + size;
        if (payloadEnd > *fileSize) break;

        const auto kept = static_cast<std::int64_t>(out.data.size());
        if (tag != kFmt && tag != kData && size <= maxMetadataChunkBytes && kept + size <= maxMetadataTotalBytes) {
            if (payloadEnd <= headLen) {
                out.data.insert(out.data.end(), head.begin() + offset + 8, head.begin() + payloadEnd);
            } else {
                out.data.resize(static_cast<std::size_t>(kept + size));
                const auto got = file.readAt(out.data.data() + kept, static_cast<std::size_t>(size), offset + 8);
                if (static_cast<std::int64_t>(got) != size) {
                    out.data.resize(static_cast<std::size_t>(kept));
                    break;
                }
            }
            out.chunks.push_back({tag, offset, kept, size});
        }
        offset = payloadEnd + (size & 1);
    }
    return out;
}

}  // namespace

std::string tagText(std::uint32_t tag) {
    std::string s(4, ' ');
    for (int i = 0; i < 4; ++i) s[static_cast<std::size_t>(i)] = static_cast<char>((tag >> (8 * i)) & 0xFF);
    return s;
}

bool isRiffWave(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= 12 && hasRiffWave(bytes.data());
}

std::vector<WavChunk> parse(std::span<const std::uint8_t> bytes) {
    std::vector<WavChunk> chunks;
    walk(
        std::int64_t(bytes.size()),
        [&](std::int64_t at, std::array<std::uint8_t, 8>& header) {
            std::memcpy(header.data(), bytes.data() + at, header.size());
            return true;
        },
        [&](const WavChunk& chunk) {
            chunks.push_back(chunk);
            return true;
        });
    return chunks;
}

std::optional<std::vector<std::uint8_t>> mappedWav(const std::filesystem::path& path) {
    const ReadOnlyFile file(path);
    const auto size = file.size();
    if (!size || *size < 12) return std::nullopt;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(*size));
    // A file that shrank under us is a failed read, not a shorter file.
    if (static_cast<std::int64_t>(file.readAt(bytes.data(), bytes.size(), 0)) != *size) return std::nullopt;
    if (!isRiffWave(bytes)) return std::nullopt;
    return bytes;
}

std::optional<WavMetadata> readMetadataOnly(const std::filesystem::path& atPath) {
    return readMetadataOnly(ReadOnlyFile(atPath));
}

std::optional<WavMetadata> readMetadataOnly(int dirFD, const std::string& fileName,
                                            const std::filesystem::path& fullPath) {
    return readMetadataOnly(ReadOnlyFile(dirFD, fileName, fullPath));
}

std::string text(std::span<const std::uint8_t> bytes) {
    const auto decoded = ByteText::utf8(ByteText::untilZero(bytes));
    return decoded ? ByteText::trimmed(*decoded) : std::string();
}

std::span<const std::uint8_t> payload(std::span<const std::uint8_t> bytes, const WavChunk& chunk) {
    if (chunk.size < 0 || !fits(bytes, chunk.dataStart, chunk.size)) return {};
    return bytes.subspan(static_cast<std::size_t>(chunk.dataStart), static_cast<std::size_t>(chunk.size));
}

std::vector<WavInfoEntry> infoEntries(std::span<const std::uint8_t> bytes, const WavChunk& chunk) {
    std::vector<WavInfoEntry> entries;
    if (chunk.size < 12 || !fits(bytes, chunk.dataStart, chunk.size)) return entries;
    const auto body = payload(bytes, chunk);
    const auto length = static_cast<std::int64_t>(body.size());
    std::int64_t pos = 4;
    while (length - pos >= 8) {
        const auto idBytes = body.subspan(static_cast<std::size_t>(pos), 4);
        const std::int64_t size = le32(body, pos + 4);
        if (size > length - pos - 8) break;
        entries.push_back({ByteText::utf8(idBytes).value_or(std::string()),
                           text(body.subspan(static_cast<std::size_t>(pos + 8), static_cast<std::size_t>(size)))});
        pos += 8 + size + (size & 1);
    }
    return entries;
}

}  // namespace WavChunks
}  // namespace velk
