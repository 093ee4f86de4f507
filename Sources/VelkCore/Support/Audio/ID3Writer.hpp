#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velk {

// Builds the small ID3v2.3 tag embedded in exported loops (as an "id3 "
// chunk). Texts are written as UTF-16 with a byte-order mark.
namespace ID3Writer {

// Largest tag body the header's syncsafe size can state (2^28 - 1).
inline constexpr std::int64_t maxTagBodyBytes = (std::int64_t{1} << 28) - 1;

// TIT2, TCON, TPE1 "Tessmere", then TBPM ("%.3f") when a tempo is given, TKEY
// when a non-empty key is given, COMM when the comment is not empty, and TXXX
// "TESSMERE_SOURCES" when a sources text is given (even an empty one). A
// frame that would make the tag larger than its header can state is left out.
std::vector<std::uint8_t> tag(const std::string& title, const std::string& category, std::optional<double> bpm,
                              const std::optional<std::string>& key, const std::string& comment,
                              const std::optional<std::string>& sourcesJSON);

namespace detail {
// `tag` with another size limit, so the overflow rule can be tested without
// a quarter-gigabyte text.
std::vector<std::uint8_t> tag(const std::string& title, const std::string& category, std::optional<double> bpm,
                              const std::optional<std::string>& key, const std::string& comment,
                              const std::optional<std::string>& sourcesJSON, std::int64_t maxBodyBytes);
}  // namespace detail

}  // namespace ID3Writer
}  // namespace velk
