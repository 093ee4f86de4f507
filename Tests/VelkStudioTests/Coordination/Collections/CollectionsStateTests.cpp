/*
 * Exercises the collections' state on its own, without store or coordinators: which changes it
 * accepts, what it clears along with them and which observers it tells. The recorder gathers the
 * names of changed properties, and taking them empties it, so a test takes once before the step it
 * wants to watch. Cover edits and sample packs are guarded by tokens, which keep a late report
 * from touching a newer run.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "VelkCore/State/Library/LibraryState.hpp"
#include "VelkCore/Support/State/NotificationRecorder.hpp"
#include "VelkStudio/Coordination/Core/CollectionsState.hpp"

namespace velk {
namespace {

using Names = std::vector<std::string>;

CollectionRecord stateRecord(std::int64_t id, std::string name, std::optional<std::int64_t> parent = std::nullopt) {
    CollectionRecord record;
    record.id = id;
    record.name = std::move(name);
    record.parentID = parent;
    return record;
}

// The order of the members matters: the state is built on the library and the recorder on the
// state's observables, so each must exist before the next and outlive it.
struct CollectionsStateTest : ::testing::Test {
    LibraryState library{LibraryInputs()};
    CollectionsState state{library};
    NotificationRecorder told{state.observables()};
};

TEST_F(CollectionsStateTest, TheSameSeedKeepsTheSuggestionAndAnotherOrderIsAChange) {
    std::vector<CollectionsState::Seed> heard;
    state.onNewCollectionSeedChanged([&](const CollectionsState::Seed& seed) { heard.push_back(seed); });
    state.setNewCollectionSeed(std::vector<std::int64_t>{1, 2});
    // Set after the seed, because a changed seed clears the suggestion.
    state.setNewCollectionSuggestion("Rain Walk");
    told.take();

    // An equal seed is no change at all: the callback is not called, the suggestion stays and no
    // observer is told.
    state.setNewCollectionSeed(std::vector<std::int64_t>{1, 2});
    EXPECT_EQ(heard.size(), 1u);
    EXPECT_EQ(state.newCollectionSuggestion(), "Rain Walk");
    EXPECT_TRUE(told.take().empty());

    state.setNewCollectionSeed(std::vector<std::int64_t>{2, 1});
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard.back(), (std::vector<std::int64_t>{2, 1}));
    EXPECT_EQ(state.newCollectionSuggestion(), std::nullopt);
    // The second name comes from clearing the old suggestion, which belonged to the former order.
    EXPECT_EQ(told.take(), (Names{"newCollectionSeed", "newCollectionSuggestion"}));
}

TEST_F(CollectionsStateTest, CoverReportsWithAnotherTokenOrOutOfTurnAreRefused) {
    EXPECT_FALSE(state.coverFailed("x", 0));  // idle
    const int first = state.pickCover(7);
    EXPECT_EQ(state.coverFailureCollectionID(), 7);  // also while preparing
    EXPECT_EQ(state.busyCoverCollectionID(), 7);
    EXPECT_EQ(state.coverFailureMessage(), std::nullopt);
    // Even the right token is refused out of turn: a cover can be saved only once it has been
    // prepared.
    EXPECT_FALSE(state.coverSaved(first));  // still preparing

    const auto before = state.coverEdit();
    told.take();
    // No choice has been given this token yet, so all three reports must leave the edit as it was.
    EXPECT_FALSE(state.coverPrepared(first + 1));
    EXPECT_FALSE(state.coverSaved(first + 1));
    EXPECT_FALSE(state.coverFailed("x", first + 1));
    EXPECT_EQ(state.coverEdit(), before);
    // Each changing call tells its observers, even when it changes nothing.
    EXPECT_EQ(told.take(), (Names{"coverEdit", "coverEdit", "coverEdit"}));

    // The second choice retires the first one's token. A late report from the first is refused
    // although the edit is in the very phase that expects such a report.
    const int second = state.pickCover(8);
    EXPECT_FALSE(state.coverPrepared(first));
    EXPECT_TRUE(state.coverPrepared(second));
    EXPECT_EQ(state.coverToken(), second);
    EXPECT_TRUE(state.coverFailed("Too large.", second));
    EXPECT_EQ(state.coverFailureMessage(), "Too large.");
    EXPECT_EQ(state.coverFailureCollectionID(), 8);
    EXPECT_EQ(state.busyCoverCollectionID(), std::nullopt);
    EXPECT_FALSE(state.coverFailed("again", second));  // failed already
}

TEST_F(CollectionsStateTest, DescriptionsAreKeptAsTheStoreKeepsThem) {
    state.setRecords({stateRecord(1, "Rain"), stateRecord(2, "Drums", 1)});
    state.setDescriptionTarget(state.collection(1));
    told.take();
    // No record has this id, so nothing changes and no observer is told.
    state.replaceDescription("x", 99);
    EXPECT_TRUE(told.take().empty());

    struct Case {
        std::string text;
        std::optional<std::string> stored;
    };
    // Blank text becomes no description, and other text is trimmed. In the long row the cut falls
    // at the two spaces after the 3998 letters: the y's are lost, and no trailing space is kept.
    const std::vector<Case> cases = {
        {" \n  \n ", std::nullopt},
        {"  Calm  \n", "Calm"},
        {" " + std::string(3998, 'x') + "  " + std::string(999, 'y'), std::string(3998, 'x')},
    };
    for (const auto& c : cases) {
        state.replaceDescription(c.text, 1);
        EXPECT_EQ(state.collection(1)->description, c.stored) << c.text.substr(0, 12);
        EXPECT_EQ(told.take(), Names{"records"});
    }
    // The target shows record 1, so a refresh for record 2 leaves its older copy alone. The
    // refresh for 1 then picks up the new text, and once the record is gone it clears the target.
    state.refreshDescriptionTarget(2);
    EXPECT_EQ(state.descriptionTarget()->description, std::nullopt);
    state.refreshDescriptionTarget(1);
    EXPECT_EQ(state.descriptionTarget(), state.collection(1));
    state.setRecords({});
    state.refreshDescriptionTarget(1);
    EXPECT_EQ(state.descriptionTarget(), std::nullopt);
}

TEST_F(CollectionsStateTest, APackSheetOpensOnlyBesideNoRunAndNeverShowsAnotherSheetsResult) {
    state.beginSamplePack(3);
    state.openSamplePack(1);
    EXPECT_EQ(state.samplePackTarget(), std::nullopt);
    // Cancelling does not end the run at once; until it is over, the sheet stays closed.
    state.updateSamplePackRun([](SamplePackRun& run) { run.cancel(); });
    state.openSamplePack(1);
    EXPECT_EQ(state.samplePackTarget(), std::nullopt);

    const std::int64_t token = state.beginSamplePack(2);
    EXPECT_EQ(token, state.samplePackRun().token);
    EXPECT_EQ(state.samplePackRun().progress()->total, 2);
    // The run accepts its result under the token it was begun with. Opening a sheet afterwards
    // sets the finished run back to idle, so collection 4 does not show a result that is not its
    // own.
    state.updateSamplePackRun([token](SamplePackRun& run) { run.finish(SamplePackReport(), token); });
    state.openSamplePack(4);
    EXPECT_EQ(state.samplePackTarget(), 4);
    EXPECT_TRUE(std::holds_alternative<SamplePackRun::Idle>(state.samplePackRun().phase));
}

TEST_F(CollectionsStateTest, NestingAndMembers) {
    state.setRecords({stateRecord(1, "Rain"), stateRecord(2, "Drums", 1), stateRecord(3, "Wind")});
    // Rain holds Drums and would bring a third level with it. Drums has no children, so it may be
    // nested although it already has a parent.
    EXPECT_FALSE(state.canNest(1));
    EXPECT_TRUE(state.canNest(2));
    EXPECT_TRUE(state.canNest(3));
    EXPECT_EQ(state.subCollectionCount(1), 1);

    IDSet members(10);
    members.insert(4);
    state.setMembers(members);
    told.take();
    // Setting the same members again still tells the observers; unlike the seed, they are not
    // compared first.
    state.setMembers(members);
    EXPECT_EQ(told.take(), Names{"members"});
    EXPECT_TRUE(state.members().contains(4));
}

}  // namespace
}  // namespace velk
