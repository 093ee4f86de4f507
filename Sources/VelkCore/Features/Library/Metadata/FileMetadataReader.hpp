#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "VelkCore/Model/Records/FileMetadata.hpp"
#include "VelkCore/Model/Records/Places.hpp"
#include "VelkCore/Support/Audio/WavChunks.hpp"

namespace velk {

// Reads the descriptive tags that recorders and sound-library tools leave in
// audio files: iXML-style markup, LIST/INFO, bext and ID3 inside WAV files,
// ID3 in MP3 and AIFF files, and the UCS convention of the file name. For
// each field the markup wins over INFO, INFO over bext, bext over ID3, and
// the file name comes last. Never throws; nothing readable gives empty fields.
// Never reads audio: WAV files are read through their metadata chunks only.
namespace FileMetadataReader {

// Place and tags of one WAV file.
struct WavFileInfo {
    std::optional<GeoPoint> location;
    FileMetadata metadata;

    bool operator==(const WavFileInfo&) const = default;
};

// The tags of any file by its lower-cased extension, filled from the file
// name when it follows the UCS convention.
FileMetadata read(const std::filesystem::path& url);

// The tags in the chunks of WAV bytes already in memory (each chunk's
// dataStart an offset into `bytes`); no file-name fallback.
FileMetadata readWav(std::span<const std::uint8_t> bytes, const std::vector<WavChunk>& chunks);

// Place and tags of a WAV file without reading its audio, opening `fileName`
// relative to `dirFD` when that is 0 or more, else `fullPath`. Nothing when
// the name is not a WAV name, so the caller takes the general road.
std::optional<WavFileInfo> readWavFileInfoSync(int dirFD, const std::string& fileName,
                                               const std::filesystem::path& fullPath);

// Fills the empty fields of `metadata` from the file name when it follows
// the UCS convention.
void fillFromFileName(FileMetadata& metadata, std::string_view fileName);

// The part of a path after its last "/"; the whole text when it has none.
std::string fileName(std::string_view path);

// The lower-cased extension of a path's last component ("" when none).
std::string lowerExtension(std::string_view path);

// The name tests of the readers.
bool isWavExtension(std::string_view lowerExtension);

}  // namespace FileMetadataReader

}  // namespace velk
