#pragma once

#include <string>
#include <string_view>

namespace velk {

// The lookup key of a tag: the text in NFC, then lowercased with Unicode's full,
// locale-independent mapping ("CAFÉ" and "café" share a key, "Café" and "cafe"
// do not). Nothing is trimmed or folded otherwise. Bytes that are not UTF-8
// become U+FFFD. Both the tag store and the migration that keyed the old tag
// texts use this one rule, so their keys always agree.
std::string tagKey(std::string_view text);

}  // namespace velk
