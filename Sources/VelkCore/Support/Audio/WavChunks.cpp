#include "VelkCore/Support/Audio/WavChunks.hpp"

#include <algorithm>
#include <array>
#include <optional>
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

namespace WavChunks {

namespace {

constexpr std::uint32_t kFmt = fourCC("fmt ");
constexpr std::uint32_t kData = fourCC("data");
constexpr std::int64_t kFirstRead = 512;
// Bytes read from each later chunk header on.
constexpr std::int64_t kWindowRead = 4096;

bool hasRiffWave(const std::uint8_t* p) {
    return std::memcmp(p, "RIFF", 4) == 0 && std::memcmp(p + 8, "WAVE", 4) == 0;
}

// Bytes of the file from `start` on, as far as one read gave them.
struct ReadWindow {
    std::int64_t start = 0;
    std::int64_t length = 0;
    const std::uint8_t* bytes = nullptr;

    bool holds(std::int64_t from, std::int64_t count) const {
        return from >= start && count >= 0 && from + count <= start + length;
    }
    const std::uint8_t* at(std::int64_t from) const { return bytes + (from - start); }
};

// The walk asks the file for no status: a read that comes back short tells
// where the file ends. After the first 512 bytes each chunk header is read
// together with the page that follows it, which usually holds the payload
// and the next headers too, so a LIST after the audio costs one read.
std::optional<WavMetadata> readMetadataOnly(const ReadOnlyFile& file) {
    if (!file.isOpen()) return std::nullopt;
    std::array<std::uint8_t, kFirstRead> head;
    const auto headLen = static_cast<std::int64_t>(file.readOnce(head.data(), head.size(), 0));
    if (headLen < 12 || !hasRiffWave(head.data())) return std::nullopt;
    // The file's end once a read has come back short.
    std::optional<std::int64_t> fileEnd;
    if (headLen < kFirstRead) fileEnd = headLen;

    WavMetadata out;
    std::array<std::uint8_t, kWindowRead> page;
    ReadWindow window{0, headLen, head.data()};
    const auto readHeader = [&](std::int64_t offset, std::array<std::uint8_t, 8>& header) {
        if (fileEnd && *fileEnd - offset < 8) return false;
        if (!window.holds(offset, 8)) {
            const auto got = static_cast<std::int64_t>(file.readOnce(page.data(), page.size(), offset));
            window = {offset, got, page.data()};
            if (got < kWindowRead) fileEnd = offset + got;
            if (got < 8) return false;
        }
        std::memcpy(header.data(), window.at(offset), header.size());
        return true;
    };
    // The walk's limit is the farthest a header can stand; the file's end is
    // known only once a read came back short.
    IffChunks::walk(IffChunks::ByteOrder::little, maxHeaderOffset + 8 + 0xFFFFFFFFLL, readHeader, [&](const WavChunk& c) {
        const std::int64_t payloadEnd = c.dataStart + c.size;
        if (fileEnd && payloadEnd > *fileEnd) return false;
        const auto kept = static_cast<std::int64_t>(out.data.size());
        if (c.tag == kFmt || c.tag == kData || c.size > maxMetadataChunkBytes || kept + c.size > maxMetadataTotalBytes)
            return true;  // a skipped chunk that claims more than the file holds ends the walk at the next read
        if (window.holds(c.dataStart, c.size)) {
            out.data.insert(out.data.end(), window.at(c.dataStart), window.at(payloadEnd));
        } else {
            out.data.resize(static_cast<std::size_t>(kept + c.size));
            const auto got = file.readAt(out.data.data() + kept, static_cast<std::size_t>(c.size), c.dataStart);
            // Short: the chunk runs past the end of the file.
            if (static_cast<std::int64_t>(got) != c.size) {
                out.data.resize(static_cast<std::size_t>(kept));
                return false;
            }
        }
        out.chunks.push_back({c.tag, c.headerStart, kept, c.size});
        return true;
    });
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
