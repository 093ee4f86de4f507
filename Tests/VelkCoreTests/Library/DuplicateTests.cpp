#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "LibraryFixture.hpp"
#include "VelkCore/Features/Library/Duplicates/DuplicateFinder.hpp"
#include "VelkCore/Features/Library/Duplicates/DuplicateSearch.hpp"

namespace velk {

void PrintTo(const DuplicateGroup& group, std::ostream* out) {
    *out << group.id << ":";
    for (auto id : group.ids) *out << " " << id;
}

namespace {

using IDs = std::vector<std::int64_t>;

// A candidate equal to every other in every rule but its id.
DuplicateCandidate copy(std::int64_t id, const std::string& fingerprint = "f") {
    return DuplicateCandidate{id, 1, fingerprint, 0, false, 44100, 1000, 10};
}

TEST(DuplicateFinder, EachRuleDecidesInTurn) {
    struct Row {
        const char* rule;
        DuplicateCandidate better;
        DuplicateCandidate worse;
    };
    auto with = [](std::int64_t id, auto change) {
        auto candidate = copy(id);
        change(candidate);
        return candidate;
    };
    const std::vector<Row> rows = {
        {"reachable root beats use count", with(9, [](auto& c) { c.rootID = 2; }),
         with(1, [](auto& c) { c.useCount = 50; })},
        {"use count beats favourite", with(9, [](auto& c) { c.useCount = 2; }),
         with(1, [](auto& c) { c.useCount = 1, c.favorite = true; })},
        {"favourite beats rate", with(9, [](auto& c) { c.favorite = true; }),
         with(1, [](auto& c) { c.sampleRate = 96000; })},
        {"rate beats size", with(9, [](auto& c) { c.sampleRate = 48000; }),
         with(1, [](auto& c) { c.size = 5000; })},
        {"size beats path length", with(9, [](auto& c) { c.size = 2000; }),
         with(1, [](auto& c) { c.pathLength = 1; })},
        {"shorter path beats id", with(9, [](auto& c) { c.pathLength = 5; }), with(1, [](auto&) {})},
        {"older id last", copy(1), copy(2)},
        {"a NaN rate tells nothing apart", with(9, [](auto& c) { c.sampleRate = NAN, c.size = 2000; }),
         with(1, [](auto&) {})},
    };
    const DuplicateFinder::RootIDSet away{1};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.rule);
        EXPECT_TRUE(DuplicateFinder::better(row.better, row.worse, away));
        EXPECT_FALSE(DuplicateFinder::better(row.worse, row.better, away));
    }
    // Both roots away (or none): availability does not decide.
    auto away9 = copy(9);
    away9.useCount = 3;
    EXPECT_TRUE(DuplicateFinder::better(away9, copy(1), away));
    EXPECT_TRUE(DuplicateFinder::better(away9, copy(1), {}));
}

TEST(DuplicateFinder, GroupsOrderTheirMembersAndThemselves) {
    // A on an unreachable root; B and C equal up to size, B larger.
    auto a = copy(1, "abc");
    a.rootID = 7;
    a.useCount = 9;
    auto b = copy(2, "abc");
    b.size = 2000;
    auto c = copy(3, "abc");
    EXPECT_EQ(DuplicateFinder::groups({a, b, c}, {7}), (std::vector<DuplicateGroup>{{"abc", {2, 3, 1}}}));
    // With no unreachable roots the use count decides first.
    EXPECT_EQ(DuplicateFinder::groups({a, b, c}, {}), (std::vector<DuplicateGroup>{{"abc", {1, 2, 3}}}));

    // Three before two whatever the keepers; between twos the larger keeper
    // first; a fingerprint of one sample forms no group.
    const std::vector<DuplicateCandidate> candidates = {copy(10, "two-a"), copy(1, "three"), copy(11, "two-a"),
                                                        copy(20, "two-b"), copy(2, "three"), copy(21, "two-b"),
                                                        copy(3, "three"), copy(99, "single")};
    EXPECT_EQ(DuplicateFinder::groups(candidates, {}),
              (std::vector<DuplicateGroup>{{"three", {1, 2, 3}}, {"two-b", {20, 21}}, {"two-a", {10, 11}}}));
    EXPECT_TRUE(DuplicateFinder::groups({copy(1)}, {}).empty());

    const DuplicateGroup group{"x", {5, 6, 7}};
    EXPECT_EQ(group.keeper(), 5);
    EXPECT_EQ(group.extras(), (IDs{6, 7}));
    EXPECT_EQ(DuplicateGroup{}.keeper(), std::nullopt);
}

TEST(DuplicateFinder, ConfirmationSplitsGroupsByWholeContent) {
    // Digest by file name; "-" marks a file that cannot be read now.
    const std::map<std::int64_t, std::string> digests = {{1, "P"}, {2, "Q"}, {3, "P"}, {4, "Q"}, {5, "-"},
                                                         {6, "R"}, {7, "S"}, {8, "-"}, {9, "-"}, {10, "T"}};
    std::unordered_map<std::int64_t, std::filesystem::path> urls;
    for (const auto& [id, digest] : digests) urls[id] = digest;
    const DuplicateFinder::Digest digest = [](const std::filesystem::path& url) -> std::optional<std::string> {
        if (url == "-") return std::nullopt;
        return url.native();
    };
    struct Row {
        const char* label;
        std::vector<DuplicateGroup> groups;
        std::vector<DuplicateGroup> expected;
    };
    const std::vector<Row> rows = {
        {"one fingerprint, two contents: two groups, each in its order",
         {{"f", {1, 2, 3, 4}}},
         {{"Q", {2, 4}}, {"P", {1, 3}}}},
        {"an unreadable member joins the first readable one",
         {{"f", {5, 6, 7}}},
         {{"R", {5, 6}}}},
        {"no readable member: the fingerprint's group stands",
         {{"f", {8, 9}}},
         {{"f", {8, 9}}}},
        {"a member without a file counts as unreadable",
         {{"f", {10, 404}}},
         {{"T", {10, 404}}}},
        {"impostors alone leave no group",
         {{"f", {6, 7}}},
         {}},
        {"parts sort as groups do",
         {{"g", {2, 4}}, {"f", {1, 3, 6, 5}}},
         {{"P", {1, 3, 5}}, {"Q", {2, 4}}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        EXPECT_EQ(DuplicateFinder::confirmed(row.groups, urls, digest), row.expected);
    }
}

class DuplicateFinderFiles : public test::LibraryFixture {};

TEST_F(DuplicateFinderFiles, FindsOnlyFilesWhoseWholeContentIsEqual) {
    // Equal size, equal first and last 4 KB, different middles: one
    // fingerprint, two sounds.
    const std::string head(4096, 'h'), tail(4096, 't');
    const std::string sound = head + std::string(3000, 'a') + tail;
    const std::string impostor = head + std::string(3000, 'b') + tail;
    ASSERT_EQ(fingerprintOf(sound), fingerprintOf(impostor));

    const auto root = addRoot("Library");
    const auto away = addRoot("Card");
    const auto first = addSample(root, "a/one.wav", sound);
    const auto second = addSample(root, "b/one.wav", sound);
    const auto third = addSample(root, "c/one.wav", sound);
    addSample(root, "d/fake.wav", impostor);
    // On a drive that is away: its file cannot be read.
    const auto unreachable = addSample(away, "one.wav", sound);
    put("Library/a/one.wav", sound);
    put("Library/b/one.wav", sound);
    put("Library/c/one.wav", sound);
    put("Library/d/fake.wav", impostor);

    const auto groups = DuplicateFinder::find(*store, {away});
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].ids, (IDs{first, second, third, unreachable}));
    EXPECT_EQ(groups[0].id, *DuplicateFinder::fileDigest(path("Library/a/one.wav")));

    // A lone pair that differs in the middle gives nothing at all.
    db().run("DELETE FROM samples WHERE id IN (?, ?, ?)", {second, third, unreachable});
    EXPECT_TRUE(DuplicateFinder::find(*store, {}).empty());
}

TEST(DuplicateSearch, FollowsTheSearchAndTheUsersHiding) {
    const std::vector<DuplicateGroup> found = {{"three", {1, 2, 3}}, {"two", {4, 5}}};

    DuplicateSearch idle;
    EXPECT_EQ(idle.state(), DuplicateSearch::State(DuplicateSearch::Idle{}));
    idle.hid({1});
    EXPECT_FALSE(idle.finish(found));
    EXPECT_EQ(idle, DuplicateSearch());
    EXPECT_EQ(idle.groups(), std::nullopt);

    DuplicateSearch search;
    ASSERT_TRUE(search.begin());
    EXPECT_TRUE(search.isSearching());
    search.hid({4});
    EXPECT_FALSE(search.begin());  // the hidden ids collected so far stay
    search.hid({9});
    EXPECT_EQ(search, DuplicateSearch(DuplicateSearch::Searching{{9, 4}}));
    ASSERT_TRUE(search.finish(found));
    // The pair lost a member while the search ran: it is not shown.
    EXPECT_EQ(search.groups(), (std::vector<DuplicateGroup>{{"three", {1, 2, 3}}}));
    EXPECT_FALSE(search.finish(found));  // a late result is dropped

    // Hiding the keeper of the shown group: the next one keeps.
    search.hid({1});
    EXPECT_EQ(search.groups(), (std::vector<DuplicateGroup>{{"three", {2, 3}}}));
    search.hid({3});
    EXPECT_EQ(search.groups(), std::vector<DuplicateGroup>{});

    ASSERT_TRUE(search.begin());  // from found, a fresh search with nothing hidden
    EXPECT_EQ(search, DuplicateSearch(DuplicateSearch::Searching{}));
}

}  // namespace
}  // namespace velk
