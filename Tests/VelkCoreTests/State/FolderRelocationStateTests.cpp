/*
 * Walks FolderRelocationState through its steps: open, choose a folder, identify it, confirm a
 * plan, apply it, close. Choosing and applying hand out tokens from one rising counter, and an
 * answer is taken only with the newest token. The tests cover late answers, the outcomes of
 * identification, and a new pick after a failed move.
 */
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "VelkCore/State/Library/FolderRelocationState.hpp"

using namespace velk;
using State = FolderRelocationState;

namespace {

RelocationCandidate candidate(std::int64_t rootID, std::string prefix = "") {
    return RelocationCandidate{rootID, std::move(prefix), "/old/" + std::to_string(rootID), 10, 8};
}

RelocationResult result() { return RelocationResult{1, 1, "", "Drums", "/old/1", "/new", 10, 8}; }

const std::vector<MissingFolder> missing{{1, "Drums", "/old/1", 10}, {2, "Pads", "/old/2", 4}};

}  // namespace

TEST(FolderRelocationStateTest, TokensRiseAndLateAnswersAreRefused) {
    State state;
    ASSERT_TRUE(state.open(std::nullopt, missing));
    EXPECT_FALSE(state.open(1, {}));  // already open
    EXPECT_EQ(state.choose({std::nullopt, "/a"}), 1);
    EXPECT_EQ(state.choose({std::nullopt, "/b"}), 2);

    // The first pick's answer comes late.
    const State before = state;
    // An answer with token 1 is refused once token 2 is out, and the comparison with the earlier
    // copy shows that a refusal changes nothing.
    EXPECT_FALSE(state.identified({candidate(1)}, 1));
    EXPECT_FALSE(state.identificationFailed(RelocationProblem::unreadableFolder(), 1));
    EXPECT_EQ(state, before);

    ASSERT_TRUE(state.identified({candidate(1)}, 2));
    const RelocationPlan plan{RelocationTarget{std::nullopt, "/b"}, candidate(1)};
    EXPECT_EQ(state.plan(), plan);
    EXPECT_EQ(state.choose({std::nullopt, "/c"}), std::nullopt);  // a confirmed plan is applied or closed
    // Applying takes the next token, 3, so an answer still carrying the identification's token 2
    // cannot finish the move. The state also refuses to close until the move has been answered.
    EXPECT_EQ(state.beginApplying(), 3);
    EXPECT_FALSE(state.close());
    EXPECT_FALSE(state.applied(result(), 2));
    ASSERT_TRUE(state.applied(result(), 3));
    EXPECT_EQ(state.result(), result());
    EXPECT_EQ(state.missingFolders(), missing);  // kept after picking
    EXPECT_TRUE(state.close());
    EXPECT_FALSE(state.isOpen());
    EXPECT_FALSE(state.close());
    EXPECT_EQ(state.missingFolders(), missing);
}

TEST(FolderRelocationStateTest, IdentificationOutcomes) {
    struct Case {
        std::optional<std::int64_t> expectedRoot;
        std::vector<RelocationCandidate> found;
        std::string phase;
    };
    // With root 1 expected, candidates for roots 2 and 3 fail, while a list that includes root 1
    // goes straight to confirming it. With no expected root, two candidates are offered for a
    // choice; a single one, as in the test above, is confirmed directly.
    for (const Case& c : std::vector<Case>{
             {1, {candidate(2), candidate(3)}, "failed"},  // only under other roots
             {std::nullopt, {}, "failed"},
             {1, {candidate(2), candidate(1, "Kicks/")}, "confirming"},
             {std::nullopt, {candidate(2), candidate(1)}, "offering"},
         }) {
        State state;
        state.open(c.expectedRoot, missing);
        const RelocationTarget target{c.expectedRoot, "/picked"};
        const auto token = state.choose(target);
        // True means the token was current, not that a match was found: the failing cases return
        // it too.
        ASSERT_TRUE(state.identified(c.found, *token));
        if (c.phase == "failed") {
            EXPECT_EQ(state.problem(), RelocationProblem::nothingMatches());
            EXPECT_EQ(state.previousTarget(), target);
            EXPECT_EQ(state.expectedRootID(), c.expectedRoot);
        } else if (c.phase == "confirming") {
            EXPECT_EQ(state.plan()->candidate, candidate(1, "Kicks/"));
        } else {
            EXPECT_EQ(state.candidates(), c.found);
            EXPECT_FALSE(state.offer(candidate(9)));  // not offered
            EXPECT_TRUE(state.offer(candidate(1)));
            EXPECT_EQ(state.plan()->candidate, candidate(1));
        }
    }
}

TEST(FolderRelocationStateTest, AFailedMoveCanBePickedAgain) {
    State state;
    state.open(1, missing);
    state.choose({1, "/x"});
    state.identified({candidate(1)}, 1);
    const auto applying = state.beginApplying();
    ASSERT_TRUE(state.applyFailed(RelocationProblem::storeFailure("disk full"), *applying));
    EXPECT_EQ(state.previousTarget(), (RelocationTarget{1, "/x"}));
    // Token 1 went to the first pick and 2 to the move, so the new pick gets 3. The expected root
    // survives the failure.
    EXPECT_EQ(state.choose({1, "/y"}), 3);
    EXPECT_EQ(state.expectedRootID(), 1);
}
