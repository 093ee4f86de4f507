/*
 * Checks the reports a layout gives on typed set and bank names. A report holds blockers, which
 * forbid the name, warnings, which do not, and a rule sentence filled in from the device's own
 * limits. Set names can be blocked; the bank names tried here draw warnings at most, because the
 * module just shows less of them. message() joins the three parts into one text.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "VelkCore/Features/Devices/Profiles/DeviceLayout.hpp"

namespace velk {
namespace {

using Strings = std::vector<std::string>;

TEST(DeviceNameChecksTest, SetNames) {
    const DeviceLayout squid = DeviceProfile::squidSalmple().layout();
    const std::string rule = squid.setRule();
    EXPECT_EQ(rule,
              "Set names: the module reads “Set ” followed by at most 8 characters, and up to 16 sets on a stick. "
              "Folder names cannot contain \\ / : * ? \" < > |. Your text is kept exactly as typed.");
    const Strings existing = {"live", "Drums"};
    // Existing names are compared without case, but the set being renamed does not count against
    // itself: "live" may become "LIVE", while "Drums" may not. A lone tab is both blank and a
    // control character, so it yields two blockers in that order. A repeated character such as the
    // double slash is named once.
    const struct {
        std::string name;
        Strings existing;
        std::optional<std::string> renaming;
        Strings blockers;
        Strings warnings;
    } cases[] = {
        {"Live", {}, std::nullopt, {}, {}},
        {"A:B?", {}, std::nullopt, {"A folder name cannot contain “:” “?”."}, {}},
        {"a//b", {}, std::nullopt, {"A folder name cannot contain “/”."}, {}},
        {"\t", {}, std::nullopt, {"A set needs a name.", "A folder name cannot contain control characters."}, {}},
        {"LIVE", existing, std::nullopt, {"A set named “LIVE” already exists."}, {}},
        {"LIVE", existing, "live", {}, {}},
        {"LIVE", existing, "Drums", {"A set named “LIVE” already exists."}, {}},
        {"Long Set Name", {}, std::nullopt, {}, {"“Long Set Name” has 13 characters; the module expects at most 8."}},
    };
    for (const auto& c : cases) {
        const DeviceNameReport report = squid.checkSetName(c.name, c.existing, c.renaming);
        EXPECT_EQ(report.blockers, c.blockers) << c.name;
        EXPECT_EQ(report.warnings, c.warnings) << c.name;
        EXPECT_EQ(report.rule, rule);
        EXPECT_EQ(report.isBlocked(), !c.blockers.empty()) << c.name;
        // The folder writer and the name check must agree on what a folder name is. A name that is
        // merely taken still gets a folder.
        EXPECT_EQ(squid.setFolder(c.name).has_value(), DeviceLayout::folderNameBlockers(c.name).empty()) << c.name;
    }
    EXPECT_EQ(squid.checkSetName("Live", {}, std::nullopt).message(), rule);

    DeviceProfile poolOnly;
    poolOnly.pool = DeviceProfile::Pool{};
    // Without banks the limit is 0, so even one character draws the warning, here in the singular.
    EXPECT_EQ(poolOnly.layout().checkSetName("X", {}, std::nullopt).warnings,
              Strings{"“X” has 1 character; the module expects at most 0."});
}

TEST(DeviceNameChecksTest, BankNames) {
    const DeviceLayout squid = DeviceProfile::squidSalmple().layout();
    EXPECT_EQ(squid.bankRule(),
              "Bank names: the module shows the first 8 ASCII characters of a bank's name (its info.txt). Your text "
              "is kept exactly as typed.");
    // The preview keeps the printable ASCII characters and cuts them at 8, so "Kicks & " ends in a
    // space. Unlike in file names, é is dropped and not turned into e. The tab case warns through
    // the preview alone.
    const struct {
        std::string name;
        Strings warnings;
    } cases[] = {
        {"Kick", {}},
        {"Kicks & Snares", {"“Kicks & Snares” has 14 characters; the module shows 8.", "It will show “Kicks & ”."}},
        {"Café", {"The module can only show plain ASCII characters.", "It will show “Caf”."}},
        {"a\tb", {"It will show “ab”."}},
    };
    for (const auto& c : cases) {
        const DeviceNameReport report = squid.checkBankName(c.name);
        EXPECT_EQ(report.warnings, c.warnings) << c.name;
        EXPECT_FALSE(report.isBlocked()) << c.name;
        EXPECT_EQ(report.isClean(), c.warnings.empty()) << c.name;
    }
}

TEST(DeviceNameChecksTest, MessageJoinsBlockersWarningsAndRule) {
    // The braces fill warnings before blockers, yet the message puts blockers first, with an empty
    // line before the rule.
    const DeviceNameReport report{{"warning"}, {"blocker"}, "rule"};
    EXPECT_EQ(report.message(), "blocker\nwarning\n\nrule");
    EXPECT_EQ((DeviceNameReport{{}, {}, "rule"}).message(), "rule");
}

}  // namespace
}  // namespace velk
