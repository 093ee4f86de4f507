/*
 * Ties the species kinds to their stored text, labels and symbol through one constant table. The
 * accessors index that table by the enum's numeric value, from searches it in the other direction,
 * and ofTaxon maps class names by fixed comparisons. The returned views point at string literals
 * and stay valid for the whole run.
 */
#include "VelkCore/Model/Records/SpeciesKinds.hpp"

namespace velk::SpeciesKinds {

namespace {

// Rows are filled by position and the four fields share a type, so two swapped columns would still
// compile.
struct Words {
    std::string_view rawValue;
    std::string_view name;
    std::string_view pluralName;
    std::string_view systemImage;
};

// Indexed by the kind's position in allCases.
constexpr std::array<Words, 10> words = {{
    {"bird", "Bird", "Birds", "bird"},
    {"insect", "Insect", "Insects", "ant"},
    {"frog", "Frog or toad", "Frogs and toads", "pawprint"},
    {"mammal", "Mammal", "Mammals", "pawprint"},
    {"bat", "Bat", "Bats", "pawprint"},
    {"reptile", "Reptile", "Reptiles", "lizard"},
    {"fish", "Fish", "Fish", "fish"},
    {"spider", "Spider", "Spiders", "pawprint"},
    {"plant", "Plant", "Plants", "tree"},
    {"other", "Other", "Other", "waveform"},
}};

// The index is not checked: the enum, allCases and the rows must keep the same order and length.
const Words& of(SpeciesKind kind) { return words[static_cast<std::size_t>(kind)]; }

}  // namespace

std::string_view name(SpeciesKind kind) { return of(kind).name; }
std::string_view pluralName(SpeciesKind kind) { return of(kind).pluralName; }
std::string_view systemImage(SpeciesKind kind) { return of(kind).systemImage; }

std::optional<SpeciesKind> from(std::string_view rawValue) {
    for (const SpeciesKind kind : allCases) {
        if (of(kind).rawValue == rawValue) return kind;
    }
    return std::nullopt;
}

SpeciesKind ofTaxon(std::string_view className, std::string_view order) {
    if (className == "Aves") return SpeciesKind::bird;
    if (className == "Insecta") return SpeciesKind::insect;
    if (className == "Amphibia") return SpeciesKind::frog;
    // The order field matters just for mammals; the other classes ignore it.
    if (className == "Mammalia") return order == "Chiroptera" ? SpeciesKind::bat : SpeciesKind::mammal;
    if (className == "Reptilia" || className == "Crocodylia") return SpeciesKind::reptile;
    if (className == "Actinopterygii") return SpeciesKind::fish;
    if (className == "Arachnida") return SpeciesKind::spider;
    if (className == "Rosids" || className == "Asterids" || className == "Pinopsida") return SpeciesKind::plant;
    return SpeciesKind::other;
}

}  // namespace velk::SpeciesKinds

namespace velk {
// Sits outside SpeciesKinds but still reaches of, since an unnamed namespace's members are visible
// through the namespace around it.
std::string_view toString(SpeciesKind kind) { return SpeciesKinds::of(kind).rawValue; }
}  // namespace velk
