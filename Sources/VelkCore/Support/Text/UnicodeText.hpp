#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

// Unicode-aware text helpers shared by the model. Invalid UTF-8 never fails:
// it is read as U+FFFD where a function has to decode it.
namespace velk::UnicodeText {

// Full Unicode lower case, the same in every locale.
std::string lowercased(std::string_view text);
// Whether two texts are equal after full case folding, the same in every locale.
bool equalIgnoringCase(std::string_view a, std::string_view b);
// Canonical composition (NFC), so that equal-looking names key alike.
std::string normalizedNFC(std::string_view text);

// Without spaces (general category Zs) and tabs at both ends.
std::string_view trimmingWhitespaces(std::string_view text);
// Without white space and line breaks (the White_Space property) at both ends.
std::string_view trimmingWhitespacesAndNewlines(std::string_view text);
// Without line breaks (LF, VT, FF, CR, NEL, LS, PS) at both ends; spaces stay.
std::string_view trimmingNewlines(std::string_view text);

// Number of user-perceived characters (grapheme clusters).
std::size_t characterCount(std::string_view text);
// The first `count` user-perceived characters.
std::string_view prefixCharacters(std::string_view text, std::size_t count);

bool isValidUTF8(std::string_view text);

// The text of a fixed-size C character buffer (as system calls fill them):
// the bytes before the first zero, or all of them; empty when not UTF-8.
std::string fromCChars(std::span<const char> buffer);

}  // namespace velk::UnicodeText
