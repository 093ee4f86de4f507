/*
 * These tests check how clusters of samples get their names, and how the per-row columns behind a
 * map are built. A small library helper collects records and cluster numbers in two parallel
 * vectors and hands both to the namer. Names start from the categories in a cluster; clusters that
 * would share a name are then told apart by mood, loops, tone or, failing those, a number. The
 * cases sit right at the thresholds, so changing a comparison from inclusive to exclusive breaks
 * one of them.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "MapFixture.hpp"
#include "VelkCore/Features/Library/Map/ClusterNamer.hpp"

using namespace velk;
using velk::maptest::sample;

namespace {

// A map under construction: each added sample joins a cluster.
struct Library {
    // Runs parallel to the cluster numbers: entry i of both describes the same sample, so each
    // addition must extend both.
    std::vector<std::optional<SampleRecord>> records;
    std::vector<std::int32_t> clusters;

    // Ids count up from 1 with the number of records. The returned reference lasts only until the
    // next addition, which may move the vector's contents.
    SampleRecord& add(std::int32_t cluster, std::optional<std::string> category,
                      const std::function<void(SampleRecord&)>& change = {}) {
        records.push_back(sample(std::int64_t(records.size()) + 1, std::move(category)));
        if (change) change(*records.back());
        clusters.push_back(cluster);
        return *records.back();
    }
    void add(int times, std::int32_t cluster, std::optional<std::string> category,
             const std::function<void(SampleRecord&)>& change = {}) {
        for (int k = 0; k < times; ++k) add(cluster, category, change);
    }
    // Clusters that the namer leaves out have no entry here either, so a test expects "no name" by
    // not listing the cluster.
    std::map<int, std::string> labels() const {
        std::map<int, std::string> out;
        for (const auto& [cluster, name] : ClusterNamer::names(clusters, records)) out[cluster] = name.label;
        return out;
    }
};

const auto centroid = [](double hz) { return [hz](SampleRecord& r) { r.centroidHz = hz; }; };

TEST(ClusterNamer, LabelsAndQualifiers) {
    struct Case {
        std::string what;
        std::function<void(Library&)> build;
        std::map<int, std::string> labels;
    };
    const std::vector<Case> cases{
        {"top share exactly half keeps one name",
         [](Library& l) {
             // Kick has 2 of 4, exactly 50%, and stands alone even though Snare and Hi-hat have
             // 25% each.
             l.add(2, 0, "Kick");
             l.add(1, 0, "Snare");
             l.add(1, 0, "Hi-hat");
         },
         {{0, "Kick"}}},
        {"49% with a second at 20% names both",
         [](Library& l) {
             // Samples without a category count towards the total. Were they left out, Kick would
             // have 49 of 69, about 71%, and would be named alone.
             l.add(49, 0, "Kick");
             l.add(20, 0, "Snare");
             l.add(31, 0, std::nullopt);
         },
         {{0, "Kick & Snare"}}},
        {"49% with a second at 19% names one",
         [](Library& l) {
             // Only the second share differs from the case above: 19% is just too little to be
             // named.
             l.add(49, 0, "Kick");
             l.add(19, 0, "Snare");
             l.add(32, 0, std::nullopt);
         },
         {{0, "Kick"}}},
        {"no categorised member: no name, moods and loops notwithstanding",
         [](Library& l) {
             // Moods and loops only qualify a name that exists, so without a category cluster 0 is
             // missing from the result.
             l.add(3, 0, std::nullopt, [](SampleRecord& r) {
                 r.isLoop = true;
                 r.setMoodsAuto({"Dark"});
             });
             l.add(1, 1, "Snare");
         },
         {{1, "Snare"}}},
        {"nine centroid values make tone bands: Kick · Dark (larger) and Kick · Bright",
         [](Library& l) {
             // Five and four values make the nine that tone bands need. The medians, 120 and 1150,
             // fall in the lowest and the highest band.
             for (double hz : {100, 110, 120, 130, 140}) l.add(0, "Kick", centroid(hz));
             for (double hz : {1000, 1100, 1200, 1300}) l.add(1, "Kick", centroid(hz));
         },
         {{0, "Kick \u00B7 Dark"}, {1, "Kick \u00B7 Bright"}}},
        {"eight centroid values make none: numbered from 2",
         [](Library& l) {
             // A centroid of 0 counts as not measured, which leaves eight values. Numbering starts
             // at 2 with the larger cluster, and no cluster keeps the bare name.
             for (double hz : {0, 110, 120, 130, 140}) l.add(0, "Kick", centroid(hz));
             for (double hz : {1000, 1100, 1200, 1300}) l.add(1, "Kick", centroid(hz));
         },
         {{0, "Kick #2"}, {1, "Kick #3"}}},
        {"medians exactly at the bands: equal sizes go by cluster index",
         [](Library& l) {
             // Sorted, the nine values are 10, 20, 30, 40, 45, 50, 70, 80, 90. The medians 40 and
             // 70 lie on the band limits and still count as Dark and Bright. The Snare cluster
             // adds three values to reach nine, but its name is unique, so it gets no qualifier.
             for (double hz : {10, 40, 45}) l.add(0, "Kick", centroid(hz));
             for (double hz : {50, 70, 90}) l.add(1, "Kick", centroid(hz));
             for (double hz : {20, 30, 80}) l.add(2, "Snare", centroid(hz));
         },
         {{0, "Kick \u00B7 Dark"}, {1, "Kick \u00B7 Bright"}, {2, "Snare"}}},
        {"a mood of exactly 30% qualifies, before the tone",
         [](Library& l) {
             // Both moods reach 3 of 10, and being listed first does not decide between them.
             // Cluster 1 has nothing to qualify it and falls back to a number.
             l.add(3, 0, "Kick", [](SampleRecord& r) { r.setMoodsAuto({"Dreamy", "Dark"}); });
             l.add(7, 0, "Kick");
             l.add(2, 1, "Kick");
         },
         {{0, "Kick \u00B7 Dark"}, {1, "Kick #2"}}},
        {"loops at exactly half",
         [](Library& l) {
             // Two loops of four are enough for Loops, while one of three is not and gives
             // One-shot.
             l.add(2, 0, "Kick", [](SampleRecord& r) { r.isLoop = true; });
             l.add(2, 0, "Kick");
             l.add(1, 1, "Kick", [](SampleRecord& r) { r.isLoop = true; });
             l.add(2, 1, "Kick");
         },
         {{0, "Kick \u00B7 Loops"}, {1, "Kick \u00B7 One-shot"}}},
    };
    for (const Case& c : cases) {
        Library library;
        c.build(library);
        EXPECT_EQ(library.labels(), c.labels) << c.what;
    }
}

TEST(ClusterNamer, DetailsAndQualifierFields) {
    Library library;
    library.add(7, 0, "Kick");
    library.add(1, 0, "Snare");
    for (double hz : {100, 110, 120, 130, 140}) library.add(1, "Snare", centroid(hz));
    for (double hz : {1000, 1100, 1200, 1300}) library.add(2, "Snare", centroid(hz));
    // Neither this row nor the surplus cluster number may raise the count of cluster 0, which
    // stays at 8.
    library.records.push_back(std::nullopt);  // no record: in no cluster
    library.clusters.push_back(0);
    library.clusters.push_back(0);  // beyond the records: ignored
    const auto names = ClusterNamer::names(library.clusters, library.records);
    // 1 of 8 rounds half away from zero to 13.
    EXPECT_EQ(names.at(0), (ClusterNamer::Name{"Kick", "8 sounds: 88% Kick, 13% Snare", std::nullopt}));
    // The qualifier is also stored by itself, without the category and the separator.
    EXPECT_EQ(names.at(1), (ClusterNamer::Name{"Snare \u00B7 Dark", "5 sounds: 100% Snare", "Dark"}));
    EXPECT_EQ(names.at(2).qualifier, "Bright");

    // The fourth part, at 0%, does not appear in the text.
    EXPECT_EQ(ClusterNamer::detail(120, {"60% Kick", "25% Snare", "15% Hi-hat", "0% Clap"}),
              "120 sounds: 60% Kick, 25% Snare, 15% Hi-hat");
    EXPECT_EQ(ClusterNamer::detail(1, {}), "1 sound");
    EXPECT_EQ(ClusterNamer::detail(1234, {"100% Kick"}), "1,234 sounds: 100% Kick");
    // The second count is used if there is one; otherwise the first stands.
    EXPECT_EQ(ClusterCount::afterFailure(12, 8), 8);
    EXPECT_EQ(ClusterCount::afterFailure(12, std::nullopt), 12);
}

TEST(ClusterNamer, RowsKeepDistinctValuesInFirstAppearanceOrder) {
    auto top = sample(1, "Kick");
    top.relPath = "top.wav";  // at the top of its root: the root is the folder
    top.categoryManual = "";  // present though empty, it wins
    auto other = sample(2, "Snare");
    other.setMoodsAuto({"Dark"});
    auto again = sample(3, "Snare");
    again.setMoodsAuto({"Dark"});
    again.isLoop = true;
    again.centroidHz = 500;
    again.duration = 2;
    // Id 9 has no record. Its row is kept, so that row i of every column still belongs to id i.
    const std::vector<std::int64_t> ids = {1, 9, 2, 3};
    const std::map<std::int64_t, SampleRecord> byID = {{1, top}, {2, other}, {3, again}};
    // Returns pointers into the map above, or null for an unknown id.
    const ClusterRows rows(ids, [&](std::int64_t id) -> const SampleRecord* {
        const auto found = byID.find(id);
        return found == byID.end() ? nullptr : &found->second;
    });
    EXPECT_EQ(rows.count, 4);
    // The empty manual category hides "Kick" and becomes a distinct value of its own at index 0,
    // different from the -1 of the row without a record.
    EXPECT_EQ(rows.categories, (std::vector<std::string>{"", "Snare"}));
    EXPECT_EQ(rows.category, (std::vector<std::int32_t>{0, -1, 1, 1}));
    // Equal mood sets are stored once and shared by index. A record without moods gets -1, just
    // like a missing record.
    EXPECT_EQ(rows.moodSets, (std::vector<std::vector<std::string>>{{"Dark"}}));
    EXPECT_EQ(rows.mood, (std::vector<std::int32_t>{-1, -1, 0, 0}));
    EXPECT_EQ(rows.folders, (std::vector<std::string>{"Root", "Drums"}));
    EXPECT_EQ(rows.folder, (std::vector<std::int32_t>{0, -1, 1, 1}));
    EXPECT_FALSE(rows.present[1]);
    EXPECT_TRUE(rows.loops[3]);
    EXPECT_EQ(rows.centroidHz, (std::vector<double>{0, 0, 0, 500}));
    EXPECT_EQ(rows.duration, (std::vector<double>{0, 0, 0, 2}));
}

}  // namespace
