#pragma once

#include <optional>
#include <string>

namespace velk {

// "2026-12-16T01:55:15Z": the ISO 8601 internet form in UTC, whole seconds.
std::string internetDateTime(double secondsSince1970);
// Seconds since 1970 of "YYYY-MM-DDTHH:MM:SS" with "Z" or "+HH:MM" / "-HH:MM".
std::optional<double> parseInternetDateTime(const std::string& text);

}  // namespace velk
