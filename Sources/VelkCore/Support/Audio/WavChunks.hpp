#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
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

// One chunk of a RIFF/WAVE file.
struct WavChunk {
    // The four identifier bytes read as a little-endian number ("LIST" is
    // 0x5453494C); compare with WavChunks::fourCC.
    std::uint32_t tag = 0;
    // File offset of the chunk's 8-byte header.
    std::int64_t headerStart = 0;
    // Offset of the payload in the buffer the chunk list belongs to: the file
    // offset for `parse`, an offset into `WavMetadata::data` for the
    // metadata-only read.
    std::int64_t dataStart = 0;
    // Payload size from the header, without the pad byte.
    std::int64_t size = 0;

    bool operator==(const WavChunk&) const = default;
};

// What the metadata-only read keeps: the payloads of the kept chunks one after
// another (no headers, no pad bytes) and those chunks in file order.
struct WavMetadata {
    std::vector<std::uint8_t> data;
    std::vector<WavChunk> chunks;

    bool operator==(const WavMetadata&) const = default;
};

// One LIST/INFO entry.
struct WavInfoEntry {
    std::string id;
    std::string text;

    bool operator==(const WavInfoEntry&) const = default;
};

// The one RIFF/WAVE chunk walker of the program.
namespace WavChunks {

// The tag value of a four-character identifier, as WavChunk::tag holds it.
constexpr std::uint32_t fourCC(std::string_view id) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i) v |= std::uint32_t(i < id.size() ? std::uint8_t(id[i]) : 0x20) << (8 * i);
    return v;
}
// The tags the program's readers and writers look for, named once so no two
// files keep their own copies.
inline constexpr std::uint32_t fmtTag = fourCC("fmt ");
inline constexpr std::uint32_t dataTag = fourCC("data");
inline constexpr std::uint32_t listTag = fourCC("LIST");
inline constexpr std::uint32_t cueTag = fourCC("cue ");
inline constexpr std::uint32_t adtlTag = fourCC("adtl");
inline constexpr std::uint32_t ltxtTag = fourCC("ltxt");
// The four identifier characters of a tag ("fmt ", "LIST").
std::string tagText(std::uint32_t tag);

// Kept payloads larger than this are skipped by the metadata-only read.
inline constexpr std::int64_t maxMetadataChunkBytes = 8 * 1024 * 1024;
// The most payload bytes the metadata-only read keeps for one file; a chunk
// that would pass it is skipped like an oversized one.
inline constexpr std::int64_t maxMetadataTotalBytes = 16 * 1024 * 1024;

// At least 12 bytes, "RIFF" at 0 and "WAVE" at 8.
bool isRiffWave(std::span<const std::uint8_t> bytes);

// The bounds every chunk walk keeps, so a damaged or hostile file costs the
// same few reads and little memory whatever its size: a real WAV has a few
// dozen chunks, a RIFF's 32-bit size cannot place a header past 4 GiB, and
// zero bytes after the audio (a file padded or cut short by a crashed writer)
// read as empty chunks, so a run of them is taken as the file's end.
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

// Visits the chunks from byte 12 whose payload ends within `limit`, in file
// order, until `visit` returns false, a header cannot be read, a chunk
// claims more bytes than `limit` allows, or a bound of WalkBound is met; a
// pad byte follows odd payloads. `readHeader(offset, header)` fetches one
// 8-byte header, so the same walk serves bytes in memory and positioned reads
// of files too large to hold, and needs no allocation. True when the walk
// ended at a bound rather than at the file's end or by `visit`.
template <class ReadHeader, class Visit>
bool walk(std::int64_t limit, ReadHeader&& readHeader, Visit&& visit) {
    WalkBound bound;
    std::int64_t at = 12;
    while (at + 8 <= limit) {
        std::array<std::uint8_t, 8> header{};
        if (!readHeader(at, header)) break;
        const WavChunk chunk{le32(header, 0), at, at + 8, std::int64_t(le32(header, 4))};
        if (chunk.dataStart + chunk.size > limit) break;
        const auto step = bound.step(at, chunk.tag, chunk.size);
        if (step == WalkBound::Step::stop) break;
        if (step == WalkBound::Step::visit && !visit(chunk)) break;
        at = chunk.dataStart + chunk.size + (chunk.size & 1);
    }
    return bound.reached();
}

// Every chunk of a whole file in memory, from offset 12, up to the first one
// whose payload runs past the end. Does not check the RIFF header.
std::vector<WavChunk> parse(std::span<const std::uint8_t> bytes);

// The file's small chunks (everything but "fmt " and "data", at most 8 MiB
// each, 16 MiB together) fetched by positioned reads without touching the
// audio. Nothing when the file cannot be opened or is not RIFF/WAVE.
std::optional<WavMetadata> readMetadataOnly(const std::filesystem::path& atPath);
// The same, opening `fileName` relative to `dirFD` when it is 0 or more,
// otherwise `fullPath`.
std::optional<WavMetadata> readMetadataOnly(int dirFD, const std::string& fileName,
                                            const std::filesystem::path& fullPath);

// One RIFF text value: the bytes before the first zero byte as UTF-8 (empty
// when invalid), trimmed of white space and line breaks.
std::string text(std::span<const std::uint8_t> bytes);

// The payload of `chunk` within `bytes`; empty when it does not lie inside.
std::span<const std::uint8_t> payload(std::span<const std::uint8_t> bytes, const WavChunk& chunk);

// The entries of a LIST chunk whose list type the caller has checked to be
// "INFO", in order; an entry running past the chunk ends the list.
std::vector<WavInfoEntry> infoEntries(std::span<const std::uint8_t> bytes, const WavChunk& chunk);

}  // namespace WavChunks
}  // namespace velk
