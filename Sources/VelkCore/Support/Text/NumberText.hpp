#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Locale-independent number text. The UI toolkit sets the process locale from
// the user's, so printf-style formatting would write "120,000" for a German
// user; every fixed format of the system goes through these instead.
namespace velk::NumberText {

// Shortest text that reads back to the same double ("0.1", "120", "1e+300").
std::string shortest(double value);
// Fixed notation with `decimals` digits after the point, like "%.3f" in the C locale.
std::string fixed(double value, int decimals);
// Signed fixed notation, like "%+.1f": always a sign, "+0.0" for zero.
std::string signedFixed(double value, int decimals);
std::string integer(std::int64_t value);
// Decimal integer zero-padded to at least `width` characters, sign included, like "%02d".
std::string padded(std::int64_t value, int width);

// Whole text must be a number: no spaces, no trailing characters. A leading
// "+" is accepted for integers.
std::optional<std::int64_t> parseInt(std::string_view text);
std::optional<double> parseDouble(std::string_view text);

}  // namespace velk::NumberText
