#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "VelkCore/Support/Files/AtomicFileReplace.hpp"

namespace velk {

// What one run of level matching over a drive did.
struct DeviceNormalizeReport {
    std::int64_t adjusted = 0;
    std::int64_t alreadyMatched = 0;
    std::vector<std::string> skipped;  // file names, in processing order
    std::vector<std::string> failed;   // "name: why", in processing order

    bool operator==(const DeviceNormalizeReport&) const = default;
};

// Brings every 16-bit PCM WAV file on a drive to one loudness, in place. Only
// the samples of the data chunk change; each file is rewritten beside itself,
// read back whole and checked before it takes the old file's place, so a
// failure leaves the file as it was.
namespace DeviceNormalizer {

struct Adjusted {
    float gainDB = 0;
    bool operator==(const Adjusted&) const = default;
};
struct AlreadyMatched {
    bool operator==(const AlreadyMatched&) const = default;
};
struct Unsupported {
    bool operator==(const Unsupported&) const = default;
};
using Outcome = std::variant<Adjusted, AlreadyMatched, Unsupported>;

// Larger files are skipped: each file is held in memory whole.
inline constexpr std::int64_t maxFileBytes = 268'435'456;
// Gains below this are not worth rewriting a file for.
inline constexpr float matchedWithinDB = 0.25f;

using Progress = std::function<void(std::int64_t done, std::int64_t total)>;

// Called before each file and once at the end with (total, total).
DeviceNormalizeReport normalizeAll(const std::filesystem::path& root, const Progress& onProgress = {},
                                   FileSystemCalls& calls = FileSystemCalls::live());
// The ".wav" and ".wave" files below `root` in any case, hidden names,
// links and other mounts left out, sorted by their composed paths' bytes.
std::vector<std::filesystem::path> wavFiles(const std::filesystem::path& root);
// Throws PosixError for a read or write, CueWriteError when the rewrite does
// not read back as intended.
Outcome normalize(const std::filesystem::path& file, FileSystemCalls& calls = FileSystemCalls::live());

// One 16-bit sample scaled, halves away from zero, held to the 16-bit range.
std::int16_t scaledSample(std::int16_t sample, float factor);

}  // namespace DeviceNormalizer

}  // namespace velk
