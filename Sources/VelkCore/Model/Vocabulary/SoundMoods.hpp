#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "VelkCore/Model/Vocabulary/VocabularyEntry.hpp"
#include "VelkCore/Support/Text/StringMap.hpp"

// The fixed vocabulary of moods. Names are stored and compared exactly; the
// order of `all` is the vocabulary order used everywhere.
namespace velk::SoundMoods {

inline constexpr std::string_view version = "mood-v1";
// Smallest standardised score that assigns a mood; compared as 32-bit floats,
// so exactly 1.5 passes.
inline constexpr float threshold = 1.5f;
inline constexpr int maxPerSound = 3;
// Below this many scored sounds no sound gets automatic moods.
inline constexpr int minimumLibrary = 30;

const std::vector<VocabularyEntry>& all();
const std::vector<std::string>& names();

// Stable sort by vocabulary index; unknown names follow, by plain comparison.
std::vector<std::string> sorted(std::vector<std::string> moods);

// Icon name of a mood; exact match, "face.smiling" for any other name.
std::string_view symbol(std::string_view name);

const StringMap<std::string>& displayNames();
std::string displayName(std::string_view name);

}  // namespace velk::SoundMoods
