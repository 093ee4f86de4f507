/*
 * Implements the text helpers on top of ICU. Lowercasing and normalizing return early for pure
 * ASCII and otherwise go through UTF-16. Trimming and character counting work on the UTF-8 bytes
 * themselves, so they can return views into the caller's text, which must outlive them. The three
 * trimming functions share one template, and counting and prefixing share one walk over grapheme
 * boundaries.
 */
#include "VelkCore/Support/Text/UnicodeText.hpp"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <memory>

#include "VelkCore/Support/Text/ICUStrings.hpp"

namespace velk::UnicodeText {

namespace {

using icutext::toUnicode;
using icutext::toUTF8;

bool isASCII(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Moves inward from both ends, one code point at a time, while `isSpace` accepts it. An ill-formed
// byte decodes as negative and stops the trimming, so it is kept. When everything is space,
// `start` reaches the end, the second loop does not run and the result is empty.
template <class IsSpace>
std::string_view trimming(std::string_view text, IsSpace isSpace) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    auto length = static_cast<int32_t>(text.size());
    int32_t start = 0;
    while (start < length) {
        int32_t next = start;
        UChar32 c;
        U8_NEXT(bytes, next, length, c);
        if (c < 0 || !isSpace(c)) break;
        start = next;
    }
    int32_t end = length;
    while (end > start) {
        int32_t previous = end;
        UChar32 c;
        U8_PREV(bytes, start, previous, c);
        if (c < 0 || !isSpace(c)) break;
        end = previous;
    }
    return text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
}

// Creating a break iterator loads rules; each thread keeps one.
icu::BreakIterator* characterBreaks() {
    // A break iterator carries its text and position, so threads cannot share one. A failed
    // creation is kept as null, and walkCharacters then falls back to code points.
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> made(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status)) made.reset();
        return made;
    }();
    return iterator.get();
}

// Walks grapheme boundaries over the UTF-8 bytes themselves, so every
// boundary is a byte offset. Stops after `limit` characters.
template <class OnBoundary>
void walkCharacters(std::string_view text, std::size_t limit, OnBoundary onBoundary) {
    icu::BreakIterator* breaks = characterBreaks();
    UErrorCode status = U_ZERO_ERROR;
    UText* utext = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    if (!breaks || U_FAILURE(status)) {
        // No break data: count code points, the nearest safe unit.
        const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
        int32_t at = 0, length = static_cast<int32_t>(text.size());
        for (std::size_t n = 0; at < length && n < limit; ++n) {
            U8_FWD_1(bytes, at, length);
            onBoundary(static_cast<std::size_t>(at));
        }
        utext_close(utext);
        return;
    }
    breaks->setText(utext, status);
    breaks->first();
    // The boundary at 0 is not reported; each call gives the end of one character. For "e", U+0301
    // and "x" the offsets are 3 and 4, since the accent takes two bytes and joins the "e".
    for (std::size_t n = 0; n < limit; ++n) {
        int32_t next = breaks->next();
        if (next == icu::BreakIterator::DONE) break;
        onBoundary(static_cast<std::size_t>(next));
    }
    // Detach the iterator from the text before the text goes away.
    static const icu::UnicodeString nothing;
    breaks->setText(nothing);
    utext_close(utext);
}

}  // namespace

std::string lowercased(std::string_view text) {
    if (isASCII(text)) {
        std::string out(text);
        for (char& c : out) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
        return out;
    }
    // The root locale keeps the result independent of the user's language: "I" becomes "i" under
    // Turkish settings too.
    return toUTF8(toUnicode(text).toLower(icu::Locale::getRoot()));
}

bool equalIgnoringCase(std::string_view a, std::string_view b) {
    // Full folding can change lengths, so "ß" equals "ss".
    return toUnicode(a).caseCompare(toUnicode(b), U_FOLD_CASE_DEFAULT) == 0;
}

std::string normalizedNFC(std::string_view text) {
    // ASCII text is already in NFC.
    if (isASCII(text)) return std::string(text);
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) return std::string(text);
    icu::UnicodeString normalized = nfc->normalize(toUnicode(text), status);
    return U_FAILURE(status) ? std::string(text) : toUTF8(normalized);
}

std::string_view trimmingWhitespaces(std::string_view text) {
    // Tab is a control character, not a Zs one, so it is named separately.
    return trimming(text, [](UChar32 c) { return c == '\t' || u_charType(c) == U_SPACE_SEPARATOR; });
}

std::string_view trimmingWhitespacesAndNewlines(std::string_view text) {
    return trimming(text, [](UChar32 c) { return u_isUWhiteSpace(c) != 0; });
}

std::string_view trimmingNewlines(std::string_view text) {
    return trimming(text, [](UChar32 c) { return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029; });
}

std::size_t characterCount(std::string_view text) {
    std::size_t count = 0;
    // A character takes at least one byte, so the byte length is a limit that never cuts the count
    // short.
    walkCharacters(text, text.size(), [&](std::size_t) { ++count; });
    return count;
}

std::string_view prefixCharacters(std::string_view text, std::size_t count) {
    // Ends up at the last boundary reported: 0 for a count of 0, the whole text when it has fewer
    // characters than asked.
    std::size_t end = 0;
    walkCharacters(text, count, [&](std::size_t boundary) { end = boundary; });
    return text.substr(0, end);
}

bool isValidUTF8(std::string_view text) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    int32_t at = 0, length = static_cast<int32_t>(text.size());
    while (at < length) {
        UChar32 c;
        U8_NEXT(bytes, at, length, c);
        if (c < 0) return false;
    }
    return true;
}

std::string fromCChars(std::span<const char> buffer) {
    std::string_view text(buffer.data(), buffer.size());
    // Without a zero, find gives npos and substr keeps the whole buffer.
    text = text.substr(0, text.find('\0'));
    return isValidUTF8(text) ? std::string(text) : std::string();
}

}  // namespace velk::UnicodeText
