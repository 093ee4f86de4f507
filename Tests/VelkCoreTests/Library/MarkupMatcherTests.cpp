/*
 * Compares MarkupMatcher with regular expressions run through Rx, then with hand-written answers,
 * then runs it on very large texts. The two pattern builders spell out the grammar with the cap on
 * a value's length filled in, and expected() turns what Rx finds into the matcher's own Match
 * type, so both sides compare directly. A change to the grammar therefore has to be made in the
 * patterns and in the matcher together.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "VelkCore/Features/Library/Metadata/MarkupMatcher.hpp"
#include "VelkCore/Support/Text/Rx.hpp"

namespace velk {
namespace {

// The value is matched lazily, so white space before the closing tag goes to the \s* after it and
// not into the value. The first \s* is greedy but must leave one character for the value, which is
// why three spaces between tags give a single space. The \1 demands the same name in the closing
// tag.
std::string elementPattern(std::size_t cap) {
    return R"x(<([A-Za-z0-9_:.\-]+)(?:\s[^>]*)?>\s*([^<>]{1,)x" + std::to_string(cap) + R"x(}?)\s*</\1>)x";
}
std::string attributePattern(std::size_t cap) {
    return R"x(([A-Za-z0-9_:.\-]+)\s*=\s*"([^"<>]{1,)x" + std::to_string(cap) + R"x(})")x";
}

// The strings that the matches are built from stay in the caller's storage, so they outlast this
// call even if a Match only refers to them.
std::vector<MarkupMatcher::Match> expected(const Rx& rx, const std::string& text,
                                           std::vector<std::vector<std::string>>& storage) {
    storage = rx.matches(text);
    std::vector<MarkupMatcher::Match> out;
    for (const auto& m : storage) out.push_back({m[1], m[2]});
    return out;
}

TEST(MarkupMatcher, GivesTheSameMatchesAsTheRegularExpressionOnRandomTexts) {
    // Pieces weighted towards tags, so many texts hold matches and near misses.
    const std::vector<std::string> pieces{"<", ">", "/", "=", "\"", " ", "\t", "\n", "a", "b", "A", ":", "\u00E9",
                                          "\u00A0", "\u3000", "<a>", "</a>", "<b ", "</b>", "a=\"", "b = \"", "<a x=\"1\">"};
    // A fixed seed and plain remainders give the same texts on every run, so a failure can be
    // repeated.
    std::mt19937 random(20261217);
    // Caps of 1 and 3 are often exceeded; at most 23 pieces can't make a value of 200 characters,
    // so that cap never cuts in.
    for (const std::size_t cap : {1u, 3u, 200u}) {
        const Rx element(elementPattern(cap));
        const Rx attribute(attributePattern(cap));
        for (int round = 0; round < 6000; ++round) {
            std::string text;
            const int length = int(random() % 24);
            for (int i = 0; i < length; ++i) text += pieces[random() % pieces.size()];
            std::vector<std::vector<std::string>> storage;
            ASSERT_EQ(MarkupMatcher::elements(text, cap), expected(element, text, storage)) << "cap " << cap << ": " << text;
            ASSERT_EQ(MarkupMatcher::attributes(text, cap), expected(attribute, text, storage))
                << "cap " << cap << ": " << text;
        }
    }
}

TEST(MarkupMatcher, KnownCases) {
    using M = MarkupMatcher::Match;
    struct Case {
        std::string text;
        std::size_t cap;
        std::vector<M> elements;
    };
    const std::vector<Case> cases{
        {"<TITLE> Storm </TITLE>", 10, {{"TITLE", "Storm"}}},
        {"<a x=\"1\">v</a><b>w</b>", 10, {{"a", "v"}, {"b", "w"}}},
        {"<a>   </a>", 10, {{"a", " "}}},            // all space: the last space is the value
        {"<a></a>", 10, {}},
        {"<a>v</A>", 10, {}},                         // the closing name must be the same
        {"<a>x<y</a>", 10, {}},                       // a value holds no "<"
        {"<a>" + std::string(11, 'x') + "</a>", 10, {}},
        {"<a>\u00E9\u00E9</a>", 2, {{"a", "\u00E9\u00E9"}}},  // caps count code points
        {"<a>\u00A0v\u3000</a>", 10, {{"a", "v"}}},  // ICU's white space is trimmed
        {"<a <b>v</b>", 10, {{"b", "v"}}},
    };
    for (const auto& c : cases) EXPECT_EQ(MarkupMatcher::elements(c.text, c.cap), c.elements) << c.text;
    // The empty ref is skipped because a value needs at least one character, and b is found
    // although no space parts it from x.
    EXPECT_EQ(MarkupMatcher::attributes(R"(exif:GPSLatitude = "48,51.5N" ref="" x="a"b="c")", 200),
              (std::vector<M>{{"exif:GPSLatitude", "48,51.5N"}, {"x", "a"}, {"b", "c"}}));
}

TEST(MarkupMatcher, CraftedTextsStayLinear) {
    // Texts that send a backtracking engine into cubic time finish at once.
    const std::string spaces(200000, ' ');
    // No closing tag follows, so a backtracking engine would try every way to share the spaces
    // between the value and the white space around it.
    EXPECT_TRUE(MarkupMatcher::elements("<a>" + spaces, 4000).empty());
    std::string opens;
    for (int i = 0; i < 50000; ++i) opens += "<a ";
    // Every opening shares the one ">" at the far end, so scanning ahead from each of them anew
    // would take quadratic time.
    EXPECT_TRUE(MarkupMatcher::elements(opens + ">", 4000).empty());
    std::string equals;
    for (int i = 0; i < 50000; ++i) equals += "a = \"b<";
    EXPECT_TRUE(MarkupMatcher::attributes(equals, 200).empty());
}

}  // namespace
}  // namespace velk
