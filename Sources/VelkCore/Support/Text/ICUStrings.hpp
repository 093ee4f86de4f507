#pragma once

// Conversions between our UTF-8 strings and ICU's UTF-16 strings. Include
// only from .cpp files: it pulls in ICU headers.
#include <unicode/unistr.h>

#include <string>
#include <string_view>

namespace velk::icutext {

inline icu::UnicodeString toUnicode(std::string_view text) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

inline std::string toUTF8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

}  // namespace velk::icutext
