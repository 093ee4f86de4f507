#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The rules for the names users give their tags.
namespace velk::TagName {

inline constexpr std::size_t maxCharacters = 40;

// Tags are compared and stored under this key: the name in NFC, then
// lower-cased with Unicode's full, locale-independent mapping ("CAFÉ" and
// "café" share a key, "Café" and "cafe" do not). Nothing else is folded. The
// tag store and the migration that keyed old tag texts both use it, so their
// keys always agree.
std::string key(std::string_view name);

// A user's tag text made fit for storing: commas and control or format
// characters removed, white space trimmed, then cut to 40 user-perceived
// characters (so a result may end in a space). Empty: no usable tag.
std::string clean(std::string_view name);

}  // namespace velk::TagName
