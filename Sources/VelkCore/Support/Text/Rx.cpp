/*
 * Wraps ICU's regular expressions for UTF-8 callers. The constructor compiles the pattern once,
 * and copies of an Rx share it. Each search converts the text to UTF-16 and, except for replacing,
 * walks the matches through eachMatch with a callback that collects, stops or reports. ICU
 * failures during a search are not reported: the walk ends early, or the text comes back
 * unreplaced.
 */
#include "VelkCore/Support/Text/Rx.hpp"

#include <unicode/regex.h>
#include <unicode/utf8.h>

#include <cstdio>
#include <cstdlib>

#include "VelkCore/Support/Text/ICUStrings.hpp"

namespace velk {

// A compiled pattern is immutable; every search makes its own matcher.
struct Rx::Compiled {
    std::unique_ptr<icu::RegexPattern> pattern;
};

namespace {

// Rx has its own option bits, so each one is translated by name; the numbers must not be passed to
// ICU directly.
uint32_t icuFlags(std::uint32_t options) {
    uint32_t flags = 0;
    if (options & Rx::caseInsensitive) flags |= UREGEX_CASE_INSENSITIVE;
    if (options & Rx::allowCommentsAndWhitespace) flags |= UREGEX_COMMENTS;
    if (options & Rx::ignoreMetacharacters) flags |= UREGEX_LITERAL;
    if (options & Rx::dotMatchesLineSeparators) flags |= UREGEX_DOTALL;
    if (options & Rx::anchorsMatchLines) flags |= UREGEX_MULTILINE;
    if (options & Rx::useUnixLineSeparators) flags |= UREGEX_UNIX_LINES;
    if (options & Rx::useUnicodeWordBoundaries) flags |= UREGEX_UWORD;
    return flags;
}

[[noreturn]] void badPattern(std::string_view pattern, UErrorCode status) {
    // A string_view need not end in a zero, so the length is given as the precision.
    std::fprintf(stderr, "Invalid regular expression \"%.*s\": %s\n", static_cast<int>(pattern.size()),
                 pattern.data(), u_errorName(status));
    std::abort();
}

// Walks every match of `pattern` in `text`, handing the matcher to `body`.
template <class Body>
void eachMatch(const icu::RegexPattern& pattern, const icu::UnicodeString& text, Body body) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(pattern.matcher(text, status));
    if (U_FAILURE(status) || !matcher) return;
    // find() continues after the previous match. `body` returns false to end the walk early. The
    // matcher refers to `text` without copying it, so `text` must live until this function
    // returns.
    while (matcher->find(status) && U_SUCCESS(status)) {
        if (!body(*matcher)) return;
    }
}

}  // namespace

Rx::Rx(std::string_view pattern, std::uint32_t options) {
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError{};
    auto compiled = std::make_shared<Compiled>();
    compiled->pattern.reset(
        icu::RegexPattern::compile(icutext::toUnicode(pattern), icuFlags(options), parseError, status));
    if (U_FAILURE(status) || !compiled->pattern) badPattern(pattern, status);
    regex = std::move(compiled);
}

std::vector<Rx::Range> Rx::ranges(std::string_view text) const {
    std::vector<Range> found;
    eachMatch(*regex->pattern, icutext::toUnicode(text), [&](icu::RegexMatcher& m) {
        UErrorCode status = U_ZERO_ERROR;
        int64_t start = m.start64(status), end = m.end64(status);
        // ICU gives start and end; a Range holds start and length, so a match from 2 to 5 is
        // stored as {2, 3}.
        if (U_SUCCESS(status)) found.push_back({start, end - start});
        return true;
    });
    return found;
}

bool Rx::hasMatch(std::string_view text) const {
    bool any = false;
    eachMatch(*regex->pattern, icutext::toUnicode(text), [&](icu::RegexMatcher&) {
        any = true;
        // One match settles the answer, so the walk stops here.
        return false;
    });
    return any;
}

std::string Rx::replacing(std::string_view text, std::string_view replacement) const {
    UErrorCode status = U_ZERO_ERROR;
    // The input needs a name: the matcher keeps a reference to it, and a temporary would be gone
    // before replaceAll reads it.
    icu::UnicodeString input = icutext::toUnicode(text);
    std::unique_ptr<icu::RegexMatcher> matcher(regex->pattern->matcher(input, status));
    if (U_FAILURE(status) || !matcher) return std::string(text);
    icu::UnicodeString result = matcher->replaceAll(icutext::toUnicode(replacement), status);
    return U_FAILURE(status) ? std::string(text) : icutext::toUTF8(result);
}

std::vector<std::vector<std::string>> Rx::matches(std::string_view text) const {
    std::vector<std::vector<std::string>> found;
    eachMatch(*regex->pattern, icutext::toUnicode(text), [&](icu::RegexMatcher& m) {
        std::vector<std::string> groups;
        // groupCount() leaves out group 0, the whole match, hence `<=`. Matching "(a)|(b)" against
        // "b" gives {"b", "", "b"}.
        for (int32_t group = 0; group <= m.groupCount(); ++group) {
            UErrorCode status = U_ZERO_ERROR;
            icu::UnicodeString part = m.group(group, status);
            groups.push_back(U_SUCCESS(status) ? icutext::toUTF8(part) : std::string());
        }
        found.push_back(std::move(groups));
        return true;
    });
    return found;
}

void Rx::forEachMatch(std::string_view text, const std::function<void(std::string_view)>& body) const {
    // Matches come in UTF-16 offsets, in increasing order: one forward walk
    // over the UTF-8 text finds their bytes.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t byte = 0;
    std::int64_t unit = 0;
    // `byte` and `unit` mark the same place in both encodings and only move forward. In "é1" the
    // match "1" starts at unit 1, which is byte 2, because "é" takes two bytes but one unit. A
    // character beyond U+FFFF takes four bytes and two units.
    auto advanceTo = [&](std::int64_t target) {
        while (unit < target && byte < length) {
            UChar32 c;
            U8_NEXT_OR_FFFD(bytes, byte, length, c);
            unit += U16_LENGTH(c);
        }
        return byte;
    };
    eachMatch(*regex->pattern, icutext::toUnicode(text), [&](icu::RegexMatcher& m) {
        UErrorCode status = U_ZERO_ERROR;
        const int64_t start = m.start64(status), end = m.end64(status);
        if (U_FAILURE(status)) return true;
        // The start must be converted before the end, as the walk cannot go back.
        const std::int32_t from = advanceTo(start);
        const std::int32_t to = advanceTo(end);
        body(text.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from)));
        return true;
    });
}

}  // namespace velk
