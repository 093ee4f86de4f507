#pragma once

#include <string>

namespace velk {

// "2026-12-16T01:55:15Z": the ISO 8601 internet form in UTC, whole seconds.
std::string internetDateTime(double secondsSince1970);

}  // namespace velk
