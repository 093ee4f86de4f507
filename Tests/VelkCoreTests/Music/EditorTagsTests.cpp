// The editor's timeline tags: merging sounds and species into one ordered
// list, and gathering the visible ones into rail slots.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "VelkCore/Features/Music/Editor/EditorTags.hpp"

namespace velk {
namespace {

// Each stamp pairs a span with an optional tag ID. The ID decides the kind in items(): a stamp
// without one becomes a detectedSound, and one with an ID, such as 41, becomes a manualSound
// carrying it.
SoundOccurrence soundHeard(std::string name, std::vector<SoundStamp> stamps) {
    return {std::move(name), {}, std::move(stamps)};
}

SpeciesOccurrence speciesHeard(std::string scientific, std::string common, std::vector<TimeSpan> spans) {
    // The names are copied into best before the return moves them out. Building best after those
    // moves would leave its names unspecified.
    SpeciesDetection best{0, 0, scientific, common, 0.9f};
    return {std::move(scientific), std::move(common), std::move(best), std::move(spans), 1};
}

EditorTag detectedTagAt(double start, std::string name = "Wind") {
    return {EditorTagKind::detectedSound, std::move(name), std::nullopt, {start, start + 1}, std::nullopt};
}

// Holds just the fields that the merging tests state, so their expected lists need not repeat IDs,
// common names or span ends. The defaulted comparison lets whole vectors be compared, which checks
// the order as well as the contents.
struct KeptTag {
    EditorTagKind kind;
    std::string name;
    double start;
    bool operator==(const KeptTag&) const = default;
};

std::vector<KeptTag> keptTags(const std::vector<EditorTag>& tags) {
    std::vector<KeptTag> out;
    for (const EditorTag& tag : tags) out.push_back({tag.kind, tag.name, tag.span.start});
    return out;
}

TEST(EditorTags, DetectedBirdsYieldToSpeciesButTheUsersBirdsTagsStay) {
    // One sound name carries both kinds here: a detection at 5 to 8 and a user's tag at 20 to 22
    // with ID 41. The two must be judged stamp by stamp, not by the name alone.
    const std::vector<SoundOccurrence> sounds = {
        soundHeard("Birds", {{{5, 8}, std::nullopt}, {{20, 22}, 41}}),
        soundHeard("Wind", {{{1, 30}, std::nullopt}}),
    };
    const auto blackbird = speciesHeard("Turdus merula", "Eurasian Blackbird", {{6, 7}});
    using K = EditorTagKind;
    // Without species nothing is dropped. The starts 1, 5 and 20 set the order, although Birds
    // comes before Wind in the input.
    EXPECT_EQ(keptTags(EditorTags::items(sounds, {})),
              (std::vector<KeptTag>{{K::detectedSound, "Wind", 1}, {K::detectedSound, "Birds", 5},
                                 {K::manualSound, "Birds", 20}}));
    // With a species present the detected Birds tag at 5 goes and the blackbird stands at 6. The
    // detected Wind and the user's Birds tag are untouched.
    EXPECT_EQ(keptTags(EditorTags::items(sounds, {blackbird})),
              (std::vector<KeptTag>{{K::detectedSound, "Wind", 1}, {K::species, "Turdus merula", 6},
                                 {K::manualSound, "Birds", 20}}));
    const auto items = EditorTags::items(sounds, {blackbird});
    // The indices rest on the order checked just above: 1 is the species and 2 the user's tag.
    EXPECT_EQ(items[2].tagID, 41);
    EXPECT_EQ(items[1].common, "Eurasian Blackbird");
    EXPECT_EQ(items[1].tagID, std::nullopt);
}

TEST(EditorTags, AtOneStartTheUsersTagComesFirstThenNames) {
    // The rows are chosen so that other orders would fail. Sorting by span end would put Wind
    // first, and sorting by name alone would give Rain, Water, Wind. The expected Water, Rain,
    // Wind needs the kind compared before the name.
    const std::vector<SoundOccurrence> sounds = {
        soundHeard("Wind", {{{3, 4}, std::nullopt}}),
        soundHeard("Rain", {{{3, 5}, std::nullopt}}),
        soundHeard("Water", {{{3, 6}, 7}}),
    };
    using K = EditorTagKind;
    EXPECT_EQ(keptTags(EditorTags::items(sounds, {})),
              (std::vector<KeptTag>{{K::manualSound, "Water", 3}, {K::detectedSound, "Rain", 3},
                                 {K::detectedSound, "Wind", 3}}));
}

TEST(EditorTags, EachSpeciesSpanIsATagOfItsOwnIdentity) {
    // The common name is empty but present, so the loop at the end also checks that displayName()
    // falls back to the scientific name.
    const auto items = EditorTags::items({}, {speciesHeard("Troglodytes troglodytes", "", {{1, 2}, {4, 6}, {9, 10}})});
    ASSERT_EQ(items.size(), 3u);
    // Kind and name are equal for all three tags, so id() has to take in something that differs
    // between spans.
    EXPECT_NE(items[0].id(), items[1].id());
    EXPECT_NE(items[1].id(), items[2].id());
    EXPECT_EQ(items[1].span, (TimeSpan{4, 6}));
    for (const EditorTag& tag : items) EXPECT_EQ(tag.displayName(), "Troglodytes troglodytes");
}

TEST(EditorTags, DisplayNames) {
    // An empty common name and an absent one must both fall back to the name. The last row shows
    // that a sound name which is no known category is displayed unchanged.
    const struct {
        EditorTag tag;
        std::string shown;
    } cases[] = {
        {{EditorTagKind::species, "Turdus merula", "Eurasian Blackbird", {0, 1}, std::nullopt}, "Eurasian Blackbird"},
        {{EditorTagKind::species, "Turdus merula", "", {0, 1}, std::nullopt}, "Turdus merula"},
        {{EditorTagKind::species, "Turdus merula", std::nullopt, {0, 1}, std::nullopt}, "Turdus merula"},
        {{EditorTagKind::manualSound, "Birds", std::nullopt, {0, 1}, 3}, "Birds"},
        {{EditorTagKind::detectedSound, "Not a category", std::nullopt, {0, 1}, std::nullopt}, "Not a category"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.tag.displayName(), c.shown) << c.tag.name;
}

TEST(EditorTags, EachKindSaysWhatRemovingItMeans) {
    namespace A = EditorTagActions;
    // Detections and species are dismissed by name and span, while a manual tag is removed by its
    // ID alone. A manual tag without an ID therefore has no action, which the third row expects as
    // nullopt.
    const struct {
        EditorTag tag;
        std::optional<EditorTagAction> action;
    } cases[] = {
        {{EditorTagKind::detectedSound, "Wind", std::nullopt, {2, 4}, std::nullopt}, A::DismissDetectedSound{"Wind", {2, 4}}},
        {{EditorTagKind::manualSound, "Birds", std::nullopt, {5, 6}, 17}, A::RemoveManualTag{17}},
        {{EditorTagKind::manualSound, "Birds", std::nullopt, {5, 6}, std::nullopt}, std::nullopt},
        {{EditorTagKind::species, "Turdus merula", "Eurasian Blackbird", {7, 9}, std::nullopt},
         A::DismissSpecies{"Turdus merula", {7, 9}}},
    };
    for (const auto& c : cases) EXPECT_EQ(c.tag.action(), c.action) << c.tag.name;
}

TEST(EditorTags, KindsReadBackOnlyFromTheirOwnTexts) {
    for (const EditorTagKind kind : {EditorTagKind::detectedSound, EditorTagKind::manualSound, EditorTagKind::species})
        EXPECT_EQ(EditorTagKinds::from(toString(kind)), kind);
    EXPECT_EQ(toString(EditorTagKind::manualSound), "manualSound");
    // These are near misses by letter case, by a shortened word and by a trailing space. Reading
    // back needs an exact match and gives nullopt otherwise.
    for (const std::string_view other : {"", "Species", "manual", "detectedSound "})
        EXPECT_EQ(EditorTagKinds::from(other), std::nullopt) << other;
}

// (fraction, count) per slot.
std::vector<std::pair<double, std::size_t>> slotShape(const std::vector<TagRailSlot>& slots) {
    std::vector<std::pair<double, std::size_t>> out;
    for (const TagRailSlot& slot : slots) out.emplace_back(slot.fraction, slot.tags.size());
    return out;
}

TEST(TagRailLayout, TagsCloserThanTheSpacingToASlotsFirstTagJoinIt) {
    const auto at = [](std::vector<double> starts) {
        std::vector<EditorTag> tags;
        for (double s : starts) tags.push_back(detectedTagAt(s));
        return tags;
    };
    // Over the range 0 to 100 a spacing of 0.05 is 5 units. With starts 10, 12, 13 and 16, the
    // last lies 0.06 from the slot's first tag and opens a new slot. With 10, 13, 16 and 19, the
    // 16 opens a slot that 19 joins at a distance of 0.03.
    const struct {
        std::vector<double> starts;
        std::vector<std::pair<double, std::size_t>> slots;
    } cases[] = {
        {{10, 12, 13}, {{0.10, 3}}},
        {{10, 12, 13, 16}, {{0.10, 3}, {0.16, 1}}},
        {{10, 13, 16, 19}, {{0.10, 2}, {0.16, 2}}},  // measured from the first, not the last
        {{16, 10}, {{0.10, 1}, {0.16, 1}}},          // sorted first
        {{}, {}},
    };
    for (const auto& c : cases) {
        const auto slots = TagRailLayout::slots(at(c.starts), {0, 100}, 0.05);
        // This must be fatal, because the loop below indexes both lists by the size of one.
        ASSERT_EQ(slots.size(), c.slots.size());
        for (std::size_t i = 0; i < slots.size(); ++i) {
            EXPECT_NEAR(slots[i].fraction, c.slots[i].first, 1e-12);
            EXPECT_EQ(slots[i].tags.size(), c.slots[i].second);
        }
    }
    // No spacing (or a negative one) still joins tags at one place.
    EXPECT_EQ(slotShape(TagRailLayout::slots(at({10, 10, 11}), {0, 100}, -1)),
              (std::vector<std::pair<double, std::size_t>>{{0.10, 1}, {0.10, 1}, {0.11, 1}}));
    EXPECT_EQ(TagRailLayout::slots(at({10, 10, 11}), {0, 100}, -0.5), TagRailLayout::slots(at({10, 10, 11}), {0, 100}, 0));
}

TEST(TagRailLayout, KeepsOnlyTagsOverlappingTheRangeAndPlacesEarlyOnesAtItsStart) {
    // With the range 10 to 20, Rain ends exactly at 10 and Hum starts exactly at 20. Sharing only
    // an edge is not overlapping, so both are left out.
    const std::vector<EditorTag> tags = {
        {EditorTagKind::detectedSound, "Wind", std::nullopt, {5, 12}, std::nullopt},  // begins before
        {EditorTagKind::detectedSound, "Rain", std::nullopt, {0, 10}, std::nullopt},  // only touches the start
        {EditorTagKind::detectedSound, "Hum", std::nullopt, {20, 25}, std::nullopt},  // only touches the end
        {EditorTagKind::manualSound, "Birds", std::nullopt, {15, 16}, 2},
    };
    const auto slots = TagRailLayout::slots(tags, {10, 20}, 0.05);
    ASSERT_EQ(slots.size(), 2u);
    // Wind starts at 5, which would give (5 - 10) / 10 = -0.5, so it is held at 0. Birds gives (15
    // - 10) / 10 = 0.5.
    EXPECT_EQ(slots[0].fraction, 0);
    EXPECT_EQ(slots[0].tags.at(0).name, "Wind");
    EXPECT_EQ(slots[1].fraction, 0.5);
    EXPECT_EQ(slots[1].tags.at(0).name, "Birds");

    // A range of zero or negative length has no width to measure fractions against, so it yields
    // no slots.
    EXPECT_TRUE(TagRailLayout::slots(tags, {10, 10}, 0.05).empty());
    EXPECT_TRUE(TagRailLayout::slots(tags, {12, 10}, 0.05).empty());
}

TEST(TagRailLayout, AManualTagLeadsASlotItSharesAStartIn) {
    // The detected tag comes first both in the input and by name, so only the rule that ranks
    // manual tags first can put Wind at the head of the slot.
    const std::vector<EditorTag> tags = {detectedTagAt(30, "Birds"),
                                         {EditorTagKind::manualSound, "Wind", std::nullopt, {30, 31}, 4}};
    const auto slots = TagRailLayout::slots(tags, {0, 60}, 0.05);
    ASSERT_EQ(slots.size(), 1u);
    EXPECT_EQ(slots[0].tags.at(0).kind, EditorTagKind::manualSound);
}

}  // namespace
}  // namespace velk
