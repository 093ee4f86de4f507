#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace velk {

// A size for the eye, in decimal units as file sizes are shown: "512 bytes",
// "12 KB", "75 MB", "1.5 MB", "1.25 GB". Bytes and kilobytes are whole,
// megabytes keep up to one decimal and larger units up to two; the number is
// written as `locale` writes numbers (an ICU name; empty: the default locale).
std::string fileSizeText(std::int64_t bytes, std::string_view locale = {});

}  // namespace velk
