/*
 * Drives a small state machine that follows one cover change from the pick through preparing and
 * saving to idle or failure. A pick raises the token, and the later answers have to bring that
 * token back, so a late answer to an earlier pick changes nothing. The tests call the steps by
 * hand, in and out of order, and compare the phase and the values derived from it.
 */
#include <gtest/gtest.h>

#include <functional>

#include "VelkCore/Features/Library/Collections/CollectionCoverEdit.hpp"

namespace velk {
namespace {

using Edit = CollectionCoverEdit;

TEST(CollectionCoverEdit, FreshEditIsIdleWithTokenZero) {
    const Edit edit;
    EXPECT_EQ(edit.phase, Edit::Phase(Edit::Idle{}));
    EXPECT_EQ(edit.token, 0);
    EXPECT_FALSE(edit.isBusy());
    EXPECT_EQ(edit.collectionID(), std::nullopt);
    EXPECT_EQ(edit.currentToken(), std::nullopt);
}

TEST(CollectionCoverEdit, AnswersChangeThePhaseOnlyWithTheCurrentToken) {
    // Each case starts from the state after three picks of collection 7.
    struct Case {
        const char* what;
        std::function<bool(Edit&)> steps;
        bool result;
        Edit::Phase phase;
    };
    // Three picks make 3 the current token, so 1 and 2 are stale. In a chain with &&, the phase
    // tells which step refused: "saved with an old token" ends in Saving, so prepared was
    // accepted. The comma supplies true after calls whose result is not used.
    const Case cases[] = {
        {"prepared with an old token", [](Edit& e) { return e.prepared(2); }, false, Edit::Preparing{7, 3}},
        {"saved while preparing", [](Edit& e) { return e.saved(3); }, false, Edit::Preparing{7, 3}},
        {"prepared", [](Edit& e) { return e.prepared(3); }, true, Edit::Saving{7, 3}},
        {"saved", [](Edit& e) { return e.prepared(3) && e.saved(3); }, true, Edit::Idle{}},
        {"saved with an old token", [](Edit& e) { return e.prepared(3) && e.saved(2); }, false, Edit::Saving{7, 3}},
        {"failed while preparing", [](Edit& e) { return e.failed("x", 3); }, true, Edit::Failed{"x", 7}},
        {"failed while saving", [](Edit& e) { return e.prepared(3) && e.failed("x", 3); }, true, Edit::Failed{"x", 7}},
        {"failed with an old token", [](Edit& e) { return e.failed("x", 1); }, false, Edit::Preparing{7, 3}},
        {"failed twice", [](Edit& e) { return e.failed("x", 3) && e.failed("y", 3); }, false, Edit::Failed{"x", 7}},
        {"dismissed", [](Edit& e) { return e.failed("x", 3) && (e.dismissFailure(), true); }, true, Edit::Idle{}},
        {"dismissed while busy", [](Edit& e) { return e.dismissFailure(), true; }, true, Edit::Preparing{7, 3}},
        {"reset", [](Edit& e) { return e.reset(), true; }, true, Edit::Idle{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Edit edit;
        edit.pick(7);
        edit.pick(7);
        // Picking the same collection again still raises the token, which cuts off answers to the
        // earlier picks.
        EXPECT_EQ(edit.pick(7), 3);
        EXPECT_EQ(c.steps(edit), c.result);
        EXPECT_EQ(edit.phase, c.phase);
        EXPECT_EQ(edit.token, 3);
    }
}

TEST(CollectionCoverEdit, DerivedValuesFollowThePhase) {
    Edit edit;
    edit.pick(4);
    EXPECT_TRUE(edit.isBusy());
    EXPECT_EQ(edit.busyCollectionID(), 4);
    EXPECT_EQ(edit.currentToken(), 1);
    edit.prepared(1);
    EXPECT_TRUE(edit.isBusy());
    EXPECT_EQ(edit.collectionID(), 4);
    edit.failed("No room.", 1);
    EXPECT_FALSE(edit.isBusy());
    // The failure keeps its collection, so the message can be shown in the right place, while the
    // busy ID and the token are gone.
    EXPECT_EQ(edit.collectionID(), 4);
    EXPECT_EQ(edit.busyCollectionID(), std::nullopt);
    EXPECT_EQ(edit.currentToken(), std::nullopt);
    EXPECT_EQ(edit.failureMessage(), "No room.");
    // A new pick starts over from a failure, and the token keeps growing.
    EXPECT_EQ(edit.pick(9), 2);
    EXPECT_EQ(edit.failureMessage(), std::nullopt);
    edit.reset();
    // reset does not rewind the counter. If it did, an old answer could match a new pick.
    EXPECT_EQ(edit.pick(9), 3);
}

}  // namespace
}  // namespace velk
