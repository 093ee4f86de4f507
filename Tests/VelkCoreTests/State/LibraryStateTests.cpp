/*
 * Covers the library's state objects: LibraryState, IndexingState, MapState, MapRevision and
 * FieldState. They have two channels to tell apart: notifications, which a NotificationRecorder
 * collects by name, and single callbacks, which the tests count. Some setters compare and stay
 * silent on an equal value, others notify regardless, and the tested callbacks run only on a real
 * change. The indexing tests add pass tokens that decide whether a finished pass still counts, and
 * the revision tests check that counters wrap at their limits.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "VelkCore/State/Library/FieldState.hpp"
#include "VelkCore/State/Library/IndexingState.hpp"
#include "VelkCore/State/Library/LibraryState.hpp"
#include "VelkCore/State/Library/MapRevision.hpp"
#include "VelkCore/State/Library/MapState.hpp"
#include "VelkCore/Support/State/NotificationRecorder.hpp"

using namespace velk;
using Names = std::vector<std::string>;

// Choosing the current sort does nothing at all, so the shuffle seed 7 survives. A new sort stores
// the sort and clears the seed as two writes, hence two notifications, but runs the callback once
// after both are counted as one change.
TEST(LibraryStateTest, SetSortClearsAShuffleAndCallsBackOnce) {
    LibraryState state;
    state.modifyInputs([](LibraryInputs& inputs) { inputs.shuffleSeed = 7; });
    int callbacks = 0;
    state.onInputsChanged([&] { ++callbacks; });
    NotificationRecorder notified(state.observables());

    state.setSort(LibrarySortChoice{});  // the current sort
    EXPECT_EQ(callbacks, 0);
    EXPECT_TRUE(notified.take().empty());
    EXPECT_EQ(state.shuffleSeedValue(), 7u);

    const LibrarySortChoice bySize{LibrarySortChoice::Column::size, false};
    state.setSort(bySize);
    EXPECT_EQ(callbacks, 1);
    EXPECT_EQ(state.sortChoice(), bySize);
    EXPECT_EQ(state.shuffleSeedValue(), std::nullopt);
    EXPECT_EQ(notified.take(), (Names{"inputs", "inputs"}));
}

// The steps share one state, so their order matters and callbacksAfter is a running total. Setting
// the seed to 7 raises it from 0 to 1, and repeating the 7 leaves it there.
TEST(LibraryStateTest, InputSettersCompareStoreAndCallBack) {
    LibraryState state;
    int callbacks = 0;
    state.onInputsChanged([&] { ++callbacks; });
    struct Step {
        std::function<void()> run;
        int callbacksAfter;
    };
    DescriptorFilter tempo;
    tempo.setBPM(100, 120);
    for (const Step& step : std::vector<Step>{
             {[&] { state.setShuffleSeed(std::nullopt); }, 0},
             {[&] { state.setShuffleSeed(7); }, 1},
             {[&] { state.setShuffleSeed(7); }, 1},
             {[&] { state.setFolderSelection("1|Drums/"); }, 2},
             {[&] { state.setFolderSelection("1|Drums/"); }, 2},
             {[&] { state.setFolderSelection(std::nullopt); }, 3},
             {[&] { state.setDescriptorFilter(DescriptorFilter()); }, 3},
             {[&] { state.setDescriptorFilter(tempo); }, 4},
         }) {
        step.run();
        EXPECT_EQ(callbacks, step.callbacksAfter);
    }
    EXPECT_TRUE(state.descriptorFilterIsActive());
    EXPECT_FALSE(LibraryState().descriptorFilterIsActive());
}

// Whole assignments of inputs and search notify even when equal, while the text search flag and
// the captions are compared first. An observer of inputs may therefore hear of a change that never
// reaches the callback.
TEST(LibraryStateTest, EqualInputsNotifyButNeverCallBack) {
    LibraryState state;
    int callbacks = 0;
    state.onInputsChanged([&] { ++callbacks; });
    NotificationRecorder notified(state.observables());
    state.setInputs(state.inputs());
    state.setSearch(SearchMode());
    state.setTextSearchAvailable(false);
    state.setSearchCaptions({});
    EXPECT_EQ(notified.take(), (Names{"inputs", "search"}));
    EXPECT_EQ(callbacks, 0);
}

TEST(LibraryStateTest, ViewModeCallbackSeesTheNewModeStored) {
    LibraryState state;
    std::vector<std::pair<ViewMode, ViewMode>> calls;
    // Starts as library so that a callback run before the new mode is stored would show up as
    // library instead of map in the last check.
    ViewMode storedDuringCallback = ViewMode::library;
    state.onViewModeChanged([&](ViewMode from, ViewMode to) {
        calls.emplace_back(from, to);
        storedDuringCallback = state.viewMode();
    });
    state.setViewMode(ViewMode::library);
    state.setViewMode(ViewMode::map);
    EXPECT_EQ(calls, (std::vector<std::pair<ViewMode, ViewMode>>{{ViewMode::library, ViewMode::map}}));
    EXPECT_EQ(storedDuringCallback, ViewMode::map);
}

TEST(LibraryStateTest, SearchFocusWrapsAndExampleSearchHasNoText) {
    LibraryState state;
    state.setSearchFocusRequests(std::numeric_limits<std::int64_t>::max());
    // Adding one to the largest signed value is undefined in C++, so the bump has to wrap
    // explicitly. Readers should compare the counter for inequality, not for growth.
    state.bumpSearchFocus();
    EXPECT_EQ(state.searchFocusRequests(), std::numeric_limits<std::int64_t>::min());

    state.modifySearch([](SearchMode& search) { search.setText("kick"); });
    EXPECT_EQ(state.searchTextValue(), "kick");
    // Starting an example search replaces the text mode, so the earlier "kick" is gone and the
    // text reads as empty.
    state.modifySearch([](SearchMode& search) { search.startExample(ExampleQuery("kick.wav", {}, {}, std::nullopt, std::nullopt)); });
    EXPECT_EQ(state.searchTextValue(), "");
}

TEST(IndexingStateTest, PassesAndTheirTokens) {
    IndexingState state;
    EXPECT_FALSE(state.isBusy());
    EXPECT_FALSE(state.isIndexing());
    EXPECT_EQ(state.progress(), std::nullopt);
    EXPECT_EQ(state.passToken(), 0);

    NotificationRecorder notified(state.observables());
    // Requesting from idle moves the phase to indexing but leaves the token alone; the pass gets
    // its number from beginPass. A request made while indexing is queued as a waiting scan.
    EXPECT_EQ(state.requestIndexing(), IndexingSchedule::Answer::startNow);
    EXPECT_EQ(state.phase(), IndexingSchedule::Phase::indexing);
    EXPECT_EQ(state.beginPass(), 1);
    EXPECT_EQ(state.takeScan(), IndexingSchedule::Scan::all());
    EXPECT_EQ(state.takeScan(), std::nullopt);  // still notifies: an in-place change
    EXPECT_EQ(state.requestIndexing(), IndexingSchedule::Answer::queued);
    EXPECT_EQ(state.schedule().waitingScan, IndexingSchedule::Scan::all());
    EXPECT_EQ(state.beginPass(), 2);
    EXPECT_FALSE(state.isCurrent(1));
    EXPECT_EQ(notified.take(), (Names{"schedule", "passToken", "schedule", "schedule", "schedule", "passToken"}));

    // Token 1 is stale since the second beginPass, so finishing it is ignored without a
    // notification and the phase stays indexing. The old pass cannot end the newer one.
    EXPECT_EQ(state.finish(1), IndexingState::Finish(IndexingState::Ignored{}));
    EXPECT_TRUE(notified.take().empty());
    EXPECT_EQ(state.phase(), IndexingSchedule::Phase::indexing);
    // Finishing the current pass returns to idle and hands back the queued scan while clearing it,
    // so the caller must act on the returned value. A second finish with the same token is still
    // accepted, but has no scan left to give.
    EXPECT_EQ(state.finish(2), IndexingState::Finish(IndexingState::Finished{IndexingSchedule::Scan::all()}));
    EXPECT_EQ(state.phase(), IndexingSchedule::Phase::idle);
    EXPECT_EQ(state.schedule().waitingScan, std::nullopt);
    EXPECT_EQ(state.finish(2), IndexingState::Finish(IndexingState::Finished{std::nullopt}));
}

// Listening is the phase that separates the two answers: it counts as busy but not as indexing.
TEST(IndexingStateTest, BusyAndIndexingByPhase) {
    struct Case {
        IndexingSchedule::Phase phase;
        bool busy, indexing;
    };
    for (const Case& c : std::vector<Case>{{IndexingSchedule::Phase::idle, false, false},
                                           {IndexingSchedule::Phase::indexing, true, true},
                                           {IndexingSchedule::Phase::layout, true, true},
                                           {IndexingSchedule::Phase::listening, true, false}}) {
        IndexingState state;
        state.modifySchedule([&](IndexingSchedule& s) { s.phase = c.phase; });
        EXPECT_EQ(state.isBusy(), c.busy);
        EXPECT_EQ(state.isIndexing(), c.indexing);
    }
}

// Progress is not compared, so two equal assignments give two notifications. The default schedule
// equals the current one and adds none.
TEST(IndexingStateTest, ProgressNotifiesOnEveryAssignment) {
    IndexingState state;
    NotificationRecorder notified(state.observables());
    state.setProgress(IndexProgress{10, 2, 0, "a.wav"});
    state.setProgress(IndexProgress{10, 2, 0, "a.wav"});
    state.setSchedule(IndexingSchedule());
    EXPECT_EQ(notified.take(), (Names{"progress", "progress"}));
}

TEST(MapStateTest, CallbacksRunOnlyOnChange) {
    MapState state;
    int colors = 0, axes = 0, weights = 0;
    state.onColorModeChanged([&] { ++colors; });
    state.onAxesChanged([&] { ++axes; });
    state.onSimilarSoundsWeightsChanged([&] { ++weights; });
    NotificationRecorder notified(state.observables());

    // These are the starting values, so neither observers nor callbacks hear of them.
    state.setColorMode(MapColorMode::cluster);
    state.setAxes(std::nullopt);
    state.setSimilarSoundsWeights(SimilarSoundsWeights{});
    EXPECT_TRUE(notified.take().empty());
    EXPECT_EQ(colors + axes + weights, 0);

    state.setColorMode(MapColorMode::tempo);
    state.setAxes(MapState::Axes{MapProperty::brightness, MapProperty::pitch});
    // Changing one of the two axes is enough to run the callback. The same pair again is silent,
    // which keeps the total at 2.
    state.setAxes(MapState::Axes{MapProperty::brightness, MapProperty::loudness});
    state.setAxes(MapState::Axes{MapProperty::brightness, MapProperty::loudness});
    state.setSimilarSoundsWeights(SimilarSoundsWeights{.level = 0.5});
    EXPECT_EQ(colors, 1);
    EXPECT_EQ(axes, 2);
    EXPECT_EQ(weights, 1);

    // In place: observers always hear of it, the callback only when a weight moved.
    state.modifySimilarSoundsWeights([](SimilarSoundsWeights&) {});
    // Of the three weight notifications expected below, one comes from the setter and two from the
    // in-place edits. The empty edit runs no callback, so that count ends at 2.
    state.modifySimilarSoundsWeights([](SimilarSoundsWeights& w) { w.pitch = 1; });
    EXPECT_EQ(weights, 2);
    state.setColorModeValue(MapColorMode::kind);  // a direct write runs no callback
    EXPECT_EQ(colors, 1);
    EXPECT_EQ(notified.take(), (Names{"colorMode", "axes", "axes", "similarSoundsWeights", "similarSoundsWeights", "similarSoundsWeights",
                                      "colorMode"}));
}

TEST(MapStateTest, SweepLayoutAndUnavailable) {
    MapState state;
    state.setSweep({5, 6, 7});
    NotificationRecorder notified(state.observables());
    // Keeps the ids for which the predicate holds, in their order. When none is dropped the sweep
    // is unchanged and nothing is reported.
    state.keepSweep([](std::int64_t) { return true; });
    EXPECT_TRUE(notified.take().empty());
    state.keepSweep([](std::int64_t id) { return id != 6; });
    EXPECT_EQ(state.sweep(), (std::vector<std::int64_t>{5, 7}));

    state.setLayout(std::nullopt);  // the layout always notifies
    state.setUnavailable(std::nullopt);
    // A set of four cleared bits differs from having no set, so this one notifies; the equal set
    // after it does not.
    state.setUnavailable(BitSet(4, false));
    state.setUnavailable(BitSet(4, false));
    EXPECT_EQ(notified.take(), (Names{"sweep", "layout", "unavailable"}));
}

TEST(MapRevisionTest, CountersWrapAndUnknownDiffersEverywhere) {
    const MapRevision zero, unknown = MapRevision::unknown();
    EXPECT_NE(zero.layout, unknown.layout);
    EXPECT_NE(zero.clusters, unknown.clusters);
    EXPECT_NE(zero.colors, unknown.colors);
    EXPECT_NE(zero.dots, unknown.dots);
    MapRevision top = unknown;
    // Stepping the layout counter of unknown gives 0, so unknown sits one step before the wrap,
    // far from a fresh revision. Only the layout is checked to move here; the dots keep their
    // value.
    top.positionsChanged();
    EXPECT_EQ(top.layout, 0u);
    EXPECT_EQ(top.dots, unknown.dots);
}

// Each raise steps its own counter, so two tag changes give tags 2 and leave species and places at
// 0. Assigning the equal revision adds no notification.
TEST(FieldStateTest, EachRaiseNotifiesOnceAndCountersWrap) {
    FieldState state;
    NotificationRecorder notified(state.observables());
    state.tagsChanged();
    state.tagsChanged();
    EXPECT_EQ(state.revision(), (FieldRevision{.species = 0, .tags = 2, .places = 0}));
    state.setRevision(state.revision());
    EXPECT_EQ(notified.take(), (Names{"revision", "revision"}));

    state.setRevision(FieldRevision{.places = std::numeric_limits<std::int64_t>::max()});
    state.placesChanged();
    EXPECT_EQ(state.revision().places, std::numeric_limits<std::int64_t>::min());
}
