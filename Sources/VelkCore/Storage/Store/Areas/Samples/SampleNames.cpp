// Name and extension of a stored relative path.


#include "VelkCore/Storage/Store/Areas/Samples/SampleNames.hpp"

#include <string>

namespace velk {

namespace {

std::string_view fileNameOf(std::string_view relPath) {
    const auto slash = relPath.rfind('/');
    return slash == std::string_view::npos ? relPath : relPath.substr(slash + 1);
}

// Position of the extension's dot, or npos when the name has none (a leading
// dot starts a hidden name, not an extension).
std::size_t extensionDot(std::string_view name) {
    const auto dot = name.rfind('.');
    return (dot == std::string_view::npos || dot == 0) ? std::string_view::npos : dot;
}

}  // namespace

std::string SampleNames::baseName(std::string_view relPath) {
    const auto name = fileNameOf(relPath);
    return std::string(name.substr(0, extensionDot(name)));
}

std::string SampleNames::ext(std::string_view relPath) {
    const auto name = fileNameOf(relPath);
    const auto dot = extensionDot(name);
    if (dot == std::string_view::npos) return "";
    std::string out(name.substr(dot + 1));
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

}  // namespace velk
