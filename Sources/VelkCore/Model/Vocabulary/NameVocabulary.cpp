/*
 * Supplies NameSet with its two vocabularies: moods numbered by list order, sound labels by
 * category display order. In both, position must be the index into names(), since NameSet turns
 * bits back into names that way.
 */
#include "VelkCore/Model/Vocabulary/NameVocabulary.hpp"

#include "VelkCore/Model/Vocabulary/SoundCategories.hpp"
#include "VelkCore/Model/Vocabulary/SoundMoods.hpp"

namespace velk {

const std::vector<std::string>& MoodVocabulary::names() { return SoundMoods::names(); }

const StringMap<int>& MoodVocabulary::position() {
    static const StringMap<int> map = [] {
        StringMap<int> built;
        // A position above 63 has no bit; NameSet then keeps that name as text.
        for (std::size_t i = 0; i < names().size(); ++i) built.emplace(names()[i], static_cast<int>(i));
        return built;
    }();
    return map;
}

bool MoodVocabulary::isBefore(std::string_view a, std::string_view b) { return a < b; }

const std::vector<std::string>& SoundVocabulary::names() { return SoundCategories::displayOrder(); }

const StringMap<int>& SoundVocabulary::position() { return SoundCategories::displayRank(); }

bool SoundVocabulary::isBefore(std::string_view a, std::string_view b) {
    return SoundCategories::displayIsBefore(a, b);
}

}  // namespace velk
