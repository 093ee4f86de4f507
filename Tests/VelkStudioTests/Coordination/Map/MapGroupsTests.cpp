/*
 * Checks how the sound map is analysed and regrouped, how its groups get their names, and which
 * classification steps run. The analysis and regrouping tests script the answers of a work double,
 * call the driver, pump until it is idle and then read what the work and the host recorded.
 * Pumping comes before the checks because the results arrive through the queue. The legend tests
 * call ClusterLegend directly on records built in memory, where row i of the records belongs to
 * entry i of the clusters. The classification tests override the single steps and leave the
 * decision which of them run to the base class.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "../IndexingDoubles.hpp"
#include "VelkCore/Features/Library/Map/ClusterNamer.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkStudio/Coordination/Map/ClusterLegend.hpp"
#include "VelkStudio/Coordination/Indexing/LibraryClassification.hpp"

using namespace velk;
using namespace velk::test;

namespace {

TEST(AnalysisPass, StoredGroupCountReachesTheAnalyserWithinTheStepperRange) {
    // The stored text is parsed and then clamped to 2 through 24: -3 becomes 2 and 1000000 becomes
    // 24. One leading sign is accepted, so "+7" is 7 but "+-4" is no number. Text that does not
    // parse gives the analyser no count, just as a missing entry does.
    const std::vector<std::pair<std::optional<std::string>, std::optional<std::int64_t>>> cases = {
        {"12", 12}, {"+7", 7}, {"-3", 2}, {"1000000", 24}, {"abc", std::nullopt},
        {"", std::nullopt}, {"+-4", std::nullopt}, {std::nullopt, std::nullopt},
    };
    for (const auto& [stored, expected] : cases) {
        // A new fixture for each case keeps the recorded analyses apart, so exactly one is
        // expected each time.
        DriverFixture f;
        if (stored) f.work->metaValues["cluster_k"] = *stored;
        f.driver->runAnalysis("v", false);
        ASSERT_TRUE(f.pumpUntilIdle());
        ASSERT_EQ(f.work->analyses.size(), 1u);
        EXPECT_EQ(f.work->analyses[0].k, expected) << stored.value_or("(none)");
    }
}

TEST(AnalysisPass, PublishesTheNewMapOrClearsIt) {
    DriverFixture f;
    f.driver->runAnalysis("v", false);
    ASSERT_TRUE(f.pumpUntilIdle());
    EXPECT_EQ(f.host.snapshot, f.work->analysisResult);
    EXPECT_EQ(f.host.clusters, 2);
    // The host records one flag for each published map. It is true for the result of an analysis
    // and false for a regrouping, as the Regrouping tests show.
    EXPECT_EQ(f.host.snapshotChanges, std::vector<bool>{true});
    EXPECT_TRUE(std::find(f.host.statuses.begin(), f.host.statuses.end(), "Laying out the map") !=
                f.host.statuses.end());

    // Fewer than two embedded samples: no map, the count stays.
    f.work->analysisResult = nullptr;
    // 9 differs from the 2 of the first run, so a pass that wrote a count for the empty result
    // would be noticed.
    f.host.clusters = 9;
    f.driver->runAnalysis("v", false);
    ASSERT_TRUE(f.pumpUntilIdle());
    EXPECT_EQ(f.host.snapshot, nullptr);
    EXPECT_EQ(f.host.clusters, 9);
    // Clearing the map is published like a new one, hence the second entry.
    EXPECT_EQ(f.host.snapshotChanges, (std::vector<bool>{true, true}));

    // A failure keeps the map.
    f.host.snapshot = snapshotWithClusters({0, 0});
    const auto kept = f.host.snapshot;
    f.work->analyzeFails = true;
    f.driver->runAnalysis("v", false);
    ASSERT_TRUE(f.pumpUntilIdle());
    EXPECT_EQ(f.host.snapshot, kept);
    // Still the two entries from before: a failed analysis publishes nothing, so the host keeps
    // the map it had.
    EXPECT_EQ(f.host.snapshotChanges.size(), 2u);
}

TEST(AnalysisPass, AMapMadeFromTheCurrentInputsIsKeptQuietly) {
    // Names the map the host must hold once the pass has ended.
    enum class Shows { theShownMap, theStoredMap, theAnalysis };
    // The first four values after the name set the scene: what the work answers about the stored
    // map, whether that check throws, whether a map is already shown, and whether the pass is
    // forced. The last four are the expected outcome.
    struct Case {
        const char* name;
        bool current;
        bool checkFails;
        bool shown;
        bool force;
        std::size_t analyses;
        int storedReads;
        std::size_t published;
        Shows shows;
    };
    // Only an unforced pass whose check succeeds and reports a current map avoids the analysis. It
    // then reads the stored map once if none is shown, and does nothing if one is. A failed check
    // counts as a change, so that case analyses although its map is current.
    const std::vector<Case> cases = {
        {"current and shown: nothing runs", true, false, true, false, 0, 0, 0, Shows::theShownMap},
        {"current, not shown yet: read back quietly", true, false, false, false, 0, 1, 1, Shows::theStoredMap},
        {"changed", false, false, true, false, 1, 0, 1, Shows::theAnalysis},
        {"changed, not shown", false, false, false, false, 1, 0, 1, Shows::theAnalysis},
        {"the check failed", true, true, true, false, 1, 0, 1, Shows::theAnalysis},
        {"forced", true, false, true, true, 1, 0, 1, Shows::theAnalysis},
    };
    for (const Case& c : cases) {
        DriverFixture f;
        f.work->mapCurrent = c.current;
        f.work->currentCheckFails = c.checkFails;
        const auto shown = snapshotWithClusters({0, 1, 2});
        if (c.shown) f.host.snapshot = shown;
        // Deliberately not the count of the shown map, which has the groups 0, 1 and 2. Even the
        // case in which nothing runs must bring the host's count back in line with the map.
        f.host.clusters = 12;
        f.driver->runAnalysis("v", c.force);
        ASSERT_TRUE(f.pumpUntilIdle()) << c.name;
        EXPECT_EQ(f.work->analyses.size(), c.analyses) << c.name;
        EXPECT_EQ(f.work->storedMapReads.load(), c.storedReads) << c.name;
        // The status appears only when an analysis really runs; reading the stored map back stays
        // silent.
        const bool announced =
            std::find(f.host.statuses.begin(), f.host.statuses.end(), "Analyzing library") != f.host.statuses.end();
        EXPECT_EQ(announced, c.analyses > 0) << c.name;
        EXPECT_EQ(f.host.snapshotChanges.size(), c.published) << c.name;
        // A forced pass does not ask whether the map is current, as the answer could not change
        // what it does.
        EXPECT_EQ(f.work->currentChecks.load(), c.force ? 0 : 1) << c.name;
        const auto expected = c.shows == Shows::theShownMap    ? shown
                              : c.shows == Shows::theStoredMap ? f.work->storedResult
                                                               : f.work->analysisResult;
        EXPECT_EQ(f.host.snapshot, expected) << c.name;
        EXPECT_EQ(f.host.clusters, expected->clusterCount()) << "the count follows the map: " << c.name;
    }
}

// Starts every test with a shown map of twelve groups and a stored model version, so a regrouping
// has a map to work on and a real count to fall back to.
struct Regrouping : ::testing::Test {
    DriverFixture f;
    void SetUp() override {
        f.work->metaValues["model_version"] = "v";
        f.host.snapshot = snapshotWithClusters({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
    }
};

TEST_F(Regrouping, CountsAreClampedAndTheSameCountDoesNothing) {
    // 40 is clamped to 24 and regroups once. The later 24 equals the current count and does
    // nothing, and -1 is clamped to 2 and regroups again, which gives the list 24, 2.
    f.driver->setClusterCount(40);
    ASSERT_TRUE(f.pumpUntilIdle());
    f.driver->setClusterCount(24);
    f.driver->setClusterCount(-1);
    ASSERT_TRUE(f.pumpUntilIdle());
    EXPECT_EQ(f.work->reclusters, (std::vector<std::int64_t>{24, 2}));
    // The clamped count is what gets stored, not the -1 that was asked for.
    EXPECT_EQ(f.work->metaValues["cluster_k"], "2");
    EXPECT_EQ(f.host.snapshotChanges, (std::vector<bool>{false, false}));
}

TEST_F(Regrouping, ChangesDuringARegroupingLeadToOneMoreWithTheLast) {
    // The closed gate holds the first regrouping inside the work, so the changes that follow are
    // sure to arrive while it is running.
    f.work->reclusterGate.close();
    f.driver->setClusterCount(5);
    // One waiter means the regrouping with 5 has begun. Without this wait the later counts could
    // replace 5 before it started.
    ASSERT_TRUE(f.pumpUntil([&] { return f.work->reclusterGate.waiting() == 1; }));
    f.driver->setClusterCount(6);
    f.driver->setClusterCount(7);
    f.driver->setClusterCount(8);
    // The host shows the last asked count at once, while the regrouping with 5 is still held.
    EXPECT_EQ(f.host.clusters, 8);
    f.work->reclusterGate.open();
    ASSERT_TRUE(f.pumpUntilIdle());
    // 6 and 7 are skipped: when the run with 5 ends, only the latest count, 8, is taken up.
    EXPECT_EQ(f.work->reclusters, (std::vector<std::int64_t>{5, 8}));
    EXPECT_FALSE(f.services.reclustering.isRunning());
}

TEST_F(Regrouping, AFailureRestoresTheMapsRealCount) {
    f.work->reclusterFails = true;
    f.driver->setClusterCount(5);
    ASSERT_TRUE(f.pumpUntilIdle());
    // The asked 5 was shown ahead of the result, so the failure has to put back the 12 groups of
    // the map that is still there.
    EXPECT_EQ(f.host.clusters, 12);
    EXPECT_EQ(f.host.errors,
              std::vector<std::string>{"The map could not be regrouped. The previous groups are still shown."});

    // A bare fixture without a snapshot: there is no map whose count could be restored.
    DriverFixture noMap;
    noMap.work->metaValues["model_version"] = "v";
    noMap.work->reclusterFindsMap = false;
    noMap.driver->setClusterCount(5);
    ASSERT_TRUE(noMap.pumpUntilIdle());
    EXPECT_EQ(noMap.host.clusters, 5) << "no map loaded: the asked count stays";
    EXPECT_EQ(noMap.host.errors, std::vector<std::string>{"The map could not be regrouped: there is no map yet. The "
                                                          "previous groups are still shown."});
}

// Builds a record in which only the id and the path vary. No category is set here, so group names
// come from the folder until a test fills the category in.
SampleRecord recordIn(std::int64_t id, const std::string& relPath) {
    SampleRecord r{.id = id, .rootID = 1, .rootPath = "/lib/Root", .relPath = relPath, .name = "s", .ext = "wav",
                   .duration = 0, .sampleRate = 48000, .channels = 1, .size = 1, .mtime = 0,
                   .status = SampleStatus::ok, .useCount = 0, .cueCount = 0};
    r.isLoop = false;
    return r;
}

TEST(ClusterLegendRows, UnnamedGroupsTakeTheirMostFrequentFolderElseANumber) {
    // Group 0: one sample in Kicks, two in Field; group 1: rows without a
    // record, so without a folder.
    const ClusterRows rows(std::vector<std::optional<SampleRecord>>{
        recordIn(1, "Kicks/a.wav"), recordIn(2, "Field/b.wav"), recordIn(3, "Field/c.wav"), std::nullopt,
        std::nullopt});
    const std::vector<std::int32_t> clusters = {0, 0, 0, 1, 1};
    const std::vector<ClusterInfo> legend = ClusterLegend::wholeLibrary(clusters, rows);
    ASSERT_EQ(legend.size(), 2u);
    EXPECT_EQ(legend[0], (ClusterInfo{0, 3, "Field", ""}));
    // Rows without a record offer no folder, so the name falls back to the group number plus one:
    // group 1 reads "Cluster 2".
    EXPECT_EQ(legend[1], (ClusterInfo{1, 2, "Cluster 2", ""}));

    // Only row 1, Field/b.wav, is visible. Group 0 is left with one dot, and group 1 has none and
    // drops out of the legend.
    const BitSet visible(5, [](std::int64_t i) { return i == 1; });
    EXPECT_EQ(ClusterLegend::forFilter(clusters, rows, visible, legend),
              std::vector<ClusterInfo>{(ClusterInfo{0, 1, "Field", ""})});
}

TEST(ClusterLegendRows, TwoGroupsNeverReadTheSameName) {
    // Groups 1 and 2 are hats not categorised yet, most of them in the folder
    // "Hi-hat"; group 0 are kicks in "Kick".
    std::vector<std::optional<SampleRecord>> records;
    std::vector<std::int32_t> clusters;
    // Appends to both lists together so that they stay parallel. The ids start at 1, one above the
    // row.
    const auto add = [&](std::int32_t cluster, const std::string& path) {
        records.push_back(recordIn(static_cast<std::int64_t>(records.size() + 1), path));
        clusters.push_back(cluster);
    };
    for (int i = 0; i < 3; ++i) add(0, "Kick/k" + std::to_string(i) + ".wav");
    for (int i = 0; i < 4; ++i) add(1, "Hi-hat/open" + std::to_string(i) + ".wav");
    // Group 2 ends up with two samples in Hi-hat and two in Loops, and the tie is expected to go
    // to Hi-hat. That is what makes its name collide with group 1.
    for (int i = 0; i < 2; ++i) add(2, "Hi-hat/closed" + std::to_string(i) + ".wav");
    add(2, "Loops/l.wav");
    add(2, "Loops/m.wav");
    const std::vector<ClusterInfo> whole = ClusterLegend::wholeLibrary(clusters, ClusterRows(records));
    EXPECT_EQ(whole, (std::vector<ClusterInfo>{{0, 3, "Kick", ""}, {1, 4, "Hi-hat #2", ""}, {2, 4, "Hi-hat #3", ""}}))
        << "equal counts: the smaller group number first";

    // Categorised, a filter's legend names groups by their leading category:
    // two groups led by Hi-hat keep their names for the whole library.
    for (auto& record : records) record->category = record->relPath.starts_with("Kick") ? "Kick" : "Hi-hat";
    const ClusterRows rows(records);
    const std::vector<ClusterInfo> named = {{0, 3, "Kick", ""}, {1, 4, "Hi-hat \u00B7 Bright", ""},
                                            {2, 4, "Hi-hat \u00B7 Dark", ""}};
    // Hides row 0, a kick, so group 0 counts 2 while both hat groups stay at 4.
    const BitSet visible(static_cast<std::int64_t>(records.size()), [](std::int64_t i) { return i != 0; });
    EXPECT_EQ(ClusterLegend::forFilter(clusters, rows, visible, named),
              (std::vector<ClusterInfo>{{0, 2, "Kick", ""}, {1, 4, "Hi-hat \u00B7 Bright", ""}, {2, 4, "Hi-hat \u00B7 Dark", ""}}));
    // Whole-library names that are the same too get numbers.
    const std::vector<ClusterInfo> plain = {{0, 3, "Kick", ""}, {1, 4, "Hi-hat", ""}, {2, 4, "Hi-hat", ""}};
    // Hides row 3, the first hat of group 1, leaving it 3 dots against 4 in group 2. Numbers start
    // at 2 and go to the larger group first, so group 2 becomes "#2" and group 1 "#3".
    const BitSet someHats(static_cast<std::int64_t>(records.size()), [](std::int64_t i) { return i != 3; });
    EXPECT_EQ(ClusterLegend::forFilter(clusters, rows, someHats, plain),
              (std::vector<ClusterInfo>{{0, 3, "Kick", ""}, {1, 3, "Hi-hat #3", ""}, {2, 4, "Hi-hat #2", ""}}));
}

// A filter that leaves the kicks of two groups named Tom and Kick · Dark for
// the whole library read "Tom 2" over kicks: a group is named by what its
// visible dots are, and a whole-library name of another category is not
// taken to tell two of them apart.
TEST(ClusterLegendRows, AFiltersGroupIsNeverNamedByACategoryItsDotsAreNot) {
    std::vector<std::optional<SampleRecord>> records;
    std::vector<std::int32_t> clusters;
    const auto add = [&](std::int32_t cluster, const std::string& category) {
        records.push_back(recordIn(static_cast<std::int64_t>(records.size() + 1), category + "/s.wav"));
        records.back()->category = category;
        clusters.push_back(cluster);
    };
    // Group 0 holds five toms and two kicks, so it is Tom for the whole library but Kick once only
    // kicks are visible. Groups 1 and 2 hold three kicks each.
    for (int i = 0; i < 5; ++i) add(0, "Tom");
    for (int i = 0; i < 2; ++i) add(0, "Kick");
    for (int i = 0; i < 3; ++i) add(1, "Kick");
    for (int i = 0; i < 3; ++i) add(2, "Kick");
    const ClusterRows rows(records);
    const std::vector<ClusterInfo> named = {{0, 7, "Tom", ""}, {1, 3, "Kick \u00B7 Dark", ""}, {2, 3, "Kick \u00B7 Bright", ""}};
    const BitSet kicks(static_cast<std::int64_t>(records.size()),
                       [&](std::int64_t i) { return records[static_cast<std::size_t>(i)]->category == "Kick"; });
    // Group 0 drops the name Tom and reads plain Kick. The other two keep their longer names,
    // which belong to the category Kick and already tell them apart.
    EXPECT_EQ(ClusterLegend::forFilter(clusters, rows, kicks, named),
              (std::vector<ClusterInfo>{{0, 2, "Kick", ""}, {1, 3, "Kick \u00B7 Dark", ""}, {2, 3, "Kick \u00B7 Bright", ""}}));
    // Two groups whose names are both of other categories are numbered.
    const std::vector<ClusterInfo> others = {{0, 7, "Tom", ""}, {1, 3, "Snare", ""}, {2, 3, "Kick \u00B7 Dark", ""}};
    // Groups 0 and 1 would both read Kick, since neither Tom nor Snare fits their visible dots.
    // Group 1 with 3 dots takes "#2" and group 0 with 2 dots takes "#3", while group 2 keeps its
    // fitting name.
    EXPECT_EQ(ClusterLegend::forFilter(clusters, rows, kicks, others),
              (std::vector<ClusterInfo>{{0, 2, "Kick #3", ""}, {1, 3, "Kick #2", ""}, {2, 3, "Kick \u00B7 Dark", ""}}));
}

// Classification steps that fail on request.
class ScriptedClassification final : public LibraryClassification {
public:
    std::optional<std::string> storedModelVersion() override { return stored; }
    std::string listeningModelVersion() override { return "clap"; }
    std::int64_t categoryBacklog() override { return backlog; }
    bool moodsAreStale() override { return moods; }
    bool soundsAreStale() override { return sounds; }
    // The step is recorded before it throws, so a failed step still appears in the list.
    void categorize() override {
        steps.push_back("categorize");
        if (failCategories) throw std::runtime_error("categories failed");
    }
    bool assignMoods() override {
        steps.push_back("moods");
        return true;
    }
    void labelSounds() override {
        steps.push_back("sounds");
        if (failSounds) throw std::runtime_error("labels failed");
    }

    // By default the stored model equals the listening model and every kind of work is due, so a
    // test changes only what it is about.
    std::optional<std::string> stored = "clap";
    std::int64_t backlog = 1;
    bool moods = true;
    bool sounds = true;
    bool failCategories = false;
    bool failSounds = false;
    std::vector<std::string> steps;
};

TEST(Classification, EveryStepRunsAndTheFirstFailureIsShown) {
    ScriptedClassification steps;
    steps.failCategories = true;
    steps.failSounds = true;
    // Both the first and the last step throw, yet the message carries only "categories failed".
    // The moods step between them still runs.
    EXPECT_EQ(steps.run(), "Some sounds could not be sorted into categories or moods: categories failed. Files are "
                           "only read, never moved or changed.");
    EXPECT_EQ(steps.steps, (std::vector<std::string>{"categorize", "moods", "sounds"}));
}

TEST(Classification, OnlyEmbeddingsOfTheListeningModelAreClassified) {
    // Vectors of another model and a missing version are treated alike: the defaults say that work
    // is due, but nothing runs and no error is returned.
    for (const std::optional<std::string>& stored : {std::optional<std::string>("handcrafted-v2"),
                                                      std::optional<std::string>()}) {
        ScriptedClassification steps;
        steps.stored = stored;
        // Not due either, so the pass does not announce sorting it will not do.
        EXPECT_FALSE(steps.isDue());
        EXPECT_EQ(steps.run(), std::nullopt);
        EXPECT_TRUE(steps.steps.empty());
    }
    // Here the model matches and each kind of work is switched off instead, so nothing is due for
    // the other reason.
    ScriptedClassification nothingDue;
    nothingDue.backlog = 0;
    nothingDue.moods = false;
    nothingDue.sounds = false;
    EXPECT_FALSE(nothingDue.isDue());
    EXPECT_EQ(nothingDue.run(), std::nullopt);
    EXPECT_TRUE(nothingDue.steps.empty());
    // The counterpart to the checks above: with untouched defaults a pass is due.
    EXPECT_TRUE(ScriptedClassification().isDue());
}

}  // namespace
