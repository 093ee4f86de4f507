/*
 * Checks the texts and button states of the first-run sheet, the tour card, the crash report sheet
 * and the sharing prompt as plain functions, without opening a window. Each test builds the state
 * that a view would hold and compares what the value functions derive from it. Most use a table of
 * cases and print the case with a failure. Texts are compared in full where the wording makes a
 * promise to the user, such as what is sent or kept.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "TestSupport/ScopedICULocale.hpp"
#include "VelkStudio/Composition/Window/FirstRunSheetValues.hpp"

namespace velk {
namespace {

TEST(FirstRunSheetValues, TryTheDemoWaitsWhileTheDemoIsFetchedCheckedOrCopied) {
    DemoSetup downloading;
    // The token ties the later steps to this download; every transition below has to present it.
    const auto token = *downloading.beginDownload();
    // Each stage is a copy of the one before, moved on by one step. The earlier objects stay in
    // their stage and can be used in the table below.
    DemoSetup verifying = downloading;
    // A refused step would leave the copy in its old stage, and the table would then test the
    // wrong state under the right name. Hence ASSERT and not EXPECT.
    ASSERT_TRUE(verifying.startVerifying(token));
    DemoSetup copying = verifying;
    ASSERT_TRUE(copying.checked(token));
    DemoSetup awaiting = copying;
    ASSERT_TRUE(awaiting.copied(token, "/home/sam/Music/Tessmere"));
    // Branches off from the download stage, not from the finished copy.
    DemoSetup failed = downloading;
    ASSERT_TRUE(failed.failed(token));
    struct Case {
        const char* name;
        DemoSetup setup;
        bool enabled;
    };
    // The button is off only while work is under way. After a failure it is on again, so the user
    // can retry.
    for (const Case& c : {Case{"idle", DemoSetup{}, true}, Case{"downloading", downloading, false},
                          Case{"verifying", verifying, false}, Case{"copying", copying, false},
                          Case{"awaiting indexing", awaiting, true}, Case{"failed", failed, true}}) {
        EXPECT_EQ(WelcomeSheetValues::demoEnabled(c.setup), c.enabled) << c.name;
    }
    EXPECT_EQ(WelcomeSheetValues::demoLine(100), "No library yet? Try the 100 demo sounds.");
}

TEST(FirstRunSheetValues, OnlyTheInstalledProgramShowsTheApplicationIcon) {
    using std::filesystem::path;
    struct Case {
        std::optional<path> program;
        std::optional<path> resources;
        bool icon;
    };
    // The icon shows when the program lies in the bin folder and the resources in share/tessmere
    // of the same prefix. The second case needs the paths normalized first:
    // /opt/t/bin/../share/tessmere/ is /opt/t/share/tessmere. A missing path on either side gives
    // no icon.
    const Case cases[] = {
        {path("/usr/bin/tessmere"), path("/usr/share/tessmere"), true},
        {path("/opt/t/bin/tessmere"), path("/opt/t/bin/../share/tessmere/"), true},
        // From the build tree: the source tree's resources.
        {path("/work/build/ci/Sources/VelkStudio/tessmere"), path("/work/Resources"), false},
        {path("/usr/bin/tessmere"), path("/work/Resources"), false},
        {std::nullopt, path("/usr/share/tessmere"), false},
        {path("/usr/bin/tessmere"), std::nullopt, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WelcomeSheetValues::showsApplicationIcon(c.program, c.resources), c.icon)
            << (c.program ? c.program->string() : "none") << " " << (c.resources ? c.resources->string() : "none");
}

TEST(FirstRunSheetValues, TheTourCardNamesItsPlaceAndEndsWithDone) {
    struct Case {
        // Counts from zero while the spoken name counts from one: index 0 is "1 of 3". On index 2,
        // the last card, there is nothing left to skip.
        std::size_t index;
        std::string name;
        bool skip;
        std::string next;
    };
    for (const Case& c : {Case{0, "Tour, 1 of 3", true, "Next"}, Case{1, "Tour, 2 of 3", true, "Next"},
                          Case{2, "Tour, 3 of 3", false, "Done"}}) {
        const GuidedTour tour{c.index};
        EXPECT_EQ(TourCardValues::accessibleName(tour), c.name);
        EXPECT_EQ(TourCardValues::showsSkip(tour), c.skip) << c.index;
        EXPECT_EQ(TourCardValues::nextTitle(tour), c.next) << c.index;
    }
}

TEST(FirstRunSheetValues, CrashSheetTitlesAndCaption) {
    EXPECT_EQ(CrashReportSheetValues::title(CrashReport::Kind::crash), "Tessmere quit unexpectedly");
    EXPECT_EQ(CrashReportSheetValues::title(CrashReport::Kind::hang), "Tessmere stopped responding");
    EXPECT_EQ(CrashReportSheetValues::keptCaption("help@example.org"),
              "Kept for 90 days, not linked to you. Copy Report opens an email to help@example.org.");
    // No support address: no mail is promised, and none opens.
    EXPECT_EQ(CrashReportSheetValues::keptCaption(""),
              "Kept for 90 days, not linked to you. Copy Report puts it on the clipboard.");
    EXPECT_EQ(CrashReportSheetValues::keptLocallyCaption("/data/CrashReports/Kept", false),
              "This build has no report server set up, so reports are never sent. Keep Report saves this one as a "
              "text file in /data/CrashReports/Kept; Copy Report puts it on the clipboard.");
    EXPECT_TRUE(CrashReportSheetValues::buttonsEnabled(false));
    EXPECT_FALSE(CrashReportSheetValues::buttonsEnabled(true));
}

TEST(FirstRunSheetValues, ThePromptAsksUntilAShareSucceeds) {
    namespace Values = ContributionPromptValues;
    struct Case {
        std::optional<ContributionResult> result;
        Values::Phase phase;
        std::optional<std::string> failure;
    };
    // The flag in the result decides, not its message. Both results carry a text, but only the
    // failed one is handed on, and the prompt goes on asking so that the user can try again.
    const Case cases[] = {
        {std::nullopt, Values::Phase::asking, std::nullopt},
        {ContributionResult{"The sharing server could not be reached.", true}, Values::Phase::asking,
         "The sharing server could not be reached."},
        {ContributionResult{"Everything was already shared.", false}, Values::Phase::done, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Values::phase(c.result), c.phase);
        EXPECT_EQ(Values::failure(c.result), c.failure);
    }
}

TEST(FirstRunSheetValues, ThePromptCountsSoundsInTheRightNumber) {
    // Has to exist before body is called, because the grouping in "1,234" depends on the default
    // locale.
    test::ScopedICULocale english;
    const std::string tail =
        " categorized by hand or by folder or file name. Sharing these labels helps Tessmere sort better for "
        "everyone. It sends only the resulting categories, any moods you set, the app's guess, and a numeric summary "
        "of each sound. Your audio, file names and folders stay on this computer.";
    // Only the start varies with the count: 1 takes the singular, and 1234 is grouped.
    for (const auto& [count, start] : {std::pair<std::int64_t, std::string>{1, "You have 1 sound"},
                                       {20, "You have 20 sounds"}, {1234, "You have 1,234 sounds"}})
        EXPECT_EQ(ContributionPromptValues::body(count), start + tail);
    // Pins just the opening of the terms, so the rest can be reworded without touching this test.
    EXPECT_TRUE(ContributionPromptValues::terms().starts_with("By sharing, you allow Tessmere's maker to use"));
}

}  // namespace
}  // namespace velk
