#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace velk {

// Integer readers on byte buffers shared by the RIFF, AIFF and ID3 code.
// `offset` counts from the buffer's first byte; an offset that is negative or
// leaves too few bytes gives 0.
std::uint32_t le32(std::span<const std::uint8_t> bytes, std::int64_t offset);
std::uint32_t be32(std::span<const std::uint8_t> bytes, std::int64_t offset);
std::uint16_t be16(std::span<const std::uint8_t> bytes, std::int64_t offset);
// Appends `value` as four bytes, least significant first (RIFF sizes).
void appendLE32(std::vector<std::uint8_t>& bytes, std::uint32_t value);

// One chunk of a RIFF/WAVE or FORM/AIFF file.
struct IffChunk {
    // The four identifier bytes read as a little-endian number whatever the
    // container's byte order ("LIST" is 0x5453494C); compare with
    // IffChunks::fourCC.
    std::uint32_t tag = 0;
    // File offset of the chunk's 8-byte header.
    std::int64_t headerStart = 0;
    // Offset of the payload in the buffer the chunk list belongs to: the file
    // offset for a walk over the file, an offset into the kept payloads for
    // the WAV metadata-only read.
    std::int64_t dataStart = 0;
    // Payload size from the header, without the pad byte.
    std::int64_t size = 0;

    bool operator==(const IffChunk&) const = default;
};

// The one chunk walk of the program: RIFF (WAV) and FORM (AIFF, AIFC) files
// share the layout of an identifier, a 32-bit size and a payload padded to an
// even length, and differ only in the size's byte order.
namespace IffChunks {

enum class ByteOrder { little, big };

// The tag value of a four-character identifier, as IffChunk::tag holds it.
constexpr std::uint32_t fourCC(std::string_view id) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i) v |= std::uint32_t(i < id.size() ? std::uint8_t(id[i]) : 0x20) << (8 * i);
    return v;
}

// The bounds every chunk walk keeps, so a damaged or hostile file costs the
// same few reads and little memory whatever its size: a real file has a few
// dozen chunks, a 32-bit container size cannot place a header past 4 GiB,
// and zero bytes after the audio (a file padded or cut short by a crashed
// writer) read as empty chunks, so a run of them is taken as the file's end.
inline constexpr int maxChunks = 4096;
inline constexpr int emptyChunkRunEnd = 4;
inline constexpr std::int64_t maxHeaderOffset = std::int64_t(8) + 0xFFFFFFFFLL;

class WalkBound {
public:
    enum class Step { visit, skip, stop };
    // What the walk does with the header at `at`: an empty chunk (no tag, no
    // bytes) is skipped and never kept; the walk stops past the bounds.
    Step step(std::int64_t at, std::uint32_t tag, std::int64_t size) {
        if (at > maxHeaderOffset) return stopped();
        if (tag == 0 && size == 0) return ++emptyRun_ >= emptyChunkRunEnd ? Step::stop : Step::skip;
        emptyRun_ = 0;
        return ++visited_ > maxChunks ? stopped() : Step::visit;
    }
    // True when a bound, not the file's end, ended the walk.
    bool reached() const { return reached_; }

private:
    Step stopped() {
        reached_ = true;
        return Step::stop;
    }
    int visited_ = 0;
    int emptyRun_ = 0;
    bool reached_ = false;
};

// The chunk whose 8-byte header is `header`, read at file offset `at`.
inline IffChunk chunkAt(ByteOrder order, std::int64_t at, std::span<const std::uint8_t, 8> header) {
    const std::int64_t size = order == ByteOrder::little ? le32(header, 4) : be32(header, 4);
    return {le32(header, 0), at, at + 8, size};
}

// Visits the chunks from byte 12 whose payload ends within `limit`, in file
// order, until `visit` returns false, a header cannot be read, a chunk
// claims more bytes than `limit` allows, or a bound of WalkBound is met; a
// pad byte follows odd payloads. `readHeader(offset, header)` fetches one
// 8-byte header, so the same walk serves bytes in memory and positioned reads
// of files too large to hold, and needs no allocation. True when the walk
// ended at a bound rather than at the file's end or by `visit`.
template <class ReadHeader, class Visit>
bool walk(ByteOrder order, std::int64_t limit, ReadHeader&& readHeader, Visit&& visit) {
    WalkBound bound;
    std::int64_t at = 12;
    while (at + 8 <= limit) {
        std::array<std::uint8_t, 8> header{};
        if (!readHeader(at, header)) break;
        const IffChunk chunk = chunkAt(order, at, header);
        if (chunk.dataStart + chunk.size > limit) break;
        const auto step = bound.step(at, chunk.tag, chunk.size);
        if (step == WalkBound::Step::stop) break;
        if (step == WalkBound::Step::visit && !visit(chunk)) break;
        at = chunk.dataStart + chunk.size + (chunk.size & 1);
    }
    return bound.reached();
}

// At least 12 bytes, "FORM" at 0 and "AIFF" or "AIFC" at 8.
bool isFormAiff(std::span<const std::uint8_t> bytes);

}  // namespace IffChunks
}  // namespace velk
