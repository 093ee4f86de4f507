/*
 * Turns seconds into the text shown for lengths, positions and relative dates. The duration,
 * timestamp and clock forms split a number of seconds with integer arithmetic and differ in where
 * they round or cut, while date picks a unit and leaves the wording to ICU. The play line is built
 * on top of date. The three splitting functions test for non-finite input before any cast to an
 * integer, because such a cast would be undefined.
 */
#include "VelkStudio/Composition/Format.hpp"

#include <unicode/locid.h>
#include <unicode/reldatefmt.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/Support/Text/ICUStrings.hpp"
#include "VelkCore/Support/Text/NumberText.hpp"
#include "VelkCore/Support/Text/Plural.hpp"
#include "VelkCore/Features/Library/List/Filtering/LibraryFilter.hpp"

namespace velk::Format {

namespace {

std::string twoDigits(std::int64_t value) {
    return NumberText::padded(value, 2);
}

std::int64_t roundedAway(double value) {
    return static_cast<std::int64_t>(std::round(value));  // std::round rounds half away from zero
}

// Expects tenths that are not negative: 123 splits into 12 and 3 and gives "12.3".
std::string withOneDecimal(std::int64_t tenths) {
    return NumberText::integer(tenths / 10) + "." + NumberText::integer(tenths % 10);
}

}  // namespace

std::string duration(double seconds) {
    if (!std::isfinite(seconds) || seconds <= 0) return "";
    if (seconds < 10) {
        const std::int64_t n = roundedAway(seconds * 100);
        return NumberText::integer(n / 100) + "." + twoDigits(n % 100) + "s";
    }
    // The minute and hour forms cut the fraction instead of rounding it: 187.9 becomes 187 and
    // reads "3:07".
    const auto s = static_cast<std::int64_t>(seconds);
    const std::int64_t m = (s / 60) % 60, h = s / 3600;
    if (s < 60) return withOneDecimal(roundedAway(seconds * 10)) + "s";
    if (s < 3600) return NumberText::integer(m) + ":" + twoDigits(s % 60);
    return NumberText::integer(h) + ":" + twoDigits(m) + ":" + twoDigits(s % 60);
}

std::string timestamp(double seconds) {
    const double x = std::isfinite(seconds) && seconds > 0 ? seconds : 0;
    const auto s = static_cast<std::int64_t>(x);
    if (s < 3600) return NumberText::integer(s / 60) + ":" + twoDigits(s % 60);
    return NumberText::integer(s / 3600) + ":" + twoDigits((s / 60) % 60) + ":" + twoDigits(s % 60);
}

std::string clock(double seconds) {
    // Rounding to milliseconds first lets a carry reach the minutes: 59.9996 becomes 60000 ms and
    // reads "1:00.000". There is no hour part, so one hour reads "60:00.000".
    const std::int64_t ms = std::isfinite(seconds) ? roundedAway(seconds * 1000) : 0;
    const std::int64_t minutes = ms / 60000;
    return NumberText::integer(minutes) + ":" + twoDigits(ms / 1000 - minutes * 60) + "." +
           NumberText::padded(ms % 1000, 3);
}

std::string date(std::optional<double> seconds, std::optional<double> now) {
    if (!seconds) return "never";
    const double delta = *seconds - now.value_or(currentTimeSeconds());
    const double size = std::fabs(delta);
    // The largest unit that fits, as a named relative date picks it.
    struct Unit {
        double seconds;
        URelativeDateTimeUnit unit;
    };
    // Must stay sorted from largest to smallest, since the loop stops at the first unit that fits.
    // Months count as 30 days and years as 365, so 364 days ago comes out as 12 months.
    static constexpr Unit units[] = {
        {365.0 * 86400, UDAT_REL_UNIT_YEAR}, {30.0 * 86400, UDAT_REL_UNIT_MONTH}, {7.0 * 86400, UDAT_REL_UNIT_WEEK},
        {86400, UDAT_REL_UNIT_DAY},          {3600, UDAT_REL_UNIT_HOUR},          {60, UDAT_REL_UNIT_MINUTE},
    };
    double offset = std::trunc(delta);
    URelativeDateTimeUnit unit = UDAT_REL_UNIT_SECOND;
    for (const Unit& candidate : units) {
        if (size >= candidate.seconds) {
            // Cutting toward zero counts full units only and keeps the sign: 90000 s ago is about
            // -1.04 days, so -1, which English words as "yesterday".
            offset = std::trunc(delta / candidate.seconds);
            unit = candidate.unit;
            break;
        }
    }
    // Made once per thread and locale: the table asks for a date per row.
    thread_local std::string formatterLocale;
    thread_local std::unique_ptr<icu::RelativeDateTimeFormatter> formatter;
    const icu::Locale& locale = icu::Locale::getDefault();
    UErrorCode status = U_ZERO_ERROR;
    if (!formatter || formatterLocale != locale.getName()) {
        formatter = std::make_unique<icu::RelativeDateTimeFormatter>(locale, nullptr, UDAT_STYLE_LONG,
                                                                     UDISPCTX_CAPITALIZATION_NONE, status);
        formatterLocale = locale.getName();
        // A failed construction leaves no formatter behind, so this call returns "" and the next
        // one tries again.
        if (U_FAILURE(status)) formatter.reset();
    }
    if (!formatter) return "";
    icu::UnicodeString text;
    formatter->format(offset, unit, text, status);
    if (U_FAILURE(status)) return "";
    return icutext::toUTF8(text);
}

std::string playLine(const SampleRecord& record, std::optional<double> now) {
    if (record.playCount < 1) return "Never heard";
    const std::string last = " \u00B7 last heard " + date(record.lastPlayed, now);
    if (record.playCount == 1) return "Heard once" + last;
    return "Heard " + Plural::count(record.playCount, "%lld time", "%lld times") + last;
}

}  // namespace velk::Format
