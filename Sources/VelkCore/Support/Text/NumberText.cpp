/*
 * Builds number text on std::to_chars and std::from_chars, which ignore the process locale. The
 * floating-point writers share one buffer helper, and signed text is fixed text with a plus added
 * where needed. The parsers accept a text only when the conversion succeeds and uses every
 * character.
 */
#include "VelkCore/Support/Text/NumberText.hpp"

#include <charconv>
#include <cmath>
#include <system_error>

namespace velk::NumberText {

namespace {
std::string toChars(double value, std::chars_format fmt, int precision, bool usePrecision) {
    // The largest double has 309 digits before the point, so with sign and point there is room for
    // 89 decimals.
    char buf[400];
    // Without a precision, to_chars picks the shortest text that reads back to the same value, and
    // `fmt` is not used.
    auto res = usePrecision ? std::to_chars(buf, buf + sizeof buf, value, fmt, precision)
                            : std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, res.ptr);
}
}  // namespace

std::string shortest(double value) { return toChars(value, std::chars_format::general, 0, false); }

std::string fixed(double value, int decimals) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    return toChars(value, std::chars_format::fixed, decimals, true);
}

std::string signedFixed(double value, int decimals) {
    std::string text = fixed(value, decimals);
    // The sign comes from the text, not the value: -0.04 at one decimal is "-0.0" and keeps its
    // minus.
    if (!text.empty() && text[0] != '-') text.insert(text.begin(), '+');
    return text;
}

std::string integer(std::int64_t value) {
    char buf[32];
    auto res = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, res.ptr);
}

std::string padded(std::int64_t value, int width) {
    // The magnitude in unsigned arithmetic: negating the smallest int64 overflows.
    const std::uint64_t magnitude = value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    char buf[32];
    std::string digits(buf, std::to_chars(buf, buf + sizeof buf, magnitude).ptr);
    // As "%0*d": the width counts the sign, so -4 at width 3 is "-04".
    const int sign = value < 0 ? 1 : 0;
    // The comparison also keeps the unsigned subtraction from going below zero. For 7 at width 2
    // it inserts one zero: "07".
    if (static_cast<int>(digits.size()) + sign < width) digits.insert(0, width - sign - digits.size(), '0');
    return sign ? "-" + digits : digits;
}

std::optional<std::int64_t> parseInt(std::string_view text) {
    // from_chars accepts no leading plus, so it is removed here. The second check is needed
    // because "+-5" would otherwise be read as -5.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-') return std::nullopt;
    }
    if (text.empty()) return std::nullopt;
    std::int64_t value = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops quietly at the first character it cannot use, so "12px" is caught by the
    // pointer and a number beyond int64 by the error code.
    if (ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<double> parseDouble(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    double value = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace velk::NumberText
