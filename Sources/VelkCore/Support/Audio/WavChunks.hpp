#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "VelkCore/Support/Audio/IffChunks.hpp"

namespace velk {

// One chunk of a RIFF/WAVE file: the layout AIFF shares (IffChunks).
using WavChunk = IffChunk;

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

using IffChunks::fourCC;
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

// The RIFF walk keeps the bounds of every chunk walk.
using IffChunks::emptyChunkRunEnd;
using IffChunks::maxChunks;
using IffChunks::maxHeaderOffset;
using IffChunks::WalkBound;

// IffChunks::walk over little-endian sizes.
template <class ReadHeader, class Visit>
bool walk(std::int64_t limit, ReadHeader&& readHeader, Visit&& visit) {
    return IffChunks::walk(IffChunks::ByteOrder::little, limit, std::forward<ReadHeader>(readHeader),
                           std::forward<Visit>(visit));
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
