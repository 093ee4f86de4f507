/*
 * Checks the small values a device view shows and the object that decides how a rename ends. The
 * sign, badge text and tints are computed from their arguments alone, while DeviceRenameEdit keeps
 * state from one key press or loss of focus to the next, so its cases are played as sequences of
 * steps.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VelkCore/Features/Devices/Profiles/DeviceNameChecks.hpp"
#include "VelkStudio/Composition/Devices/DeviceViewValues.hpp"

using namespace velk;

namespace {
using Outcome = DeviceRenameEdit::Outcome;
}

// The report holds warnings, then blocking problems, then the rule for names. The rule alone gives
// no sign.
TEST(DeviceViewValuesTest, TheNameSignFollowsTheReport) {
    namespace V = DeviceViewValues;
    EXPECT_FALSE(V::nameIssueSign({{}, {}, "Up to 8 letters."}));
    // With both kinds present the blocking one sets symbol and tint. The help text also turns the
    // order round: problems first, then warnings, then the rule after an empty line.
    const auto both = V::nameIssueSign({{"Shown as KICKS."}, {"Too long.", "Taken."}, "Up to 8 letters."});
    ASSERT_TRUE(both);
    EXPECT_EQ(both->symbol, "xmark.octagon.fill");
    EXPECT_EQ(both->tint, V::red);
    EXPECT_EQ(both->accessibleName, "Name cannot be used");
    EXPECT_EQ(both->help, "Too long.\nTaken.\nShown as KICKS.\n\nUp to 8 letters.");
    const auto warning = V::nameIssueSign({{"Shown as KICKS."}, {}, "Up to 8 letters."});
    ASSERT_TRUE(warning);
    EXPECT_EQ(warning->symbol, "exclamationmark.triangle.fill");
    EXPECT_EQ(warning->tint, V::orange);
    EXPECT_EQ(warning->accessibleName, "Name warning");
}

// Zero takes the plural like 3 does; only 1 has its own wording.
TEST(DeviceViewValuesTest, TheBadgeUsesTheOneFormsOnlyForOne) {
    namespace V = DeviceViewValues;
    struct Case {
        std::int64_t count;
        std::string help, name;
    };
    for (const Case& c : std::vector<Case>{{1, "Room for 1 more sample", "1 free slot"},
                                           {0, "Room for 0 more samples", "0 free slots"},
                                           {3, "Room for 3 more samples", "3 free slots"}}) {
        EXPECT_EQ(V::freeSlotsHelp(c.count), c.help);
        EXPECT_EQ(V::freeSlotsAccessibleName(c.count), c.name);
        EXPECT_EQ(V::freeSlotsText(c.count), std::to_string(c.count));
    }
    EXPECT_EQ(V::freeSlotsTextTint(true), (V::Tint{0, 0, 0, 217}));
    EXPECT_EQ(V::freeSlotsTextTint(false), (V::Tint{255, 255, 255, 255}));
}

// The first commit or cancel ends the edit, and later steps give none. This matters because
// closing a field can itself cause a loss of focus. Return on a blocked name does not end it, so a
// following blur or escape still cancels.
TEST(DeviceViewValuesTest, ARenameEndsOnceWhicheverWayItEnds) {
    enum Step { returnKey, blur, escape };
    struct Case {
        const char* name;
        std::string draft;
        bool blocked;
        std::vector<Step> steps;
        // One outcome is expected for each step, in the same order.
        std::vector<Outcome> outcomes;
    };
    const std::vector<Case> cases = {
            {"return on the unchanged name", "Kicks", false, {returnKey}, {Outcome::cancel}},
            {"return on a blocked name, then leaving", "K/cks", true, {returnKey, blur}, {Outcome::none, Outcome::cancel}},
            {"return on a blocked name, then escape", "K/cks", true, {returnKey, escape}, {Outcome::none, Outcome::cancel}},
            {"warnings only commit", " snares ", false, {returnKey}, {Outcome::commit}},
            {"escape after a commit", "Snares", false, {returnKey, escape}, {Outcome::commit, Outcome::none}},
            {"a second return", "Snares", false, {returnKey, returnKey}, {Outcome::commit, Outcome::none}},
            {"leaving with a changed name", "Snares", false, {blur, blur}, {Outcome::commit, Outcome::none}},
            {"leaving unchanged", "Kicks", false, {blur}, {Outcome::cancel}},
            {"escape first", "Snares", false, {escape, returnKey, blur}, {Outcome::cancel, Outcome::none, Outcome::none}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The starting name is what a draft is compared with: finishing on "Kicks" cancels, as
        // there is nothing to save.
        DeviceRenameEdit edit("Kicks");
        std::vector<Outcome> seen;
        for (const Step step : c.steps) {
            if (step == escape) seen.push_back(edit.escape());
            else seen.push_back(edit.finish(true, step == blur, c.draft, c.blocked));
        }
        EXPECT_EQ(seen, c.outcomes);
    }
    DeviceRenameEdit unsaved("Kicks");
    // The first argument is false here, and that alone turns a changed, allowed name into a
    // cancel.
    EXPECT_EQ(unsaved.finish(false, false, "Snares", false), Outcome::cancel);
}
