/*
 * Checks which title, message and actions an empty sample list shows, and how the counts per type
 * behind some messages are made. EmptyListState::make picks the panel from the query, the active
 * filters, the place being browsed, whether the library is empty, the chosen kind and the counts.
 * typeCountsFor produces such counts from a filter request and a snapshot of the library. The
 * tests check the two steps separately, so the counts given to make are written by hand.
 */
#include <gtest/gtest.h>

#include "BrowsingRecords.hpp"
#include "VelkCore/Features/Library/List/Filtering/EmptyListState.hpp"
#include "VelkCore/Features/Library/List/Filtering/LibraryFilter.hpp"

using namespace velk;
using velk::test::browsingRecord;
using velk::test::BrowsingSnapshot;
using Action = EmptyListState::Action;
using Kind = DescriptorFilter::Kind;
using Scope = EmptyListState::Scope;

TEST(EmptyListState, EmptyLibraryWinsOverSearchAndFilters) {
    // The fourth argument marks the library as empty. Query, filters, kind and counts are all set
    // as well, to show that none of them changes the panel.
    const auto state = EmptyListState::make("kick", true, Scope{}, true, Kind::loop, {{Kind::oneShot, 2}});
    EXPECT_EQ(state, (EmptyListState{"No samples found",
                                     "Your folders hold no audio files Tessmere can read. Add a folder of samples, or "
                                     "try the demo sounds.",
                                     "waveform",
                                     {Action::addFolder, Action::addDemo},
                                     {}}));
}

TEST(EmptyListState, Panels) {
    struct Case {
        std::string query;
        bool filters;
        Scope scope;
        Kind kind;
        std::vector<EmptyListState::TypeCount> counts;
        std::string title, message;
        std::vector<Action> actions;
    };
    // Actions follow their causes in a fixed order: a query adds clearSearch, filters add
    // clearFilters, and a place other than the whole library adds showAllSamples. A query of only
    // spaces and tabs counts as none. Counts are listed with one-shots first, then loops, then
    // field recordings, whatever order they arrive in, and the chosen kind appears with 0 when it
    // has no count.
    const std::vector<Case> cases{
        {"  kick ", false, Scope{}, Kind::any, {}, "No results for \u201Ckick\u201D",
         "Check the spelling, or describe the sound in other words.", {Action::clearSearch}},
        // A line break is not trimmed: it is part of what was searched.
        {"kick\n", false, Scope{}, Kind::any, {}, "No results for \u201Ckick\n\u201D",
         "Check the spelling, or describe the sound in other words.", {Action::clearSearch}},
        {" \t ", false, Scope{Scope::Place::favorites, {}}, Kind::any, {}, "No favorites yet",
         "Press F or click the star to add samples to Favorites.", {Action::showAllSamples}},
        {"kick", true, Scope{Scope::Place::favorites, {}}, Kind::any, {}, "No results for \u201Ckick\u201D",
         "Only Favorites is searched, with the filters above.",
         {Action::clearSearch, Action::clearFilters, Action::showAllSamples}},
        {"kick", true, Scope{}, Kind::any, {}, "No results for \u201Ckick\u201D",
         "Only samples that match the filters above are searched.", {Action::clearSearch, Action::clearFilters}},
        {"", true, Scope{}, Kind::loop, {}, "No samples match these filters", "0 sounds in Loops",
         {Action::clearFilters}},
        {"", true, Scope{}, Kind::any, {}, "No samples match these filters",
         "Loosen or clear the filters above to see more.", {Action::clearFilters}},
        {"kick", true, Scope::collection("Drums"), Kind::any, {}, "No results for \u201Ckick\u201D",
         "Only \u201CDrums\u201D is searched, with the filters above.",
         {Action::clearSearch, Action::clearFilters, Action::showAllSamples}},
        {"kick", true, Scope::collection("Drums"), Kind::loop, {{Kind::fieldRecording, 1}, {Kind::oneShot, 3}},
         "No results for \u201Ckick\u201D",
         "3 sounds in One-shots \u00B7 0 sounds in Loops \u00B7 1 sound in Field recordings",
         {Action::clearSearch, Action::clearFilters, Action::showAllSamples}},
        {"", false, Scope::tag("dark"), Kind::any, {}, "No samples tagged \u201Cdark\u201D",
         "Choose Add Tag\u2026 from a sample's right-click menu to tag it.", {Action::showAllSamples}},
    };
    for (const auto& c : cases) {
        // The library is never empty in these cases. Only title, message and actions are compared
        // here; the other fields are checked in the empty library test.
        const auto state = EmptyListState::make(c.query, c.filters, c.scope, false, c.kind, c.counts);
        EXPECT_EQ(state.title, c.title);
        EXPECT_EQ(state.message, c.message) << c.title;
        EXPECT_EQ(state.actions, c.actions) << c.title;
    }
}

TEST(EmptyListState, TypeCountsIgnorePlainSamplesWithoutLoopFlag) {
    auto loop = browsingRecord(1, "a");
    loop.isLoop = true;
    auto shot = browsingRecord(2, "b");
    shot.isLoop = false;
    // Without a loop flag this record is neither counted as a one-shot nor as a loop.
    auto unknown = browsingRecord(3, "c");
    // A copy that differs only in its id, so counting must go by row and reach 2 one-shots.
    auto shot2 = shot;
    shot2.id = 4;
    const BrowsingSnapshot snapshot({loop, shot, unknown, shot2});
    LibraryFilterRequest request;
    // The request asks for field recordings, of which there are none. The counts still find the
    // other kinds, so the requested kind is set aside while counting.
    request.descriptor.setKind(Kind::fieldRecording);
    const auto counts = EmptyListState::typeCountsFor(request, snapshot.columns, snapshot.table,
                                                      LibraryFilter::libraryRows(snapshot.columns));
    // Kinds without a match get no entry here.
    EXPECT_EQ(counts, (std::vector<EmptyListState::TypeCount>{{Kind::oneShot, 2}, {Kind::loop, 1}}));
    EXPECT_TRUE(EmptyListState::offeredTypeCounts({}, Kind::any).empty());
}
