#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "VelkCore/Model/Vocabulary/VocabularyEntry.hpp"
#include "VelkCore/Support/Text/StringMap.hpp"

// The fixed vocabulary of sound categories. Names are stored in the library
// and compared exactly, so their spelling ("Hi-hat", "Brass & Winds") is part
// of the stored format. Every list is built once and read-only afterwards.
namespace velk::SoundCategories {

inline constexpr std::string_view version = "cat-v19";
inline constexpr std::string_view soundsVersion = "sounds-v11";
// Given to long field recordings; it has no prompts and is never classified.
inline constexpr std::string_view fieldRecording = "Field recording";

const std::vector<VocabularyEntry>& musical();
const std::vector<VocabularyEntry>& environment();
const std::vector<VocabularyEntry>& breaks();
const std::vector<VocabularyEntry>& additions();

// musical, environment, breaks, additions (45).
const std::vector<VocabularyEntry>& all();
// all without "Break": the rows of the category classifier's head, in order (44).
const std::vector<VocabularyEntry>& classified();
// Names of all, then "Field recording" (46).
const std::vector<std::string>& names();
// classified without "Ambience" and "FX": the names a sound label may take (42).
const std::vector<VocabularyEntry>& segmentVocabulary();

// Icon name of a category; exact match, "tag" for any other name.
std::string_view symbol(std::string_view name);

// Display names and order. The name itself is the display text wherever no
// translation exists (English is the application's language). The order and
// the dictionaries are fixed in the locale current at first use.
const StringMap<std::string>& displayNames();
std::string displayName(std::string_view name);
// "Field recording", then the other names by display comparison (46).
const std::vector<std::string>& displayOrder();
const StringMap<int>& displayRank();
// Rank code, one space, display name: sorting these as plain text gives display order.
const StringMap<std::string>& sortKeys();
std::string sortKey(std::string_view name);
// Stable sort: vocabulary names by rank, then the rest by display comparison.
std::vector<std::string> sortedSounds(std::vector<std::string> names);

// Display comparison: localized file-browser order of the display names (case
// ignored, digit runs by value); stored names break ties.
bool displayIsBefore(std::string_view a, std::string_view b);

}  // namespace velk::SoundCategories
