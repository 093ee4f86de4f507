#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "VelkCore/Support/Audio/WavChunks.hpp"

namespace velk {

// What a file says about itself before any audio is measured: an ACID loop
// chunk, a tempo, a key and a root note, from the file name, the 'acid'
// chunk and ID3 tags. Building hints never fails: what cannot be read gives
// no hint.
struct FileDescriptorHints {
    bool isAcidLoop = false;
    std::optional<double> bpm{};
    std::optional<std::string> keyName{};   // tonic + " major" / " minor"
    std::optional<std::string> noteName{};  // tonic + one octave digit

    bool operator==(const FileDescriptorHints&) const = default;

    // Hints for a file on disk; `fileDuration` (seconds of the whole file) is
    // used only by the ACID check. Reads only metadata, never audio.
    static FileDescriptorHints fromURL(const std::filesystem::path& url, double fileDuration);

    // Hints of a WAV file whose metadata chunks are in memory; each chunk's
    // dataStart is an offset into `bytes`.
    static FileDescriptorHints fromWav(std::span<const std::uint8_t> bytes, const std::vector<WavChunk>& chunks,
                                       double fileDuration, std::string_view fileName);

    // Hints from a file name alone; isAcidLoop is always false. One linear
    // pass over the name's bytes.
    static FileDescriptorHints fromFileName(std::string_view fileName);

    // A free-form key text (an ID3 TKEY value) as "<tonic> major|minor".
    static std::optional<std::string> normalizeKeyToken(std::string_view text);

    // One of the twelve sharp names for an upper-case letter A-G and an
    // accidental (0, '#' or 'b'); empty for any other letter.
    static std::string_view canonicalTonic(char letter, char accidental);
};

}  // namespace velk
