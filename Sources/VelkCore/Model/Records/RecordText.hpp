#pragma once

#include <string>
#include <string_view>

// Small text helpers shared by the record readers. Internal to the records.
namespace velk::RecordText {

// Removes Unicode white space and line breaks from both ends.
std::string_view trimWhitespaceAndNewlines(std::string_view text);
// Removes spaces and tabs (not line breaks) from both ends.
std::string_view trimSpacesAndTabs(std::string_view text);
// Number of user-perceived characters (grapheme clusters).
std::size_t characterCount(std::string_view text);
// ASCII-only lower and upper case: enough for the fixed letters these readers look for.
std::string asciiUpper(std::string_view text);

}  // namespace velk::RecordText
