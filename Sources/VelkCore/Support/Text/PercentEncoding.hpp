#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velk::PercentEncoding {

// Every byte but the unreserved characters of RFC 3986 (letters, digits,
// "-", "." "_", "~") and those in `alsoKept` as "%XX" with upper-case digits.
std::string encode(std::string_view text, std::string_view alsoKept = {});

// The text with each "%XX" replaced by its byte; nothing when an escape is
// cut short or not hexadecimal.
std::optional<std::string> decode(std::string_view text);

}  // namespace velk::PercentEncoding
