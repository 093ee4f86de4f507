/*
 * Converts between seconds since 1970 and internet date text, in both directions through a
 * broken-down UTC time, so the process time zone plays no part.
 */
#include "VelkCore/Support/Text/InternetDate.hpp"

#include <cmath>
#include <cstdio>
#include <ctime>

namespace velk {

std::string internetDateTime(double secondsSince1970) {
    // A plain cast truncates toward zero; floor puts -0.5 in the last second of 1969 instead of
    // second 0.
    const auto seconds = static_cast<std::time_t>(std::floor(secondsSince1970));
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

std::optional<double> parseInternetDateTime(const std::string& text) {
    int year, month, day, hour, minute, second, consumed = 0;
    // The %n count must be 19, so fields written with fewer digits fail even though all six
    // numbers were read.
    if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &year, &month, &day, &hour, &minute, &second,
                    &consumed) != 6 ||
        consumed != 19) {
        return std::nullopt;
    }
    std::string zone = text.substr(19);
    int offset = 0;
    if (zone != "Z") {
        int zh, zm, used = 0;
        if (zone.size() != 6 || (zone[0] != '+' && zone[0] != '-') ||
            std::sscanf(zone.c_str() + 1, "%2d:%2d%n", &zh, &zm, &used) != 2 || used != 5) {
            return std::nullopt;
        }
        offset = (zh * 3600 + zm * 60) * (zone[0] == '-' ? -1 : 1);
    }
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60) return std::nullopt;
    std::tm utc{};
    utc.tm_year = year - 1900;
    utc.tm_mon = month - 1;
    utc.tm_mday = day;
    utc.tm_hour = hour;
    utc.tm_min = minute;
    utc.tm_sec = second;
    // Subtracting the offset gives UTC: 12:00:00+02:00 has offset 7200 and becomes 10:00:00Z. A
    // second of 60 is carried into the next minute by timegm.
    return static_cast<double>(timegm(&utc) - offset);
}

}  // namespace velk
