/*
 * Scales a byte count by thousands, lets ICU write the scaled number for the locale, and appends
 * an English unit. Counts below 1000 either way skip the scaling and are spelled out in bytes. If
 * ICU reports an error, the number falls back to the locale-independent NumberText form.
 */
#include "VelkCore/Support/Text/ByteCountText.hpp"

#include <unicode/locid.h>
#include <unicode/numberformatter.h>

#include <array>
#include <cmath>

#include "VelkCore/Support/Text/ICUStrings.hpp"
#include "VelkCore/Support/Text/NumberText.hpp"

namespace velk {

namespace {

std::string formatted(double value, int maxDecimals, std::string_view localeName) {
    const icu::Locale locale =
        localeName.empty() ? icu::Locale::getDefault() : icu::Locale(std::string(localeName).c_str());
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString text = icu::number::NumberFormatter::withLocale(locale)
                                        .precision(icu::number::Precision::maxFraction(maxDecimals))
                                        .formatDouble(value, status)
                                        .toString(status);
    if (U_FAILURE(status)) return NumberText::fixed(value, maxDecimals);
    return icutext::toUTF8(text);
}

}  // namespace

std::string fileSizeText(std::int64_t bytes, std::string_view locale) {
    if (bytes < 1000 && bytes > -1000) {
        return formatted(static_cast<double>(bytes), 0, locale) + (bytes == 1 ? " byte" : " bytes");
    }
    static constexpr std::array<const char*, 6> units = {"KB", "MB", "GB", "TB", "PB", "EB"};
    double value = static_cast<double>(bytes) / 1000;
    std::size_t unit = 0;
    // The bound is 999.5 because kilobytes are rounded to whole numbers: 999,600 bytes is 999.6,
    // which would read as 1,000 KB. Divided once more it is 0.9996, shown as "1 MB".
    while (std::fabs(value) >= 999.5 && unit + 1 < units.size()) {
        value /= 1000;
        ++unit;
    }
    const int decimals = unit == 0 ? 0 : unit == 1 ? 1 : 2;
    return formatted(value, decimals, locale) + " " + units[unit];
}

}  // namespace velk
