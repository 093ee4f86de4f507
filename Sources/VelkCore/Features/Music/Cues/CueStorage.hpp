#pragma once

#include <algorithm>
#include <array>
#include <string_view>

#include "VelkCore/Support/Text/ASCIICase.hpp"

namespace velk {

// Where a sound's cue points live: copied into its audio file as well
// (WAV files on an ordinary added folder), or in the library only.
enum class CueStorage { inFile, database };

namespace CueStorages {

inline constexpr std::array<std::string_view, 2> fileExtensions{"wav", "wave"};

// Whether the extension, in any case, names a file that can hold cues.
inline bool canStoreCues(std::string_view ext) {
    return std::any_of(fileExtensions.begin(), fileExtensions.end(),
                       [ext](std::string_view known) { return equalsIgnoringASCIICase(ext, known); });
}

// Sampler drives keep their files as they are.
inline CueStorage make(std::string_view ext, bool isOnStick) {
    return !isOnStick && canStoreCues(ext) ? CueStorage::inFile : CueStorage::database;
}

}  // namespace CueStorages

}  // namespace velk
