#pragma once

#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <string_view>

namespace velk {

// Where a sound's cue points live: copied into its audio file as well
// (WAV files on an ordinary added folder), or in the library only.
enum class CueStorage { inFile, database };

namespace CueStorages {

inline constexpr std::array<std::string_view, 2> fileExtensions{"wav", "wave"};

// Whether the lower-cased extension names a file that can hold cues.
inline bool canStoreCues(std::string_view ext) {
    std::string lower(ext);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return std::find(fileExtensions.begin(), fileExtensions.end(), lower) != fileExtensions.end();
}

// Sampler drives keep their files as they are.
inline CueStorage make(std::string_view ext, bool isOnStick) {
    return !isOnStick && canStoreCues(ext) ? CueStorage::inFile : CueStorage::database;
}

}  // namespace CueStorages

}  // namespace velk
