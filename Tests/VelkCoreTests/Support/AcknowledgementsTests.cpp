/*
 * Checks a small notice format from its text to its RTF and HTML output. Parsing removes comments,
 * splits the text into sections and blocks, pulls in included files through a callback, and keeps
 * the sections that fit the set of builds. The grammar tests feed that callback from a table,
 * while the load tests use real files beside the notice. The parsed document also answers which
 * shipped files it covers, and the last test asks this of the program's own resources.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "TestSupport/TempDir.hpp"
#include "VelkCore/Features/App/Support/Acknowledgements.hpp"

namespace velk {
namespace {

using Doc = Acknowledgements;
using Paragraph = Doc::Paragraph;
using Pre = Doc::Preformatted;
using Files = Doc::Files;

// Includes from a table; a name missing from it cannot be read.
Doc::Include includes(std::map<std::string, std::string> texts) {
    // The map is moved into the callback, which then owns its texts and does not depend on the
    // caller's. The error thrown here is a plain one; the parser turns it into a ParseError that
    // names the file and section.
    return [texts = std::move(texts)](const std::string& name) {
        const auto found = texts.find(name);
        if (found == texts.end()) throw std::runtime_error("no such file");
        return found->second;
    };
}

Doc parsed(const std::string& text, std::set<std::string> builds = {}, std::map<std::string, std::string> texts = {}) {
    return Doc::parse(text, builds, includes(std::move(texts)));
}

// Returns the message of a ParseError, or "(parsed)" if there was none, so an unexpected success
// shows up in the comparison. Other exceptions pass through and fail the test.
std::string parseFailure(const std::string& text, std::set<std::string> builds = {}) {
    try {
        parsed(text, std::move(builds));
    } catch (const Doc::ParseError& error) {
        return error.what();
    }
    return "(parsed)";
}

// Each case compares the whole document, so a block too many or a wrong build fails as well as
// wrong text.
TEST(AcknowledgementsTest, NoticeGrammar) {
    struct Case {
        std::string name;
        std::string text;
        std::set<std::string> builds;
        // Title first, then the sections, each with its title, blocks and build. Text before the
        // first "##" is a section with an empty title, and no build is nullopt.
        Doc expected;
    };
    // Blank lines around an included text are dropped, but the indentation of its first line
    // stays: the block becomes "  MIT\n\tline two".
    const std::map<std::string, std::string> texts{{"lic.txt", "\n\n  MIT\n\tline two\n\n"}};
    // In the Qt case "first" and "second" join across the Build line, while Include closes that
    // paragraph and "after" starts a new one. A comment is cut out before lines are looked at, so
    // a heading inside it starts no section, and "keep" and "kept" are left with two spaces
    // between them. A fence must be bare: "```swift" opens nothing and is read as text.
    const std::vector<Case> cases = {
        {"a title alone drops the empty opening text", "# Credits\n", {}, {"Credits", {}}},
        {"lines join with single spaces, blank lines end paragraphs",
         "  one \n\ttwo\n\nthree",
         {},
         {"", {{"", {Paragraph{"one two"}, Paragraph{"three"}}, std::nullopt}}}},
        {"an include ends the paragraph before its block; a build line does not",
         "## Qt\nfirst\nBuild: a\nsecond\nInclude: lic.txt\nafter",
         {"a"},
         {"", {{"Qt", {Paragraph{"first second"}, Pre{"  MIT\n\tline two"}, Paragraph{"after"}}, "a"}}}},
        {"a section of another build is dropped, one without a build kept",
         "## A\nBuild: a\nx\n## B\ny",
         {"b"},
         {"", {{"B", {Paragraph{"y"}}, std::nullopt}}}},
        {"a section of a build asked for is kept", "## A\nBuild: a\nx", {"a", "b"},
         {"", {{"A", {Paragraph{"x"}}, "a"}}}},
        {"file lists drop empty names", "## A\nFiles: a.txt, , b.txt ,", {},
         {"", {{"A", {Files{{"a.txt", "b.txt"}}}, std::nullopt}}}},
        {"an empty file list is still a block", "## A\nFiles:", {}, {"", {{"A", {Files{}}, std::nullopt}}}},
        {"fences keep raw lines, trimmed as a block; a language tag is text",
         "## A\n```\n\n  indented\n\n  more\n\n```\n```swift",
         {},
         {"", {{"A", {Pre{"  indented\n\n  more"}, Paragraph{"```swift"}}, std::nullopt}}}},
        {"comments go before anything else; one without an end drops the rest",
         "keep <!-- gone\n## Not a section --> kept\n<!-- x\n## Lost",
         {},
         {"", {{"", {Paragraph{"keep  kept"}}, std::nullopt}}}},
        {"deeper headings are paragraph text; a later title replaces the first",
         "# One\n### Deep\n# Two",
         {},
         {"Two", {{"", {Paragraph{"### Deep"}}, std::nullopt}}}},
        {"a carriage return stays part of its line", "## A\r\nx", {}, {"", {{"A\r", {Paragraph{"x"}}, std::nullopt}}}},
    };
    for (const auto& c : cases) EXPECT_EQ(parsed(c.text, c.builds, texts), c.expected) << c.name;
}

// A message names the section by its title, or says "the opening text" where no section has begun.
TEST(AcknowledgementsTest, FailuresNameTheSection) {
    EXPECT_EQ(parseFailure("## Qt\ntext\n```"), "A ``` block in \"Qt\" is not closed.");
    EXPECT_EQ(parseFailure("```\nopen"), "A ``` block in the opening text is not closed.");
    EXPECT_EQ(parseFailure("## Qt\nInclude: missing.txt"), "Could not read missing.txt, included in \"Qt\".");
    // Read even where the build set drops the section afterwards.
    EXPECT_EQ(parseFailure("## Qt\nBuild: other\nInclude: missing.txt", {"mine"}),
              "Could not read missing.txt, included in \"Qt\".");
}

TEST(AcknowledgementsTest, CoveredAndUncoveredFiles) {
    const Doc document = parsed("## A\nFiles: a.png, b.png\n## B\nFiles: c.txt");
    EXPECT_EQ(document.coveredFiles(), (std::set<std::string>{"a.png", "b.png", "c.txt"}));
    // Names starting with a dot and .lproj folders are ignored. The rest keep their order and
    // repeats, so x.txt comes back twice.
    EXPECT_EQ(document.uncovered({".DS_Store", "x.txt", "en.lproj", "a.png", "x.txt", "c.txt"}),
              (std::vector<std::string>{"x.txt", "x.txt"}));
}

// Compares the output byte for byte, so a change in spacing or in the order of control words fails
// too.
TEST(AcknowledgementsTest, RtfBytes) {
    // The part that each document starts with. Font f0 is for text and f1 for preformatted blocks.
    // RTF gives sizes in half points, so fs22 is 11 points.
    const std::string header = "{\\rtf1\\ansi\\ansicpg1252\\deff0\n"
                               "{\\fonttbl{\\f0\\fnil\\fcharset0 .AppleSystemUIFont;}{\\f1\\fmodern\\fcharset0 "
                               "Menlo-Regular;}}\n"
                               "\\pard\\sa120\\f0\\fs22\n";
    struct Case {
        std::string name;
        std::string notice;
        std::string body;  // between the header and the closing "}\n"
    };
    // RTF writes a character outside ASCII as signed 16-bit UTF-16 units. U+1F600 is the pair D83D
    // DE00, or 55357 and 56832; less 65536 each, that gives -10179 and -8704. The question mark
    // after a unit is what readers without Unicode show. The file list of a section serves
    // coverage only and prints nothing. A link ends before closing punctuation, and a scheme with
    // nothing after it stays plain text.
    const std::vector<Case> cases = {
        {"title escaped", "# A{b}\\c", "{\\b\\fs28 A\\{b\\}\\\\c}\\par\n"},
        {"section title and files", "## Qt\nFiles: a.txt", "\\sb240{\\b\\fs24 Qt}\\par\\sb0\n"},
        {"UTF-16 code units", "é … \xF0\x9F\x98\x80", "\\u233? \\u8230? \\u-10179?\\u-8704?\\par\n"},
        {"preformatted lines and tabs", "```\na\tb\nc\n```", "{\\f1\\fs18 a\\tab b\\line\nc}\\par\n"},
        {"links leave trailing punctuation out",
         "See https://example.org/x).",
         "See {\\field{\\*\\fldinst{HYPERLINK \"https://example.org/x\"}}{\\fldrslt https://example.org/x}}).\\par\n"},
        {"two links and a bare scheme", "http://a.b, http:// and https://c/{d}",
         "{\\field{\\*\\fldinst{HYPERLINK \"http://a.b\"}}{\\fldrslt http://a.b}}, http:// and "
         "{\\field{\\*\\fldinst{HYPERLINK \"https://c/\\{d\\}\"}}{\\fldrslt https://c/\\{d\\}}}\\par\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(parsed(c.notice).rtf(), header + c.body + "}\n") << c.name;
}

// The ampersand in the address has to be escaped both in the attribute and in the visible text,
// and the full stop after it stays outside the link.
TEST(AcknowledgementsTest, HtmlTwinHasTheSameTextsAndLinksEscaped) {
    const Doc document = parsed("# Credits <&>\n## Qt\nSee https://qt.io/a?b=1&c=2. <script>\n```\nif (a < b) {}\n```");
    const std::string html = document.html();
    EXPECT_NE(html.find("<b>Credits &lt;&amp;&gt;</b>"), std::string::npos) << html;
    EXPECT_NE(html.find("<b>Qt</b>"), std::string::npos);
    EXPECT_NE(html.find("See <a href=\"https://qt.io/a?b=1&amp;c=2\">https://qt.io/a?b=1&amp;c=2</a>. &lt;script&gt;"),
              std::string::npos)
        << html;
    EXPECT_NE(html.find(">if (a &lt; b) {}</pre>"), std::string::npos) << html;
    // Text from the notice must not reach the page as a live tag.
    EXPECT_EQ(html.find("<script>"), std::string::npos);
}

TEST(AcknowledgementsTest, LoadResolvesIncludesBesideTheNotice) {
    test::TempDir folder;
    std::filesystem::create_directories(folder.path() / "Licenses");
    // The stream is a temporary that closes at the end of the statement, so the file is fully
    // written before it is loaded.
    std::ofstream(folder.path() / "Notice.md") << "## Lib\nInclude: Licenses/L.txt\n";
    std::ofstream(folder.path() / "Licenses" / "L.txt") << "Licence text\n";
    const Doc document = Doc::load(folder.path() / "Notice.md", {});
    // The include name is resolved against the notice's folder, not the working directory, and the
    // final newline of the text is dropped.
    EXPECT_EQ(document.sections.at(0).blocks, (std::vector<Doc::Block>{Pre{"Licence text"}}));

    std::filesystem::remove(folder.path() / "Licenses" / "L.txt");
    // A missing include is an error in the notice, while a missing notice is an error of the file
    // system, so callers can tell them apart.
    EXPECT_THROW(Doc::load(folder.path() / "Notice.md", {}), Doc::ParseError);
    EXPECT_THROW(Doc::load(folder.path() / "Absent.md", {}), std::filesystem::filesystem_error);
}

// The shipped notice parses and covers every file shipped beside the program.
TEST(AcknowledgementsTest, ProjectNoticeCoversTheResources) {
    // A path supplied by the build as a macro, so the test reads the real resource folder.
    const std::filesystem::path resources = VELK_TEST_RESOURCES;
    const Doc document = Doc::load(resources / "Acknowledgements" / "Notice.md", {});
    EXPECT_EQ(document.title, "Acknowledgements");
    std::vector<std::string> names;
    // The iterator does not go down into folders, so Icons is listed separately. The names of the
    // folders themselves are in the list too.
    for (const auto& entry : std::filesystem::directory_iterator(resources)) names.push_back(entry.path().filename());
    for (const auto& entry : std::filesystem::directory_iterator(resources / "Icons"))
        names.push_back(entry.path().filename());
    EXPECT_EQ(document.uncovered(names), std::vector<std::string>{});
}

}  // namespace
}  // namespace velk
