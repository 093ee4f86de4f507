/*
 * Trims UTF-8 text and counts its characters as a reader sees them, with ICU for decoding and
 * boundaries. Both trimming functions hand a predicate to one shared loop, which works on whole
 * code points and returns a view into the caller's buffer. That buffer must therefore outlive the
 * result.
 */
#include "VelkCore/Model/Records/RecordText.hpp"

#include <unicode/brkiter.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <memory>

namespace velk::RecordText {
namespace {

bool isWhitespaceOrNewline(UChar32 c) {
    switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: case 0x85: case 0xA0:
    case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
        return true;
    default:
        // Covers the typographic spaces; the zero-width space U+200B lies just outside and is
        // kept.
        return c >= 0x2000 && c <= 0x200A;
    }
}

// Decodes the code point that starts at `i`; malformed bytes count as one non-space unit.
UChar32 decodeAt(std::string_view text, std::size_t& i) {
    UChar32 c = 0;
    auto index = static_cast<int32_t>(i);
    // U8_NEXT moves the index past what it read and yields a negative value for malformed bytes,
    // which matches no space, so trimming stops there. `i` must be below the size.
    U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), index, static_cast<int32_t>(text.size()), c);
    i = static_cast<std::size_t>(index);
    return c;
}

template <class Predicate>
std::string_view trim(std::string_view text, Predicate isTrimmed) {
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t next = start;
        if (!isTrimmed(decodeAt(text, next))) break;
        start = next;
    }
    std::size_t end = text.size();
    // Stopping at `start` makes text that is all spaces end as an empty view.
    while (end > start) {
        // Step back to the first byte of the last code point.
        std::size_t first = end - 1;
        while (first > start && (static_cast<unsigned char>(text[first]) & 0xC0) == 0x80) --first;
        std::size_t probe = first;
        const UChar32 c = decodeAt(text, probe);
        // Unless decoding ends exactly at `end`, the tail is broken UTF-8 and stays untouched.
        if (probe != end || !isTrimmed(c)) break;
        end = first;
    }
    return text.substr(start, end - start);
}

}  // namespace

std::string_view trimWhitespaceAndNewlines(std::string_view text) {
    return trim(text, isWhitespaceOrNewline);
}

std::string_view trimSpacesAndTabs(std::string_view text) {
    return trim(text, [](UChar32 c) { return c == ' ' || c == '\t'; });
}

std::size_t characterCount(std::string_view text) {
    bool ascii = true;
    for (char ch : text) {
        // CR LF is one character, so only plain printable-range bytes take the fast path.
        if (static_cast<unsigned char>(ch) >= 0x80 || ch == '\r') {
            ascii = false;
            break;
        }
    }
    // In plain ASCII without CR each byte is one character, which saves creating an iterator.
    if (ascii) return text.size();
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    const icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    // Without an iterator the count falls back to code points, so "e" with a combining accent
    // counts as 2 instead of 1.
    if (U_FAILURE(status) || !it) return static_cast<std::size_t>(unicode.countChar32());
    it->setText(unicode);
    std::size_t count = 0;
    // The iterator reads `unicode` while stepping. Each next() gives the end of one character, so
    // the steps are the count.
    for (int32_t p = it->next(); p != icu::BreakIterator::DONE; p = it->next()) ++count;
    return count;
}

std::string asciiUpper(std::string_view text) {
    std::string out(text);
    // Bytes of multi-byte characters are left alone, so the UTF-8 and the length are preserved.
    for (char& ch : out)
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    return out;
}

}  // namespace velk::RecordText
