/*
 * Builds a tag's key by composing first and lowercasing the result.
 */
#include "VelkCore/Support/Text/TagKey.hpp"

#include "VelkCore/Support/Text/UnicodeText.hpp"

namespace velk {

std::string tagKey(std::string_view text) { return UnicodeText::lowercased(UnicodeText::normalizedNFC(text)); }

}  // namespace velk
