#pragma once

#include <string>
#include <string_view>

// Path texts the store keys rows by. Internal to the store's sources.
namespace velk::StorePaths {

// The standardised form of an absolute path: dot segments resolved, no
// trailing "/" ("/" itself stays). Relative or empty text is kept as given,
// without a trailing "/".
std::string standardized(std::string_view path);

// A root path and a relative path below it, with one "/" between them.
std::string joined(std::string_view rootPath, std::string_view relPath);

}  // namespace velk::StorePaths
