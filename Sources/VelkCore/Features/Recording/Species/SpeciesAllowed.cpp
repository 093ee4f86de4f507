/*
 * Answers whether a species is allowed at a place, either from a set of names or from bits set
 * where the location model's probability reaches a threshold. Whether the geo labels are present
 * decides which form contains() uses, and detectorMask() puts that answer into bits in the
 * detector's own label order.
 */
#include "VelkCore/Features/Recording/Species/SpeciesAllowed.hpp"

#include <algorithm>
#include <bit>
#include <utility>

#include "VelkCore/Features/Recording/Species/SpeciesLabels.hpp"

namespace velk {

namespace {

constexpr std::size_t allowedBitsPerWord = 64;

// Rounds up: 64 labels need one word, 65 need two, none need none.
std::size_t allowedWordsFor(std::size_t count) { return (count + allowedBitsPerWord - 1) / allowedBitsPerWord; }

void setAllowedBit(std::vector<std::uint64_t>& words, std::size_t i) {
    words[i / allowedBitsPerWord] |= std::uint64_t{1} << (i % allowedBitsPerWord);
}

}  // namespace

SpeciesAllowed::SpeciesAllowed(std::set<std::string, std::less<>> names) : names_(std::move(names)) {}

SpeciesAllowed::SpeciesAllowed(std::initializer_list<std::string> names) : names_(names.begin(), names.end()) {}

SpeciesAllowed::SpeciesAllowed(const std::vector<float>& probabilities, SpeciesLabels geoLabels, float threshold)
    : geoLabels_(std::make_shared<const SpeciesLabels>(std::move(geoLabels))) {
    const std::size_t count = geoLabels_->species().size();
    bits_.assign(allowedWordsFor(count), 0);
    // Labels without a probability keep a zero bit, so they count as known but not allowed.
    for (std::size_t i = 0; i < std::min(count, probabilities.size()); ++i)
        if (probabilities[i] >= threshold) setAllowedBit(bits_, i);
}

bool SpeciesAllowed::contains(std::string_view scientific) const {
    if (!geoLabels_) return names_.find(scientific) != names_.end();
    // An empty geo list knows no species, so it filters nothing.
    if (geoLabels_->species().empty()) return true;
    const auto index = geoLabels_->indexOfScientific(scientific);
    if (!index) return true;
    const std::size_t word = *index / allowedBitsPerWord;
    return word < bits_.size() && ((bits_[word] >> (*index % allowedBitsPerWord)) & 1) != 0;
}

std::int64_t SpeciesAllowed::listedCount() const {
    std::int64_t count = 0;
    for (const std::uint64_t word : bits_) count += std::popcount(word);
    return count;
}

std::vector<std::uint64_t> SpeciesAllowed::detectorMask(const SpeciesLabels& labels) const {
    const auto& species = labels.species();
    std::vector<std::uint64_t> mask(allowedWordsFor(species.size()), 0);
    // Asks by scientific name, because a bit index of the geo list means nothing in the detector's
    // list.
    for (std::size_t i = 0; i < species.size(); ++i)
        if (contains(species[i].scientific)) setAllowedBit(mask, i);
    return mask;
}

}  // namespace velk
