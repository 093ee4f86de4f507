/*
 * Writes counts, decimals and lists for the reader's locale through ICU. A count first goes into
 * its singular or plural format as plain digits, which are then swapped for the locale's grouped
 * form. Integer formatting reuses one formatter per thread, while decimals and lists build theirs
 * on each call. Numbers fall back to NumberText and lists to comma-separated text when ICU reports
 * an error.
 */
#include "VelkCore/Support/Text/Plural.hpp"

#include <unicode/listformatter.h>
#include <unicode/locid.h>
#include <unicode/numberformatter.h>
#include <unicode/unistr.h>

#include <memory>
#include <string>

#include "VelkCore/Support/Text/ICUStrings.hpp"
#include "VelkCore/Support/Text/NumberText.hpp"

namespace velk {

namespace {

// Applies a format with one "%lld" (and "%%" for a percent sign). Formats are
// our own fixed texts; they never reach printf.
std::string applied(std::string_view format, std::string_view number) {
    // The placeholder is tested before "%%", and a percent sign that starts neither is copied as
    // it stands. Text put in for the placeholder is not scanned again.
    std::string out;
    constexpr std::string_view placeholder = "%lld";
    for (std::size_t i = 0; i < format.size();) {
        if (format.substr(i, placeholder.size()) == placeholder) {
            out += number;
            i += placeholder.size();
        } else if (format.substr(i, 2) == "%%") {
            out += '%';
            i += 2;
        } else {
            out += format[i++];
        }
    }
    return out;
}

// The integer formatter of the locale last asked for on this thread: ICU
// loads the locale's data and readies a formatter over its first few uses, so
// counts written one after another share one.
const icu::number::LocalizedNumberFormatter& integerFormatter(const icu::Locale& locale) {
    thread_local std::string name;
    thread_local std::unique_ptr<icu::number::LocalizedNumberFormatter> formatter;
    // Comparing names also catches a change of the default locale. Rebuilding destroys the
    // previous formatter, so the returned reference must not be kept across a call for another
    // locale on the same thread.
    if (!formatter || name != locale.getName()) {
        formatter =
            std::make_unique<icu::number::LocalizedNumberFormatter>(icu::number::NumberFormatter::withLocale(locale));
        name = locale.getName();
    }
    return *formatter;
}

}  // namespace

std::string Plural::grouped(std::int64_t n, std::string_view localeName) {
    icu::Locale locale = localeName.empty() ? icu::Locale::getDefault()
                                            : icu::Locale(std::string(localeName).c_str());
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString text = integerFormatter(locale).formatInt(n, status).toString(status);
    if (U_FAILURE(status)) return NumberText::integer(n);
    return icutext::toUTF8(text);
}

std::string Plural::decimal(double value, int decimals, std::string_view localeName) {
    icu::Locale locale = localeName.empty() ? icu::Locale::getDefault()
                                            : icu::Locale(std::string(localeName).c_str());
    UErrorCode status = U_ZERO_ERROR;
    // A fixed fraction keeps trailing zeros: 2 with one decimal is "2.0" in English.
    icu::UnicodeString text = icu::number::NumberFormatter::withLocale(locale)
                                  .precision(icu::number::Precision::fixedFraction(decimals))
                                  .formatDouble(value, status)
                                  .toString(status);
    if (U_FAILURE(status)) return NumberText::fixed(value, decimals);
    return icutext::toUTF8(text);
}

std::string Plural::count(std::int64_t n, std::string_view one, std::string_view other, std::string_view locale) {
    std::string plain = NumberText::integer(n);
    // Only exactly 1 takes the singular; 0 and -1 take `other`.
    std::string text = applied(n == 1 ? one : other, plain);
    std::string groupedNumber = grouped(n, locale);
    // In English, 1234 with "%lld items" is first "1234 items", then "1,234 items". For 12 the two
    // forms are equal and nothing is replaced. A format without the number, such as "One item",
    // stays as it is when the digits are not found.
    if (groupedNumber != plain) {
        if (auto at = text.find(plain); at != std::string::npos) text.replace(at, plain.size(), groupedNumber);
    }
    return text;
}

std::string localizedList(const std::vector<std::string>& items) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::ListFormatter> formatter(icu::ListFormatter::createInstance(
        icu::Locale::getDefault(), ULISTFMT_TYPE_AND, ULISTFMT_WIDTH_WIDE, status));
    // Without a formatter the items are joined by commas alone, with no word for "and" before the
    // last.
    if (U_FAILURE(status) || !formatter) {
        std::string joined;
        for (std::size_t i = 0; i < items.size(); ++i) joined += (i ? ", " : "") + items[i];
        return joined;
    }
    // The formatter takes one contiguous array of UTF-16 strings, so the items are converted first
    // and kept alive in this vector during the call.
    std::vector<icu::UnicodeString> unicode;
    unicode.reserve(items.size());
    for (const auto& item : items) unicode.push_back(icutext::toUnicode(item));
    icu::UnicodeString result;
    formatter->format(unicode.data(), static_cast<int32_t>(unicode.size()), result, status);
    return icutext::toUTF8(result);
}

}  // namespace velk
