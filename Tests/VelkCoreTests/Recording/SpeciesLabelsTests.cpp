// Species label lists: the line grammar, lookups, kinds of taxa and loading.

#include <gtest/gtest.h>

#include <string>
#include <unordered_set>
#include <vector>

#include "../Models/ModelTestSupport.hpp"
#include "VelkCore/Features/Recording/Species/SpeciesLabels.hpp"

namespace velk {
namespace {

TEST(SpeciesLabelsTest, LinesGiveLabelsAndKinds) {
    struct Case {
        const char* line;
        std::vector<SpeciesLabel> expected;
    };
    // The fields are scientific name, common name, class and order, separated by tabs. The order
    // only turns a mammal into a bat, a missing class gives `other`, and fields after the fourth
    // are ignored. A line needs at least two fields and a scientific name that is not empty, or it
    // yields no label; an empty common name is accepted.
    const std::vector<Case> cases = {
        {"Myotis daubentonii\tDaubenton's Bat\tMammalia\tChiroptera",
         {{"Myotis daubentonii", "Daubenton's Bat", SpeciesKind::bat}}},
        {"Myotis daubentonii\tDaubenton's Bat\tMammalia\tRodentia",
         {{"Myotis daubentonii", "Daubenton's Bat", SpeciesKind::mammal}}},
        {"Myotis daubentonii\tDaubenton's Bat\tMammalia", {{"Myotis daubentonii", "Daubenton's Bat", SpeciesKind::mammal}}},
        {"Turdus merula\tBlackbird", {{"Turdus merula", "Blackbird", SpeciesKind::other}}},
        {"Turdus merula\tBlackbird\tAves\tPasseriformes\textra", {{"Turdus merula", "Blackbird", SpeciesKind::bird}}},
        // Empty fields count; nothing is trimmed.
        {"Turdus merula\t\tAves", {{"Turdus merula", "", SpeciesKind::bird}}},
        {" Turdus merula \t Blackbird ", {{" Turdus merula ", " Blackbird ", SpeciesKind::other}}},
        {"Turdus merula", {}},
        {"\tBlackbird\tAves", {}},
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(SpeciesLabels(std::string_view(c.line)).species(), c.expected);
    }
}

TEST(SpeciesLabelsTest, EveryLineBreakReadsAsLineFeed) {
    const std::vector<SpeciesLabel> expected = {
        {"A a", "Aa", SpeciesKind::bird}, {"B b", "Bb", SpeciesKind::other}, {"C c", "Cc", SpeciesKind::frog}};
    // The final line feed must not produce a fourth, empty label.
    const SpeciesLabels plain(std::string_view("A a\tAa\tAves\nB b\tBb\nC c\tCc\tAmphibia\n"));
    ASSERT_EQ(plain.species(), expected);
    // A pair such as "\r\n" may not leave a label behind for the empty line between its
    // characters. In UTF-8, U+0085 takes two bytes and U+2028 and U+2029 take three, so these
    // breaks cannot be recognised from one byte alone.
    for (const std::string lineBreak : {"\r\n", "\r", "\v", "\f", "\u0085", "\u2028", "\u2029", "\n\n"}) {
        SCOPED_TRACE(lineBreak);
        // There is no break after the last line, so the end of the text has to close it as well.
        const std::string text = "A a\tAa\tAves" + lineBreak + "B b\tBb" + lineBreak + "C c\tCc\tAmphibia";
        EXPECT_EQ(SpeciesLabels(std::string_view(text)).species(), expected);
    }
}

TEST(SpeciesLabelsTest, LookupsByScientificName) {
    // "A a" appears at positions 0 and 2. The list keeps both entries, but lookups by name answer
    // with the later one: index 2 and the kind of Amphibia.
    const SpeciesLabels labels(std::string_view("A a\tAa\tAves\nB b\tBb\tInsecta\nA a\tAa again\tAmphibia\n"));
    EXPECT_EQ(labels.species().size(), 3u);
    EXPECT_EQ(labels.indexOfScientific("A a"), 2u);
    EXPECT_EQ(labels.indexOfScientific("B b"), 1u);
    EXPECT_EQ(labels.kindOfScientific("A a"), SpeciesKind::frog);
    EXPECT_EQ(labels.indexOfScientific("Z z"), std::nullopt);
    EXPECT_EQ(labels.kindOfScientific("Z z"), std::nullopt);
}

TEST(SpeciesLabelsTest, KindsOfTaxaAndRawValues) {
    struct Case {
        const char* className;
        const char* order;
        SpeciesKind kind;
    };
    // Names match with exact case, so "aves" is `other`. The order counts only under its class:
    // "Chiroptera" given as the class is not recognised, whatever the order says.
    for (const Case& c : {Case{"Aves", "", SpeciesKind::bird}, Case{"Insecta", "", SpeciesKind::insect},
                          Case{"Amphibia", "", SpeciesKind::frog}, Case{"Mammalia", "Chiroptera", SpeciesKind::bat},
                          Case{"Mammalia", "Carnivora", SpeciesKind::mammal}, Case{"Reptilia", "", SpeciesKind::reptile},
                          Case{"Crocodylia", "", SpeciesKind::reptile}, Case{"Actinopterygii", "", SpeciesKind::fish},
                          Case{"Arachnida", "", SpeciesKind::spider}, Case{"Rosids", "", SpeciesKind::plant},
                          Case{"Asterids", "", SpeciesKind::plant}, Case{"Pinopsida", "", SpeciesKind::plant},
                          Case{"Fungi", "", SpeciesKind::other}, Case{"aves", "", SpeciesKind::other},
                          Case{"Chiroptera", "Mammalia", SpeciesKind::other}}) {
        SCOPED_TRACE(c.className);
        EXPECT_EQ(SpeciesKinds::ofTaxon(c.className, c.order), c.kind);
    }
    // Going through the text form and back must return the same kind, so two kinds cannot share a
    // text.
    for (const SpeciesKind kind : SpeciesKinds::allCases) EXPECT_EQ(SpeciesKinds::from(toString(kind)), kind);
    EXPECT_EQ(toString(SpeciesKind::frog), "frog");
    EXPECT_EQ(SpeciesKinds::from("Bird"), std::nullopt);
    EXPECT_EQ(SpeciesKinds::from(""), std::nullopt);
}

TEST(SpeciesLabelsTest, LabelsHashByAllThreeFields) {
    // The second entry differs from the first only in kind and the third only in common name,
    // while the fourth repeats the first. Three entries remain.
    const std::unordered_set<SpeciesLabel> labels = {{"A a", "Aa", SpeciesKind::bird},
                                                     {"A a", "Aa", SpeciesKind::frog},
                                                     {"A a", "Ab", SpeciesKind::bird},
                                                     {"A a", "Aa", SpeciesKind::bird}};
    EXPECT_EQ(labels.size(), 3u);
}

TEST(SpeciesLabelsTest, LoadingFromTheResources) {
    test::ModelFolders folders;
    EXPECT_EQ(SpeciesLabels::load(SpeciesLabels::detectorFile), std::nullopt);  // missing

    // None of these lines gives a label: two have no tab and the third has an empty scientific
    // name. A list without labels counts as not loaded, rather than as an empty list.
    test::writeFile(folders.resources() / "species_labels.txt", "only\none field\n\tlines\n");
    EXPECT_EQ(SpeciesLabels::load(SpeciesLabels::detectorFile), std::nullopt);

    // The byte 0xff never occurs in valid UTF-8. The line would otherwise give a label, so it is
    // the encoding that makes the whole file fail.
    test::writeFile(folders.resources() / "species_labels.txt", "A a\tAa\xff\n");
    EXPECT_EQ(SpeciesLabels::load(SpeciesLabels::detectorFile), std::nullopt);

    // The models folder serves when the resources have no list.
    std::filesystem::remove(folders.resources() / "species_labels.txt");
    test::writeFile(folders.models() / "species_geo_labels.txt", "A a\tAa\tAves\nB b\tBb\n");
    const auto labels = SpeciesLabels::load(SpeciesLabels::geoFile);
    // Stops here on failure, since the next lines dereference the result.
    ASSERT_TRUE(labels);
    EXPECT_EQ(labels->species().size(), 2u);
    EXPECT_EQ(labels->kindOfScientific("A a"), SpeciesKind::bird);
}

}  // namespace
}  // namespace velk
