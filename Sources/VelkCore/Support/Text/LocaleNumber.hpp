#pragma once

#include <optional>
#include <string>
#include <string_view>

// Decimal numbers as the user reads and types them: the default locale's
// separators, through ICU. Fixed formats of the system use NumberText instead.
namespace velk::LocaleNumber {

// The value with between 0 and `maxFractionDigits` fraction digits, rounded
// half-even, grouped as the locale groups ("1,234.5").
std::string decimal(double value, int maxFractionDigits);

// A fraction as a whole percentage in the locale's notation (0.5: "50%").
std::string percent(double fraction);

// The whole text read as one decimal number in the default locale, strictly
// (a grouping separator must sit where the locale puts one, so "1,5" is not
// fifteen in English). Surrounding white space is allowed; anything else left
// over, an empty text, or a result that is not finite gives none.
std::optional<double> parseDecimal(std::string_view text);

}  // namespace velk::LocaleNumber
