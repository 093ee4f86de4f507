/*
 * Looks up a species kind's labels and symbol in a constant table, indexed by the enum's numeric
 * value.
 */
#include "VelkCore/Model/Records/WildlifeKinds.hpp"

namespace velk::SpeciesKinds {

namespace {

// The three fields share a type and are filled by position, so swapped columns would go unnoticed
// by the compiler.
struct Words {
    std::string_view name;
    std::string_view pluralName;
    std::string_view systemImage;
};

// Indexed by the kind's position in allCases.
constexpr std::array<Words, 10> words = {{
    {"Bird", "Birds", "bird"},
    {"Insect", "Insects", "ant"},
    {"Frog or toad", "Frogs and toads", "pawprint"},
    {"Mammal", "Mammals", "pawprint"},
    {"Bat", "Bats", "pawprint"},
    {"Reptile", "Reptiles", "lizard"},
    {"Fish", "Fish", "fish"},
    {"Spider", "Spiders", "pawprint"},
    {"Plant", "Plants", "tree"},
    {"Other", "Other", "waveform"},
}};

// The index is not checked, so a new enumerator needs a row at its own position.
const Words& of(SpeciesKind kind) { return words[static_cast<std::size_t>(kind)]; }

}  // namespace

std::string_view name(SpeciesKind kind) { return of(kind).name; }
std::string_view pluralName(SpeciesKind kind) { return of(kind).pluralName; }
std::string_view systemImage(SpeciesKind kind) { return of(kind).systemImage; }

}  // namespace velk::SpeciesKinds
