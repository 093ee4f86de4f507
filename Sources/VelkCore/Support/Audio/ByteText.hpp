#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// Small text decoders for the byte formats of audio metadata (RIFF values,
// ID3 frames). Internal to the audio readers.
namespace velk::ByteText {

// The bytes as UTF-8 when they are valid UTF-8 (no overlong forms, no
// surrogates, nothing above U+10FFFF); nothing otherwise.
std::optional<std::string> utf8(std::span<const std::uint8_t> bytes);

// Each byte is the code point of the same value.
std::string latin1(std::span<const std::uint8_t> bytes);

// UTF-16 to UTF-8. With `honourBOM` a leading FF FE or FE FF chooses the byte
// order and is dropped; without one, big-endian is assumed. Unpaired
// surrogates give nothing.
std::optional<std::string> utf16(std::span<const std::uint8_t> bytes, bool bigEndian, bool honourBOM);

// The code points of UTF-8 text; each invalid byte becomes U+FFFD.
std::u32string codePoints(std::string_view text);

// Removes Unicode white space and line breaks from both ends of UTF-8 text.
std::string trimmed(std::string_view text);

// Decodes one code point of valid UTF-8 starting at `i` into `cp`; returns
// its length in bytes, 0 when the bytes there are not valid UTF-8.
std::size_t decodeOne(std::string_view s, std::size_t i, char32_t& cp);

// White space and line breaks: the Unicode White_Space property, which is
// also what ICU's regular expressions mean by \s.
bool isSpace(char32_t c);

// The bytes before the first zero byte (all of them when there is none).
std::span<const std::uint8_t> untilZero(std::span<const std::uint8_t> bytes);

}  // namespace velk::ByteText
