// Which species may live at a place: the names form and the location
// model's bits, and the detector mask built from either.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "VelkCore/Features/Recording/Species/SpeciesAllowed.hpp"
#include "VelkCore/Features/Recording/Species/SpeciesLabels.hpp"

namespace velk {
namespace {

// A label list of `count` species "S0", "S1", ...
SpeciesLabels numberedSpeciesLabels(std::size_t count) {
    std::vector<SpeciesLabel> species;
    for (std::size_t i = 0; i < count; ++i) species.push_back({"S" + std::to_string(i), "Common " + std::to_string(i)});
    return SpeciesLabels(std::move(species));
}

// A name must match in full: "Turdus" is refused although a listed name starts with it.
// listedCount stays 0 with two names held, because it counts the geo form's set bits, and equality
// does not depend on the order the names were given in.
TEST(SpeciesAllowed, TheNamesFormAllowsExactlyItsNames) {
    const SpeciesAllowed allowed{"Turdus merula", "Parus major"};
    EXPECT_TRUE(allowed.contains("Turdus merula"));
    EXPECT_FALSE(allowed.contains("Turdus"));
    EXPECT_FALSE(SpeciesAllowed{}.contains("Turdus merula"));
    EXPECT_EQ(allowed.listedCount(), 0);
    EXPECT_EQ(allowed, (SpeciesAllowed{"Parus major", "Turdus merula"}));
    EXPECT_NE(allowed, SpeciesAllowed{"Parus major"});
}

TEST(SpeciesAllowed, TheGeoFormSetsABitPerLabelAtTheThreshold) {
    // Four labels meet three probabilities. A sits exactly on the 0.5 threshold and gets its bit,
    // B at 0.49 does not, so A and C make the listed count 2; a name outside the list passes
    // without being counted.
    const SpeciesLabels geo(std::string_view("A\ta\nB\tb\nC\tc\nD\td\n"));
    const SpeciesAllowed allowed({0.5f, 0.49f, 0.9f}, geo, 0.5f);  // D has no probability
    const struct {
        const char* name;
        bool allowed;
    } cases[] = {{"A", true}, {"B", false}, {"C", true}, {"D", false}, {"Unknown to the model", true}};
    for (const auto& c : cases) EXPECT_EQ(allowed.contains(c.name), c.allowed) << c.name;
    EXPECT_EQ(allowed.listedCount(), 2);

    // An empty geo list filters nothing out.
    const SpeciesAllowed empty({0.1f}, SpeciesLabels(std::vector<SpeciesLabel>{}), 0.5f);
    EXPECT_TRUE(empty.contains("A"));
    EXPECT_EQ(empty.listedCount(), 0);
}

TEST(SpeciesAllowed, EqualityLooksAtNamesAndBitsOnly) {
    // Both lists reduce to the bits 1, 0, so they compare equal although their labels differ. The
    // names form {"A"} stays unequal even though it allows A too.
    const SpeciesAllowed first({1, 0}, SpeciesLabels(std::string_view("A\ta\nB\tb\n")), 0.5f);
    const SpeciesAllowed otherList({1, 0}, SpeciesLabels(std::string_view("X\tx\nY\ty\n")), 0.5f);
    EXPECT_EQ(first, otherList);
    EXPECT_NE(first, SpeciesAllowed({1, 1}, SpeciesLabels(std::string_view("A\ta\nB\tb\n")), 0.5f));
    EXPECT_NE(first, SpeciesAllowed{"A"});
}

TEST(SpeciesAllowed, DetectorMaskHasAWordPer64LabelsAndABitPerAllowedLabel) {
    for (const auto& [count, words] : std::vector<std::pair<std::size_t, std::size_t>>{{0, 0}, {1, 1}, {64, 1}, {65, 2}, {129, 3}})
        EXPECT_EQ(SpeciesAllowed{}.detectorMask(numberedSpeciesLabels(count)).size(), words) << count;

    // S0 is bit 0 and S63 bit 63 of the first word, S64 is bit 0 of the second; the name without a
    // label sets nothing.
    const SpeciesAllowed names{"S0", "S63", "S64", "Not a label"};
    EXPECT_EQ(names.detectorMask(numberedSpeciesLabels(70)), (std::vector<std::uint64_t>{1 | (std::uint64_t{1} << 63), 1}));

    // Through a geo list that knows only some detector labels: unknown ones stay in.
    std::vector<float> probabilities(66, 0);
    // Index 65 lies in the second 64-bit word, so the lookup has to cross a word boundary.
    probabilities[65] = 1;
    const SpeciesAllowed geo(probabilities, numberedSpeciesLabels(66), 0.5f);
    EXPECT_EQ(geo.listedCount(), 1);
    const SpeciesLabels detector(std::string_view("S65\tx\nS1\ty\nElsewhere\tz\n"));
    // Bits follow the detector's order, not the geo list's: S65 is allowed (bit 0), S1 is known
    // but refused (bit 1), Elsewhere is unknown and kept (bit 2).
    EXPECT_EQ(geo.detectorMask(detector), std::vector<std::uint64_t>{0b101});
}

}  // namespace
}  // namespace velk
