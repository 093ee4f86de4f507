#pragma once

// Pool folder paths as the send sheet types and shows them: names between
// slashes.

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace velk::DeviceSheetPaths {

// The names between the slashes of `text`, leaving out empty ones.
inline std::vector<std::string> slashPieces(const std::string& text) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find('/', start), text.size());
        if (end > start) pieces.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

// The names with `between` before each one once the text has begun.
inline std::string pathText(const std::vector<std::string>& names, std::string_view between = "/") {
    std::string text;
    for (const std::string& name : names) {
        if (!text.empty()) text += between;
        text += name;
    }
    return text;
}

}  // namespace velk::DeviceSheetPaths
