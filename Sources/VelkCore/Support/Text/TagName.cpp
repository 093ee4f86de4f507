/*
 * Derives the key and the storable form of a tag name; both start from its NFC form.
 */
#include "VelkCore/Support/Text/TagName.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "VelkCore/Support/Text/UnicodeText.hpp"

namespace velk::TagName {

std::string key(std::string_view name) {
    return UnicodeText::lowercased(UnicodeText::normalizedNFC(name));
}

std::string clean(std::string_view name) {
    std::string composed = UnicodeText::normalizedNFC(name);
    std::string kept;
    kept.reserve(composed.size());
    const auto* bytes = reinterpret_cast<const uint8_t*>(composed.data());
    int32_t at = 0, length = static_cast<int32_t>(composed.size());
    while (at < length) {
        int32_t start = at;
        UChar32 c;
        U8_NEXT(bytes, at, length, c);
        // Skipped characters are never copied; everything else, ill-formed bytes included, is
        // copied byte for byte.
        if (c == ',') continue;
        if (c >= 0) {
            int8_t type = u_charType(c);
            if (type == U_CONTROL_CHAR || type == U_FORMAT_CHAR) continue;
        }
        kept.append(composed, static_cast<std::size_t>(start), static_cast<std::size_t>(at - start));
    }
    // Trimming comes before cutting, so leading blanks do not use up the 40 characters. The
    // helpers return views into `kept`, hence the copy.
    return std::string(
        UnicodeText::prefixCharacters(UnicodeText::trimmingWhitespacesAndNewlines(kept), maxCharacters));
}

}  // namespace velk::TagName
