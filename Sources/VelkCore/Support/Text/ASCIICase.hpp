#pragma once

#include <algorithm>
#include <string_view>

namespace velk {

// Case folding for ASCII names (file extensions, keys): no locale is
// consulted, so it is cheap enough for a pass over every sample.
constexpr char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

constexpr bool equalsIgnoringASCIICase(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return asciiLower(x) == asciiLower(y); });
}

}  // namespace velk
