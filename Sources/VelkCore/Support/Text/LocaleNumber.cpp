/*
 * Writes and reads numbers through ICU in the default locale, which is looked up again on each
 * call, so a changed default takes effect at once. Writing falls back to NumberText when ICU
 * reports an error. Reading has no such fallback and returns nothing instead.
 */
#include "VelkCore/Support/Text/LocaleNumber.hpp"

#include <unicode/fmtable.h>
#include <unicode/locid.h>
#include <unicode/measunit.h>
#include <unicode/numberformatter.h>
#include <unicode/numfmt.h>
#include <unicode/parsepos.h>

#include <cmath>
#include <memory>

#include "VelkCore/Support/Text/ICUStrings.hpp"
#include "VelkCore/Support/Text/NumberText.hpp"
#include "VelkCore/Support/Text/UnicodeText.hpp"

namespace velk {

std::string LocaleNumber::decimal(double value, int maxFractionDigits) {
    UErrorCode status = U_ZERO_ERROR;
    const auto formatter = icu::number::NumberFormatter::withLocale(icu::Locale::getDefault())
                                   .precision(icu::number::Precision::minMaxFraction(0, maxFractionDigits));
    const icu::UnicodeString text = formatter.formatDouble(value, status).toString(status);
    // The fallback keeps trailing zeros: 1.5 with three digits gives "1.500" here, where ICU gives
    // "1.5" in English.
    if (U_FAILURE(status)) return NumberText::fixed(value, maxFractionDigits);
    return icutext::toUTF8(text);
}

std::string LocaleNumber::percent(double fraction) {
    UErrorCode status = U_ZERO_ERROR;
    // The percent unit only adds the sign, so the scale has to multiply by 100: 0.256 becomes 25.6
    // and is rounded to "26%" in English.
    const auto formatter = icu::number::NumberFormatter::withLocale(icu::Locale::getDefault())
                                   .unit(icu::MeasureUnit::getPercent())
                                   .scale(icu::number::Scale::powerOfTen(2))
                                   .precision(icu::number::Precision::integer());
    const icu::UnicodeString text = formatter.formatDouble(fraction, status).toString(status);
    if (U_FAILURE(status)) return NumberText::fixed(fraction * 100, 0) + "%";
    return icutext::toUTF8(text);
}

std::optional<double> LocaleNumber::parseDecimal(std::string_view text) {
    const std::string_view trimmed = UnicodeText::trimmingWhitespacesAndNewlines(text);
    if (trimmed.empty()) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::NumberFormat> format(icu::NumberFormat::createInstance(icu::Locale::getDefault(), status));
    if (U_FAILURE(status) || !format) return std::nullopt;
    format->setLenient(false);
    const icu::UnicodeString input = icutext::toUnicode(trimmed);
    icu::Formattable result;
    icu::ParsePosition position(0);
    format->parse(input, result, position);
    // ICU stops without an error at the first character it cannot use: "12abc" ends at index 2 of
    // 5. Comparing with the full length is what rejects trailing text; both are counted in UTF-16
    // units.
    if (position.getErrorIndex() >= 0 || position.getIndex() != input.length()) return std::nullopt;
    // The parse may have stored an integer; getDouble converts it.
    const double value = result.getDouble(status);
    if (U_FAILURE(status) || !std::isfinite(value)) return std::nullopt;
    return value;
}

}  // namespace velk
