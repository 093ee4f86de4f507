/*
 * Checks how a Markdown changelog becomes the release notes that are shown. Text before the first
 * version heading is dropped, the unreleased section is renamed or left out, and hard-wrapped
 * lines are joined unless a line starts a new block. Loading gives nullopt for a file that is
 * missing or not valid UTF-8. The last test covers the size of the notes for a given screen.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "TestSupport/TempDir.hpp"
#include "VelkCore/Features/Updates/ChangelogNotes.hpp"

namespace velk {
namespace {

TEST(ChangelogNotes, KeepsTheVersionSectionsAndRenamesTheUnreleasedOne) {
    const std::string changelog =
        "# Changelog\n\nIntro.\n\n## Unreleased\n\n- Adds a thing.\n\n## 1.4.2\n\n- Fixes a crash when\n"
        "  opening large files.\n- Faster.\n";
    const std::string shown = "## Not released yet\n- Adds a thing.\n## 1.4.2\n- Fixes a crash when opening large "
                              "files.\n- Faster.\n";
    EXPECT_EQ(ChangelogNotes::display(changelog), shown);
    std::string windows;
    // Rewrites the same text with Windows line ends, which must not change the result.
    for (const char c : changelog) windows += c == '\n' ? std::string("\r\n") : std::string(1, c);
    EXPECT_EQ(ChangelogNotes::display(windows), shown);
    // An unreleased section with nothing but blank lines goes away together with its heading.
    EXPECT_EQ(ChangelogNotes::display("## Unreleased\n\n  \n## 1.0.0\n- One.\n"), "## 1.0.0\n- One.\n");
    // When no section is left the result is nullopt and not an empty string.
    EXPECT_EQ(ChangelogNotes::display("# Title\n\n## Unreleased\n\n"), std::nullopt);
    EXPECT_EQ(ChangelogNotes::display("## 1.0 \t\n### Added\nText\n"), "## 1.0\n### Added Text\n");
}

TEST(ChangelogNotes, JoinsWrappedLinesButNotBlocks) {
    struct Case {
        const char* markdown;
        const char* joined;
    };
    // A line starts a block if it opens with one to six "#" and a space, a bullet, a code fence,
    // or a number with a dot that is followed by a space or the line's end. So "1.5 litres" and
    // "#tag" join the line above, while "12." does not.
    const Case cases[] = {
        {"- Fixes a crash when\n    opening large files.", "- Fixes a crash when opening large files."},
        {"One paragraph\n\nanother one\n\n\n", "One paragraph\nanother one"},
        {"A line\n2024. A year", "A line\n2024. A year"},
        {"A line\n1.5 litres", "A line 1.5 litres"},
        {"A line\n3) Step", "A line 3) Step"},
        {"A line\n12.", "A line\n12."},
        {"A line\n٣. Step", "A line\n٣. Step"},
        {"A line\n## Heading", "A line\n## Heading"},
        {"A line\n#tag", "A line #tag"},
        {"A line\n####### seven", "A line ####### seven"},
        {"A line\n* star\n+ plus\n```", "A line\n* star\n+ plus\n```"},
        {"\n\n  indented first\nnext", "  indented first next"},
    };
    for (const auto& c : cases) EXPECT_EQ(ChangelogNotes::unwrapped(c.markdown), c.joined) << c.markdown;
}

TEST(ChangelogNotes, ReadsTheBundledFileAndRefusesOthers) {
    const auto bundled = ChangelogNotes::bundled();
    ASSERT_TRUE(bundled);
    EXPECT_TRUE(bundled->starts_with("## ")) << *bundled;
    EXPECT_TRUE(bundled->ends_with("\n"));
    EXPECT_EQ(ChangelogNotes::bundled(std::nullopt), std::nullopt);
    test::TempDir dir{"notes"};
    test::writeFile(dir / "CHANGELOG.md", "## 1.0\n- \xff\n");
    // The byte 0xFF cannot occur in UTF-8, so the whole file is refused.
    EXPECT_EQ(ChangelogNotes::bundled(dir.path()), std::nullopt);
    EXPECT_EQ(ChangelogNotes::load(dir / "missing.md"), std::nullopt);
}

TEST(ReleaseNotesLayout, FitsTheScreen) {
    struct Case {
        double width, height;
        ReleaseNotesLayout expected;
    };
    // A side of zero or less says nothing about the screen and gives the same 560 by 360 as a
    // large one.
    const Case cases[] = {
        {1440, 875, {560, 360}}, {900, 500, {560, 140}}, {350, 600, {320, 180}},
        {0, 875, {560, 360}},    {1440, -1, {560, 360}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReleaseNotesLayout::fitting(c.width, c.height), c.expected) << c.width << " x " << c.height;
}

}  // namespace
}  // namespace velk
