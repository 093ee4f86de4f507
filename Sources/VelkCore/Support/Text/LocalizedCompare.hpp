#pragma once

#include <string_view>

namespace velk {

// Compares two texts as the user's language orders words, ignoring letter
// case (accents still count): negative, 0 or positive. Falls back to byte
// order when no collator can be made. Safe from any thread.
int localizedCaseInsensitiveCompare(std::string_view a, std::string_view b);

// The file browser's order of names: runs of digits compare by value ("Pack 2"
// before "Pack 10"), case only breaks ties. Negative, 0 or positive; byte
// order when no collator can be made. Safe from any thread.
int localizedStandardCompare(std::string_view a, std::string_view b);

}  // namespace velk
