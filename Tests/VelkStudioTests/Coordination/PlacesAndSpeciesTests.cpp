/*
 * Checks which map pin counts as chosen, what species listening tells the user, and when listening
 * may run beside indexing. The pin tests call plain functions on lists of recording ids. The
 * listening tests give a scripted double to SpeciesListening::listen, which sends progress texts
 * to a callback and returns a sentence when it is skipped or stops early. The last tests go
 * through a driver fixture: they set up its work double, make a request, pump until idle, then
 * read what the work and the host recorded.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "IndexingDoubles.hpp"
#include "VelkCore/Features/Audio/ML/Runtime/ModelErrors.hpp"
#include "VelkStudio/Coordination/Map/ClusterLegend.hpp"

using namespace velk;
using namespace velk::test;

namespace {

TEST(PlaceChoiceTest, ThePinClickedAgainInAnyOrderIsCleared) {
    // The ids come back sorted, {9, 3, 5} as {3, 5, 9}, so a later click compares equal whatever
    // order its ids arrive in.
    std::optional<std::vector<std::int64_t>> chosen = PlaceChoice::afterClick(std::nullopt, {9, 3, 5});
    EXPECT_EQ(chosen, (std::vector<std::int64_t>{3, 5, 9}));
    const std::vector<PlaceCluster> pins = {{"p1", *GeoPoint::make(1, 1), {1, 2}},
                                            {"p3", *GeoPoint::make(2, 2), {3, 5, 9}}};
    // A pin is found by its full list of ids, not by its own id: {3, 5, 9} matches p3.
    EXPECT_EQ(PlaceChoice::selection(chosen, pins)->id, "p3");
    chosen = PlaceChoice::afterClick(chosen, {5, 9, 3});
    EXPECT_EQ(chosen, std::nullopt);
    EXPECT_EQ(PlaceChoice::selection(chosen, pins), std::nullopt);
    // Clicking a different pin replaces the choice; the ids are not added to the old ones.
    EXPECT_EQ(PlaceChoice::afterClick(std::vector<std::int64_t>{1, 2}, {3}), (std::vector<std::int64_t>{3}));
}

TEST(SpeciesListeningTest, ReportsCountFromOneAndNeverForAnEmptyTotal) {
    ScriptedSpecies species;
    // The first number is how many are done, and the text shows the one after it: 0 of 3 reads as
    // 1/3. The report 3 of 3 would read as 4/3, so it gives no text, and neither does a total of
    // 0.
    species.reports = {{0, 3, "Dawn"}, {1, 3, "Creek"}, {2, 3, "Dusk"}, {3, 3, ""}, {0, 0, "none"}};
    std::vector<std::string> texts;
    const CancelTokenPtr token = CancelToken::make();
    EXPECT_EQ(SpeciesListening::listen(species, *token, [&](const std::string& t) { texts.push_back(t); }),
              std::nullopt);
    EXPECT_EQ(texts, (std::vector<std::string>{"Listening for species (1/3): Dawn",
                                               "Listening for species (2/3): Creek",
                                               "Listening for species (3/3): Dusk"}));
}

TEST(SpeciesListeningTest, SkippedAndStoppedSentences) {
    // Shared by the sentences for listening that never began. A run that fails partway has its own
    // ending, since some species may already be stored.
    const std::string tail =
        ". Everything else works as usual, and no recording was changed. Settings > Advanced > Try Models Again "
        "tries it again.";
    struct Case {
        const char* name;
        std::function<void(ScriptedSpecies&)> arrange;
        std::string sentence;
    };
    // A load error and missing labels read the same to the user, and the detail "bad file" does
    // not appear in the sentence.
    const std::vector<Case> cases = {
        {"crashed", [](ScriptedSpecies& s) { s.classifierError = ModelLoadError::skippedAfterCrash("BirdNET"); },
         "Listening for species is skipped: Tessmere closed unexpectedly while loading the species model last time" +
             tail},
        {"load failed", [](ScriptedSpecies& s) { s.classifierError = ModelLoadError::failed("bad file"); },
         "Listening for species is skipped: the species model could not be loaded" + tail},
        {"no labels", [](ScriptedSpecies& s) { s.labels = false; },
         "Listening for species is skipped: the species model could not be loaded" + tail},
        {"run failed", [](ScriptedSpecies& s) { s.runFails = true; },
         "Listening for species stopped. The species found so far are kept, and the other recordings are listened "
         "to on the next start. Your files are only read, never moved or changed."},
    };
    for (const Case& c : cases) {
        // A fresh double for each case, so one arranged failure can't leak into the next.
        ScriptedSpecies species;
        c.arrange(species);
        const CancelTokenPtr token = CancelToken::make();
        EXPECT_EQ(SpeciesListening::listen(species, *token, [](const std::string&) {}), c.sentence) << c.name;
    }
}

TEST(SpeciesPasses, APlaceChangeRechecksThatRecordingThenListens) {
    DriverFixture f;
    f.work->speciesDouble.ready = true;
    f.work->speciesDouble.needing = 2;
    f.work->speciesDouble.reports = {{0, 2, "Dawn"}};
    f.driver->refilterSpecies(std::vector<std::int64_t>{7});
    ASSERT_TRUE(f.pumpUntilIdle());
    EXPECT_EQ(f.work->speciesDouble.refiltered(), (std::vector<std::optional<std::vector<std::int64_t>>>{
                                                   std::vector<std::int64_t>{7}}));
    EXPECT_EQ(f.work->speciesDouble.runs, 1);
    EXPECT_EQ(f.host.statuses, (std::vector<std::string>{"Listening for species (1/2): Dawn", ""}));
    // The recheck and the listening both report a change. In the next test the recheck alone
    // brings the count to 1.
    EXPECT_EQ(f.host.speciesChanges, 2);
    EXPECT_EQ(f.state.phase(), IndexingSchedule::Phase::idle);

    // A new default place can affect any recording without its own, so the recheck gets no id
    // list, which stands for all of them.
    f.driver->setDefaultSpeciesLocation(GeoPoint::make(48.1, 11.5));
    ASSERT_TRUE(f.pumpUntilIdle());
    EXPECT_EQ(f.work->defaultLocation, GeoPoint::make(48.1, 11.5));
    EXPECT_EQ(f.work->speciesDouble.refiltered().back(), std::nullopt) << "every recording";
    EXPECT_EQ(f.work->speciesDouble.runs, 1) << "nothing left to listen to";
}

TEST(SpeciesPasses, ListeningWaitsForNothingAndStartsTheScanThatWaited) {
    DriverFixture f;
    f.work->speciesDouble.ready = true;
    f.work->speciesDouble.needing = 1;
    f.work->pending = 1;
    // The closed gate holds the indexing pass in the middle of its work, so the test can act while
    // it is certainly running.
    f.work->indexGate.close();
    f.driver->startIndexing(IndexingSchedule::Scan::none());
    ASSERT_TRUE(f.pumpUntil([&] { return f.work->indexGate.waiting() == 1; }));
    f.driver->refilterSpecies(std::nullopt);
    // The recheck finishes while indexing is still held at the gate; only the listening has to
    // wait.
    ASSERT_TRUE(f.pumpUntil([&] { return f.host.speciesChanges == 1; }));
    EXPECT_EQ(f.work->speciesDouble.runs, 0) << "indexing runs: no listening beside it";
    f.work->indexGate.open();
    ASSERT_TRUE(f.pumpUntilIdle());
    EXPECT_EQ(f.work->speciesDouble.runs, 1) << "the pass's own species phase";

    // Unavailable in the application until the detector exists.
    UnavailableSpeciesDetection stub;
    EXPECT_FALSE(stub.isReady());
    EXPECT_EQ(stub.recordingsNeedingSpecies(), 0);
}

}  // namespace
