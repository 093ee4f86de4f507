/*
 * Checks that paths, audio file names and personal names are replaced in text a user may pass on,
 * while system paths and ordinary words stay readable. Most of it is one table of inputs and exact
 * results run through redact. The other tests cover very long input, the system prefixes that
 * isSystem lets through, and the terms that personalTerms collects from the machine.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VelkCore/Features/App/Diagnostics/PrivacyRedactor.hpp"

using velk::PrivacyRedactor::redact;

namespace {

struct Case {
    std::string input;
    std::string expected;
    std::vector<std::string> terms = {};
};

TEST(PrivacyRedactorTest, ReplacesPathsAddressesAndNames) {
    // Spaces end an unquoted path, so "Kick 01.wav" leaves "01.wav" to the file name rule.
    // Punctuation after a path is kept, but a colon does not end one. A slash in the middle of a
    // word starts no path.
    const std::vector<Case> cases{
        {"See /Users/ann/Music/Kick 01.wav", "See <path> <file>"},
        {R"(at "/System/Library/Frameworks/AVFAudio.framework")",
         R"(at "/System/Library/Frameworks/AVFAudio.framework")"},
        {R"({"file": "~/Music/loop.wav"})", R"({"file": "<path>"})"},
        {"path=/usr/lib/libsqlite3.dylib", "path=/usr/lib/libsqlite3.dylib"},
        {"path=/opt/x", "path=<path>"},
        {"(/Volumes/Card/BANK1)", "(<path>)"},
        {"Saved in /home/ann/a. Then /mnt/b, and ~/c;", "Saved in <path>. Then <path>, and <path>;"},
        {"/media/ann/CARD:/run/media/ann/X", "<path>"},
        {"abc/def and x/Users/y and /9/a", "abc/def and x/Users/y and /9/a"},
        {"'/home/ann/x' [/mnt/y] a,/mnt/z", "'<path>' [<path>] a,<path>"},
        {"file:///Users/ann/a.wav next", "<path> next"},
        {"open file://host/x\"y", "open <path>\"y"},
        {"KICK.WAV and notes.txt", "<file> and notes.txt"},
        {R"(name "My Sample.Aiff" kept)", R"(name "<file>" kept)"},
        {"take.wave, loop.wavx and x.wav!", "<file>, loop.wavx and <file>!"},
        {"a.mid.bak", "<file>.bak"},
        {"Ann Lee saved ann's banner", "<name> saved <name>'s b<name>er", {"ann", "Ann Lee", "x"}},
        {"<name> is a name", "<name> is a <name>", {"name"}},
        {"ÅSA's Mac: åsa", "<name>'s Mac: <name>", {"Åsa"}},
        {"Plain text, nothing here: 1.5 / 2 \"quoted\"", "Plain text, nothing here: 1.5 / 2 \"quoted\""},
        {"", ""},
    };
    // Of overlapping terms the longer wins: with "ann" first, "Ann Lee" would end up as "<name>
    // Lee". Matching ignores case, also for "Å", and reaches into words, so "banner" becomes
    // "b<name>er". A <name> already in the text is not replaced again.
    for (const auto& c : cases) EXPECT_EQ(redact(c.input, c.terms), c.expected) << c.input;
}

TEST(PrivacyRedactorTest, PathsAfterUnicodeSpaceAndInsideLongRunsStayLinear) {
    // A no-break space counts as white space before a path.
    EXPECT_EQ(redact("x\u00a0/home/ann/y"), "x\u00a0<path>");
    // No white space at all: one long run with a name at its end.
    std::string run(200000, 'a');
    // Trying each start position and scanning on from there would take time in the square of the
    // length, which at 200000 characters would stall the test.
    EXPECT_EQ(redact(run + ".wav"), "<file>");
    std::string quotes(100000, '"');
    EXPECT_EQ(redact(quotes), quotes);
}

// The comparison is case sensitive and starts at the first character, so "~/usr/x" does not count.
// Of "/Library", the Apple folder is let through but not the folder as a whole.
TEST(PrivacyRedactorTest, SystemPrefixesArePlainPrefixes) {
    EXPECT_TRUE(velk::PrivacyRedactor::isSystem("/usr/lib/x"));
    EXPECT_TRUE(velk::PrivacyRedactor::isSystem("/Library/Apple/x"));
    EXPECT_FALSE(velk::PrivacyRedactor::isSystem("/Library/x"));
    EXPECT_FALSE(velk::PrivacyRedactor::isSystem("~/usr/x"));
    EXPECT_FALSE(velk::PrivacyRedactor::isSystem("/USR/x"));
}

TEST(PrivacyRedactorTest, PersonalTermsNameTheUserAndHost) {
    const auto terms = velk::PrivacyRedactor::personalTerms();
    ASSERT_EQ(terms.size(), 3u);
    EXPECT_FALSE(terms[0].empty());
    // Whatever the names are, a report that holds them loses them.
    for (const auto& term : terms) {
        // Also keeps empty terms out: find reports an empty string at position 0, so the check
        // would fail for them.
        if (term.size() >= 3) {
            EXPECT_EQ(redact("by " + term, terms).find(term), std::string::npos) << term;
        }
    }
}

}  // namespace
