#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velk {

// Counted phrases ("1 sound", "1,234 sounds") for the eye.
namespace Plural {

// `one` and `other` hold one "%lld" for the count, e.g. "%lld sound" and
// "%lld sounds". The texts are English, so English plural rules choose the
// form: `one` for exactly 1. The count is then grouped as `locale` writes
// numbers (an ICU locale name; empty means the default locale), unless the
// chosen form does not show the plain number at all.
std::string count(std::int64_t n, std::string_view one, std::string_view other, std::string_view locale = {});
// The count alone, grouped as `locale` writes integers ("1,234" in English).
std::string grouped(std::int64_t n, std::string_view locale = {});
// The number with exactly `decimals` decimals, as `locale` writes it ("20.0"
// in English, "20,0" in German).
std::string decimal(double value, int decimals, std::string_view locale = {});

}  // namespace Plural

// The items as one phrase in the default locale ("a, b, and c").
std::string localizedList(const std::vector<std::string>& items);

}  // namespace velk
