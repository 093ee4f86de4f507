#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

namespace velk {

// The few ID3v2 fields the library keeps. Empty strings and an absent tempo
// mean the file said nothing usable.
struct ID3Tags {
    std::string title;        // TIT2, or the AIFF "NAME" chunk
    std::string creator;      // TPE1, or "AUTH"
    std::string source;       // TALB
    std::string category;     // TCON, genre numbers removed
    std::string description;  // COMM, or "ANNO"
    std::optional<double> bpm;  // TBPM when a number from 40 to 240
    std::string key;          // TKEY as written

    bool operator==(const ID3Tags&) const = default;
};

// Reads ID3v2.3 and v2.4 tags. Never fails: anything missing or malformed
// leaves fields empty.
namespace ID3Reader {

// Bytes that begin with an ID3v2 header.
ID3Tags parse(std::span<const std::uint8_t> bytes);

// MP3 files (the tag at the start) and AIFF/AIFC files (the "ID3 " chunk and
// the NAME, AUTH and ANNO chunks), chosen by the lower-cased extension; any
// other extension gives empty tags.
ID3Tags readNonWavFile(const std::filesystem::path& url);

}  // namespace ID3Reader
}  // namespace velk
