#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace velk::CollectionDescription {

// The most user-perceived characters a description keeps.
inline constexpr std::size_t limit = 4000;

// The first `limit` characters without white space at the ends; none for
// none or for a blank text. The cut comes first, so leading spaces count
// against the limit.
std::optional<std::string> cleaned(const std::optional<std::string>& text);

}  // namespace velk::CollectionDescription
