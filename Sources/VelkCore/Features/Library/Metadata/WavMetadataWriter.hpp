#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "VelkCore/Support/Audio/WavChunks.hpp"
#include "VelkCore/Support/Files/AtomicFileReplace.hpp"

namespace velk {

// Writes a WAV file's genre (IGNR: the category) and keywords (IKEY) into a
// LIST/INFO chunk at its end without moving the audio. The file is copied
// beside itself, patched, checked and swapped in; any failure leaves it as it
// was. Errors are CueWriteError, or PosixError from the file system.
namespace WavMetadataWriter {

// Returns the backup's path when `keepBackup` is true. `extraChunks` are whole
// chunks (header, payload, pad) appended before the INFO list.
std::optional<std::filesystem::path> write(const std::optional<std::string>& category,
                                           const std::vector<std::string>& keywords,
                                           const std::vector<WavInfoEntry>& info,
                                           const std::vector<std::vector<std::uint8_t>>& extraChunks,
                                           const std::filesystem::path& to, bool keepBackup,
                                           FileSystemCalls& calls = FileSystemCalls::live());
std::optional<std::filesystem::path> write(const std::optional<std::string>& category,
                                           const std::vector<std::string>& keywords,
                                           const std::filesystem::path& to, bool keepBackup,
                                           FileSystemCalls& calls = FileSystemCalls::live());

// One LIST/INFO chunk holding `entries` in order, each text zero-terminated
// and padded to even length.
std::vector<std::uint8_t> infoChunk(const std::vector<WavInfoEntry>& entries);

}  // namespace WavMetadataWriter

namespace WavInfo {

// Appends one INFO list holding only IGNR = `genre`, leaving everything else
// in place. Fails verification when an earlier list names another genre.
void appendGenre(const std::string& genre, const std::filesystem::path& to,
                 FileSystemCalls& calls = FileSystemCalls::live());
// The first non-empty IGNR of the file's INFO lists, in file order.
std::optional<std::string> genre(const std::filesystem::path& of);
// The library category the genre names (case-insensitive, trimmed of spaces
// and tabs; never "Field recording"), in its written form.
std::optional<std::string> category(const std::filesystem::path& of);

}  // namespace WavInfo

}  // namespace velk
