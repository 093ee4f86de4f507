#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace velk {

struct DrumPattern;
struct MelodyPattern;

// The library sounds loaded into the drums, the melody or both: the
// loaded-sounds menu lists them and a new collection can start from them.
namespace LoadedSounds {

enum class Scope { drums, melody, all };

// Drum sounds first, then melody sounds, each once at its first place;
// unassigned tracks and sounds the library no longer holds are left out.
// `isInLibrary` is asked for every occurrence.
std::vector<std::int64_t> sampleIDs(const DrumPattern& drums, const MelodyPattern& melody, Scope scope,
                                    const std::function<bool(std::int64_t)>& isInLibrary);

}  // namespace LoadedSounds

}  // namespace velk
