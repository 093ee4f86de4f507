/*
 * Supplies the Unicode steps that device naming needs on UTF-8 text, built on ICU. eachScalar
 * decodes the text for the scans and for scalars, so they agree on how malformed bytes are read.
 * Folding and upper-casing go through ICU's UTF-16 strings and back instead.
 */
#include "VelkCore/Features/Devices/Profiles/DeviceNameText.hpp"

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include "VelkCore/Support/Text/ICUStrings.hpp"
#include "VelkCore/Support/Text/UnicodeText.hpp"

namespace velk::DeviceNameText {
namespace {

// Calls visit with one scalar after another until it returns false. U8_NEXT moves the position
// itself and yields a negative value for malformed bytes, which visit receives as U+FFFD.
template <class Visit>
void eachScalar(std::string_view text, Visit visit) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    int32_t at = 0;
    while (at < length) {
        UChar32 c;
        U8_NEXT(bytes, at, length, c);
        if (!visit(c < 0 ? 0xFFFD : c)) return;
    }
}

}  // namespace

bool hasControlCharacter(std::string_view text) {
    bool found = false;
    eachScalar(text, [&](UChar32 c) {
        const auto type = u_charType(c);
        // Format characters count too, such as the invisible zero-width joiner U+200D. Stopping at
        // the first hit matters, since the next scalar would overwrite found.
        found = type == U_CONTROL_CHAR || type == U_FORMAT_CHAR;
        return !found;
    });
    return found;
}

std::size_t utf16Length(std::string_view text) {
    std::size_t units = 0;
    eachScalar(text, [&](UChar32 c) {
        // Scalars above U+FFFF take a surrogate pair, so U+1F600 counts as 2.
        units += c > 0xFFFF ? 2 : 1;
        return true;
    });
    return units;
}


// Decomposes, drops the non-spacing marks and recomposes: "é" splits into "e" and U+0301, and "e"
// remains. A letter without a decomposition, such as "ø", stays as it is. If ICU fails before the
// marks are removed, the text comes back unchanged.
std::string foldingDiacritics(std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) return std::string(text);
    const icu::UnicodeString decomposed = nfd->normalize(icutext::toUnicode(text), status);
    if (U_FAILURE(status)) return std::string(text);
    icu::UnicodeString bare;
    for (int32_t i = 0; i < decomposed.length();) {
        const UChar32 c = decomposed.char32At(i);
        if (u_charType(c) != U_NON_SPACING_MARK) bare.append(c);
        i += U16_LENGTH(c);
    }
    const icu::UnicodeString composed = nfc->normalize(bare, status);
    return U_FAILURE(status) ? icutext::toUTF8(bare) : icutext::toUTF8(composed);
}

std::string uppercased(std::string_view text) {
    // The root locale keeps the result independent of the system language; Turkish rules would
    // turn "i" into a dotted capital.
    return icutext::toUTF8(icutext::toUnicode(text).toUpper(icu::Locale::getRoot()));
}

bool hasLetter(std::string_view text) {
    bool found = false;
    eachScalar(text, [&](UChar32 c) {
        found = u_isalpha(c) != 0;
        return !found;
    });
    return found;
}

std::u32string scalars(std::string_view text) {
    std::u32string out;
    eachScalar(text, [&](UChar32 c) {
        out.push_back(static_cast<char32_t>(c));
        return true;
    });
    return out;
}

std::string fromScalars(std::u32string_view scalars) {
    std::string out;
    for (const char32_t c : scalars) {
        uint8_t bytes[4];
        int32_t length = 0;
        UBool failed = false;
        U8_APPEND(bytes, length, 4, static_cast<UChar32>(c), failed);
        // Values that UTF-8 cannot encode, such as surrogates, are left out.
        if (!failed) out.append(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length));
    }
    return out;
}

// Compares by characters and not bytes, because the two cases of a letter can differ in UTF-8
// length. rest is set only on a match and points into text, so it must not outlive it.
bool startsIgnoringCase(std::string_view text, std::string_view prefix, std::string_view* rest) {
    const std::size_t count = UnicodeText::characterCount(prefix);
    if (UnicodeText::characterCount(text) < count) return false;
    const std::string_view head = UnicodeText::prefixCharacters(text, count);
    if (!UnicodeText::equalIgnoringCase(head, prefix)) return false;
    if (rest) *rest = text.substr(head.size());
    return true;
}

}  // namespace velk::DeviceNameText
