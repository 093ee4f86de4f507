#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <variant>

#include "VelkCore/Features/Devices/Settings/SquidBusyChunk.hpp"
#include "VelkCore/Model/Records/SampleParameterValues.hpp"
#include "VelkCore/Support/Error.hpp"

namespace velk {

class FileSystemCalls;
struct SampleParameterSpec;

// What a WAV file holds of the Squid's settings.
struct SampleSettingsReading {
    // The file has a chunk this code reads.
    struct Settings {
        SquidBusyChunk::Reading reading;
        bool operator==(const Settings&) const = default;
    };
    // The file has a chunk that cannot be read; the sentence says why.
    struct Unreadable {
        std::string message;
        bool operator==(const Unreadable&) const = default;
    };
    // No chunk, or the file could not be read at all.
    struct NoSettings {
        bool operator==(const NoSettings&) const = default;
    };

    std::variant<NoSettings, Settings, Unreadable> value;

    static SampleSettingsReading settings(SquidBusyChunk::Reading reading) { return {Settings{std::move(reading)}}; }
    static SampleSettingsReading unreadable(std::string message) { return {Unreadable{std::move(message)}}; }
    static SampleSettingsReading noSettings() { return {NoSettings{}}; }

    // The reading of `settings`, else nothing.
    const SquidBusyChunk::Reading* reading() const {
        const auto* found = std::get_if<Settings>(&value);
        return found ? &found->reading : nullptr;
    }
    // The sentence of `unreadable`, else nothing.
    const std::string* message() const {
        const auto* found = std::get_if<Unreadable>(&value);
        return found ? &found->message : nullptr;
    }
    bool isNoSettings() const { return std::holds_alternative<NoSettings>(value); }

    bool operator==(const SampleSettingsReading&) const = default;
};

// Why settings were not written into a file; `what()` is the user's sentence.
class SquidSettingsError : public Error {
public:
    enum class Kind { notWav, unreadableChunk, verificationFailed };

    explicit SquidSettingsError(Kind kind) : Error(sentence(kind)), kind_(kind) {}
    Kind kind() const noexcept { return kind_; }
    static const char* sentence(Kind kind);

private:
    Kind kind_;
};

// The Squid Salmple's settings inside WAV files: read for the card views,
// written by the send flow. Nothing is mapped: reads fetch the chunk headers
// and the payload with positioned reads, so a card pulled out mid-read is a
// short read, never a crash.
namespace SquidWavSettings {

inline constexpr const char* cutOffSentence = "The Squid settings in this file are cut off.";
inline constexpr const char* otherVersionSentence =
    "The Squid settings in this file are from a version this app cannot read.";

// A file that cannot be read, or reads short, is `noSettings`.
SampleSettingsReading read(const std::filesystem::path& file, const SampleParameterSpec& spec);
// The settings held in the bytes of a whole WAV file.
SampleSettingsReading read(std::span<const std::uint8_t> bytes, const SampleParameterSpec& spec);

// Writes the values into the file: a current chunk has its stored values
// patched in place, a file without one gets a new chunk appended. `channel`
// is the Squid channel (1 to 8) the file belongs to, absent when unknown.
// The new file is written beside the old one from the old bytes in blocks,
// read back and compared with what was meant byte for byte, then swapped
// in. Throws SquidSettingsError or the failed file operation's error
// (PosixError); the file is then as it was and no temporary file remains.
void apply(const SampleParameterValues& values, std::optional<std::int64_t> channel,
           const std::filesystem::path& to, const SampleParameterSpec& spec, FileSystemCalls& calls);
void apply(const SampleParameterValues& values, std::optional<std::int64_t> channel,
           const std::filesystem::path& to, const SampleParameterSpec& spec);

}  // namespace SquidWavSettings

}  // namespace velk
