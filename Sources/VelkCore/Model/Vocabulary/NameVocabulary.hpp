#pragma once

#include <concepts>
#include <string>
#include <string_view>
#include <vector>

#include "VelkCore/Support/Text/StringMap.hpp"

namespace velk {

// A fixed list of names whose positions give the bits of a NameSet, and the
// order in which names outside the list are kept.
template <class V>
concept NameVocabulary = requires(std::string_view a, std::string_view b) {
    { V::names() } -> std::same_as<const std::vector<std::string>&>;
    { V::position() } -> std::same_as<const StringMap<int>&>;
    { V::isBefore(a, b) } -> std::same_as<bool>;
};

// Moods in vocabulary order; outside names by plain comparison.
struct MoodVocabulary {
    static const std::vector<std::string>& names();
    static const StringMap<int>& position();
    static bool isBefore(std::string_view a, std::string_view b);
};

// Sound labels in category display order ("Field recording" is bit 0). The
// order depends on the run's locale, so a sound set's bits are never stored.
struct SoundVocabulary {
    static const std::vector<std::string>& names();
    static const StringMap<int>& position();
    static bool isBefore(std::string_view a, std::string_view b);
};

}  // namespace velk
