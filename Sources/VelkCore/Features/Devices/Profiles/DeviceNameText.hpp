#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The text tests the device naming rules share, so validation, the layout and
// the name checks judge a name alike.
namespace velk::DeviceNameText {

// Any scalar of the categories Cc or Cf (controls and format characters).
bool hasControlCharacter(std::string_view text);
// Length in UTF-16 code units, the unit of the drive's name limit.
std::size_t utf16Length(std::string_view text);
// Accents taken off: "Ç" becomes "C", "é" becomes "e".
std::string foldingDiacritics(std::string_view text);
// Full Unicode upper case, the same in every locale.
std::string uppercased(std::string_view text);
// Whether any scalar is a letter of any script.
bool hasLetter(std::string_view text);
// The text as Unicode scalars (invalid UTF-8 as U+FFFD), and back.
std::u32string scalars(std::string_view text);
std::string fromScalars(std::u32string_view scalars);

// Whether `text` begins with `prefix`, compared in whole characters ignoring
// case; the rest after as many characters as the prefix has.
bool startsIgnoringCase(std::string_view text, std::string_view prefix, std::string_view* rest);

}  // namespace velk::DeviceNameText
