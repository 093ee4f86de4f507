/*
 * Checks the text helpers: counted phrases and lists, tag cleaning, regular expressions, Unicode
 * characters and the counts behind a "show more" control. Several units of length meet here and
 * must not be mixed. Tag limits and character counts go by what a reader sees as one character,
 * regular expression ranges go by UTF-16 units, and the strings themselves are UTF-8 bytes.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "VelkCore/Support/Text/Plural.hpp"
#include "VelkCore/Support/Text/Rx.hpp"
#include "VelkCore/Support/Text/TagName.hpp"
#include "VelkCore/Support/Text/TimestampDisclosure.hpp"
#include "VelkCore/Support/Text/UnicodeText.hpp"

using namespace velk;

TEST(Plural, ChoosesTheFormAndGroupsTheCount) {
    // The singular form is the same for each case and is given in the loop, so only the other form
    // varies.
    struct Case {
        long long n;
        const char* locale;
        const char* other;
        const char* expected;
    };
    // Only 1 takes the singular; 0 takes the other form. The locale changes the grouping sign and
    // not the words, and "%%" comes out as one percent sign.
    const Case cases[] = {
        {1, "", "%lld sounds", "1 sound"},
        {0, "", "%lld sounds", "0 sounds"},
        {2, "", "%lld sounds", "2 sounds"},
        {1234, "", "%lld sounds", "1,234 sounds"},
        {-1234, "", "%lld sounds", "-1,234 sounds"},
        {1234567, "de_DE", "%lld sounds", "1.234.567 sounds"},
        {1234, "", "many sounds", "many sounds"},  // no plain number to replace
        {1234, "", "%lld%% of %lld", "1,234% of 1234"},  // only the first number is grouped
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Plural::count(c.n, "%lld sound", c.other, c.locale), c.expected) << c.n << " " << c.other;
    }
}

TEST(Plural, LocalizedListJoinsWithAnd) {
    EXPECT_EQ(localizedList({}), "");
    EXPECT_EQ(localizedList({"Kick"}), "Kick");
    EXPECT_EQ(localizedList({"Kick", "Snare"}), "Kick and Snare");
    EXPECT_EQ(localizedList({"Kick", "Snare", "Tom"}), "Kick, Snare, and Tom");
}

TEST(TagName, CleanRemovesCommasAndControlsTrimsAndCuts) {
    // 39 letters leave room for exactly one more character under the limit of 40, so the cases
    // built on this show what counts as one.
    const std::string a39(39, 'a');
    const std::string flag = "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA";  // two code points, one character
    const std::pair<std::string, std::string> cases[] = {
        {"rock, pop", "rock pop"},
        {"rock\tpop", "rockpop"},            // a tab is a control character: the words join
        {"rock\npop\r\n", "rockpop"},
        {"  deep  house \n", "deep  house"},  // inner spaces stay
        {"   ", ""},
        {",,,", ""},
        {"a\xE2\x80\x8B" "b", "ab"},          // zero-width space is a format character
        {"\xC2\xA0tag\xE2\x80\x83", "tag"},   // no-break and em spaces are trimmed
        {std::string(41, 'x'), std::string(40, 'x')},
        {a39 + " bc", a39 + " "},             // trimmed before the cut
        {a39 + flag + "b", a39 + flag},       // an emoji flag is one character
        {a39 + "e\xCC\x81" "b", a39 + "\xC3\xA9"},  // composed, one character
    };
    // The flag takes eight bytes and still fits as the 40th character, while the "b" after it is
    // cut. The input is trimmed before the cut, so a space that the cut leaves at the end stays.
    for (const auto& [input, expected] : cases) EXPECT_EQ(TagName::clean(input), expected) << input;
}

TEST(TagName, KeyIsLowerCaseComposed) {
    EXPECT_EQ(TagName::key("Deep House"), "deep house");
    EXPECT_EQ(TagName::key("\xC3\x89" "COLE"), "\xC3\xA9" "cole");
    // Both spellings of the accented letter must give one key, or the same tag could exist twice.
    EXPECT_EQ(TagName::key("E\xCC\x81" "cole"), TagName::key("\xC3\x89" "cole"));
}

TEST(Rx, MatchesInUTF16Offsets) {
    // The second group is optional, so that a match without it can be checked.
    Rx digits("(\\d+)(x)?");
    // "é" is one UTF-16 unit, the emoji two.
    const std::string text = "\xC3\xA9\xF0\x9F\x98\x80" "a12b3x";
    // "é" takes one unit, the emoji two and "a" one, so "12" starts at 4. "b" is at 6, and "3x"
    // starts at 7 with length 2.
    EXPECT_EQ(digits.ranges(text), (std::vector<Rx::Range>{{4, 2}, {7, 2}}));
    // Each match lists the whole text first and then its groups. A group that took no part gives
    // an empty string, which keeps the positions of the others.
    EXPECT_EQ(digits.matches(text),
              (std::vector<std::vector<std::string>>{{"12", "12", ""}, {"3x", "3", "x"}}));
    EXPECT_EQ(digits.replacing("a12b3", "<$1>"), "a<12>b<3>");
    EXPECT_TRUE(digits.hasMatch("take 7"));
    EXPECT_FALSE(digits.hasMatch("none"));
    EXPECT_TRUE(Rx("^kick$", Rx::caseInsensitive).hasMatch("KICK"));
    EXPECT_FALSE(Rx("^kick$").hasMatch("KICK"));
    EXPECT_TRUE(Rx("^b$", Rx::anchorsMatchLines).hasMatch("a\nb"));
}

TEST(UnicodeText, CharactersAndTrimming) {
    // Thirteen bytes make three characters: the letter, the flag of two code points, and "e" with
    // its combining accent.
    EXPECT_EQ(UnicodeText::characterCount("a\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA" "e\xCC\x81"), 3u);
    EXPECT_EQ(UnicodeText::characterCount(""), 0u);
    EXPECT_EQ(UnicodeText::prefixCharacters("e\xCC\x81xyz", 1), "e\xCC\x81");
    // A newline is not trimmed here, so trimming from the end removes the last space and stops at
    // it.
    EXPECT_EQ(UnicodeText::trimmingWhitespaces(" \tHats\n "), "Hats\n");
    EXPECT_EQ(UnicodeText::trimmingWhitespacesAndNewlines(" \tHats\n "), "Hats");
    EXPECT_EQ(UnicodeText::lowercased("\xE2\x84\xAAICKS"), "kicks");  // Kelvin sign lowers to ASCII k
}

TEST(UnicodeText, StringFromCChars) {
    std::array<char, 4> empty{};
    EXPECT_EQ(UnicodeText::fromCChars(std::span<const char>(empty.data(), 0)), "");
    EXPECT_EQ(UnicodeText::fromCChars(empty), "");
    // There is no terminator in these four bytes, so the length of the span has to end the
    // reading.
    std::array<char, 4> full{'s', 'd', 'a', '1'};
    EXPECT_EQ(UnicodeText::fromCChars(full), "sda1");
    std::array<char, 6> stopped{'a', 'b', '\0', 'c', 'd', '\0'};
    EXPECT_EQ(UnicodeText::fromCChars(stopped), "ab");
    // Bytes that are not valid UTF-8 empty the whole result; the good "a" before them is not kept.
    std::array<char, 3> invalid{'a', '\xFF', '\0'};
    EXPECT_EQ(UnicodeText::fromCChars(invalid), "");
}

TEST(TimestampDisclosure, ShownAndHiddenCounts) {
    TimestampDisclosure few{3, TimestampDisclosure::defaultShown, false};
    EXPECT_EQ(few.shownCount(), 3);
    EXPECT_EQ(few.hiddenCount(), 0);
    EXPECT_FALSE(few.canExpand());
    // With nothing hidden there is nothing to expand, so toggling must leave the state closed.
    few.toggle();
    EXPECT_FALSE(few.isDisclosureExpanded());

    TimestampDisclosure many{10, 4, false};
    EXPECT_EQ(many.shownCount(), 4);
    // 10 entries less the 4 shown.
    EXPECT_EQ(many.hiddenTimestampCount(), 6);
    many.toggle();
    EXPECT_TRUE(many.isExpanded);
    EXPECT_EQ(many.shownCount(), 10);
    EXPECT_EQ(many.hiddenCount(), 0);
    EXPECT_EQ(many.collapsed(), (TimestampDisclosure{10, 4, false}));
    EXPECT_EQ(few.expanded().hiddenCount(), 0);
}
