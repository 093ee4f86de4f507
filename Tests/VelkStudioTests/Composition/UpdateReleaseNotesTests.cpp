// The change log's Markdown dialect read into styled lines, the notes area's
// size for a screen, and the update prompt's texts.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "VelkCore/Features/Updates/ReleaseUpdate.hpp"
#include "VelkStudio/Composition/Window/UpdateReleaseNotes.hpp"

namespace velk {
namespace {

using namespace UpdateReleaseNotes;
using NotesRun = UpdateReleaseNotes::Run;

// A heading needs one to six hashes and then a space, so "##x" and seven hashes stay paragraphs
// with their marks intact. Level is the number of hashes, and 0 for the other kinds. A bullet
// keeps its indent: "  - word" becomes two spaces, the bullet sign and the word.
TEST(UpdateReleaseNotesTest, EachLineIsAHeadingABulletOrAParagraph) {
    struct Case {
        std::string markdown;
        LineKind kind;
        int level;
        std::string text;
    };
    const std::vector<Case> cases{
        {"## Word", LineKind::heading, 2, "Word"},
        {"# Top", LineKind::heading, 1, "Top"},
        {"###   Spaced out", LineKind::heading, 3, "Spaced out"},
        {"#### x", LineKind::heading, 4, "x"},
        {"###### six", LineKind::heading, 6, "six"},
        {"##x", LineKind::paragraph, 0, "##x"},
        {"####### x", LineKind::paragraph, 0, "####### x"},
        {"  - word", LineKind::bullet, 0, "  \u2022 word"},
        {"* word", LineKind::bullet, 0, "\u2022 word"},
        {"+ word", LineKind::bullet, 0, "\u2022 word"},
        {"-word", LineKind::paragraph, 0, "-word"},
        {"Plain words.", LineKind::paragraph, 0, "Plain words."},
    };
    for (const auto& c : cases) {
        const auto lines = formatted(c.markdown);
        // This must be an ASSERT, because the next lines index lines[0] and an empty result would
        // be read out of bounds.
        ASSERT_EQ(lines.size(), 1u) << c.markdown;
        EXPECT_EQ(lines[0].kind, c.kind) << c.markdown;
        EXPECT_EQ(lines[0].level, c.level) << c.markdown;
        EXPECT_EQ(lines[0].text(), c.text) << c.markdown;
    }
}

// Levels 1 and 2 share one style, level 3 is smaller, and level 4 drops to body size but keeps its
// semibold weight.
TEST(UpdateReleaseNotesTest, StylesFollowTheKindAndTheHeadingLevel) {
    struct Case {
        std::string markdown;
        LineStyle style;
    };
    const std::vector<Case> cases{
        {"## Word", {14, 4, 0, 0, FontSize::title2, FontWeight::bold}},
        {"# Word", {14, 4, 0, 0, FontSize::title2, FontWeight::bold}},
        {"### Word", {8, 4, 0, 0, FontSize::title3, FontWeight::semibold}},
        {"#### x", {8, 4, 0, 0, FontSize::body, FontWeight::semibold}},
        {"  - word", {0, 6, 2, 14, FontSize::body, FontWeight::regular}},
        {"A paragraph.", {0, 6, 2, 0, FontSize::body, FontWeight::regular}},
    };
    for (const auto& c : cases) EXPECT_EQ(style(formatted(c.markdown).at(0)), c.style) << c.markdown;
    // Heading sizes are checked by their order against a base of 13, so their exact values may
    // change. Body is pinned to the base itself: 11 gives 11.
    EXPECT_GT(pointSize(FontSize::title2, 13), pointSize(FontSize::title3, 13));
    EXPECT_GT(pointSize(FontSize::title3, 13), pointSize(FontSize::body, 13));
    EXPECT_EQ(pointSize(FontSize::body, 11), 11);
}

// A single line break inside a paragraph becomes one space, while a blank line ends the paragraph.
// Runs of two or three breaks must not leave empty entries, so this input yields exactly five
// texts.
TEST(UpdateReleaseNotesTest, BlankLinesAddNoParagraphsAndWrappedLinesJoin) {
    const auto lines = formatted("## Fixes\n\n\n- One\n- Two\n\nA paragraph\nwrapped here.\n\n\nEnd.");
    std::vector<std::string> texts;
    for (const auto& line : lines) texts.push_back(line.text());
    EXPECT_EQ(texts, (std::vector<std::string>{"Fixes", "\u2022 One", "\u2022 Two", "A paragraph wrapped here.", "End."}));
}

// The three flags after a run's text are bold, italic and code, and those left out are false. A
// link keeps its label and loses its address, and plain label text merges with the plain text
// before it: "See " and "the " form one run. Inside backticks, asterisks are ordinary characters.
TEST(UpdateReleaseNotesTest, InlineRunsAndLinks) {
    struct Case {
        std::string markdown;
        std::vector<NotesRun> runs;
    };
    const std::vector<Case> cases{
        {"**a** and `b`", {{"a", true, false, false}, {" and ", false, false, false}, {"b", false, false, true}}},
        {"[site](https://example.com)", {{"site"}}},
        {"See [the **guide**](https://example.com/guide).",
         {{"See the "}, {"guide", true, false, false}, {"."}}},
        {"*soft* _too_", {{"soft", false, true, false}, {" "}, {"too", false, true, false}}},
        {"***both***", {{"both", true, true, false}}},
        {"`**not bold**`", {{"**not bold**", false, false, true}}},
        // Marks that do not pair stay as they were written.
        {"2 * 3 = 6", {{"2 * 3 = 6"}}},
        {"**open", {{"**open"}}},
        {"a `tick", {{"a `tick"}}},
        {"snake_case_name", {{"snake_case_name"}}},
        {"[no address]", {{"[no address]"}}},
        {"\\*literal\\*", {{"*literal*"}}},
    };
    for (const auto& c : cases) EXPECT_EQ(inlineRuns(c.markdown), c.runs) << c.markdown;
    // The heading's and bullet's marks go before the inline reading.
    const auto bullet = formatted("- **New:** scans");
    ASSERT_EQ(bullet.size(), 1u);
    EXPECT_EQ(bullet[0].runs, (std::vector<NotesRun>{{"\u2022 "}, {"New:", true, false, false}, {" scans"}}));
}

// Width stays between 320 and 560 and height between 140 and 360. The lower limits win over a
// small screen: one 300 wide still gets 320. A screen with zero width counts as unknown and gets
// the full 560 by 360, although a height of 600 otherwise gives 180.
TEST(UpdateReleaseNotesTest, TheNotesAreaFitsTheScreen) {
    EXPECT_EQ(size(std::pair(1000.0, 600.0)), (ReleaseNotesLayout{560, 180}));
    EXPECT_EQ(size(std::pair(300.0, 400.0)), (ReleaseNotesLayout{320, 140}));
    EXPECT_EQ(size(std::pair(2560.0, 1400.0)), (ReleaseNotesLayout{560, 360}));
    EXPECT_EQ(size(std::nullopt), (ReleaseNotesLayout{560, 360}));
    EXPECT_EQ(size(std::pair(0.0, 600.0)), (ReleaseNotesLayout{560, 360}));
}

// The tag's build suffix selects nothing in the message, which names just 1.5.0; the beta wording
// appears in the title. The button titles are compared as a list, so their order counts too. The
// up-to-date text likewise leaves out build "12".
TEST(UpdateReleaseNotesTest, ThePromptsTexts) {
    const ReleaseUpdate beta{"v1.5.0-build.3", *ReleaseVersion::fromTag("v1.5.0-build.3"), {}, "", ReleaseChannel::beta};
    const AlertValue prompt = UpdateAlertTexts::prompt(beta);
    EXPECT_EQ(prompt.title, "A new Tessmere beta is available");
    EXPECT_EQ(prompt.message, "Version 1.5.0 is ready.");
    EXPECT_EQ(prompt.notes, "") << "empty notes still show their sentence";
    std::vector<std::string> titles;
    for (const auto& button : prompt.buttons) titles.push_back(button.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"Update", "Later", "Skip This Update"}));
    EXPECT_EQ(UpdateAlertTexts::latest(*ReleaseVersion::parsed("1.4.0", "12")),
              "Tessmere 1.4.0 is the latest version available.");
}

}  // namespace
}  // namespace velk
