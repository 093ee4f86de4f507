/*
 * Converts metadata bytes to UTF-8 and walks UTF-8 text by code point. One strict decoder,
 * decodeOne, decides what valid UTF-8 is for validation, listing and trimming alike, so a change
 * to it changes all three. The Latin-1 and UTF-16 paths go the other way and share one encoder.
 * Nothing here keeps state between calls.
 */
#include "VelkCore/Support/Audio/ByteText.hpp"

#include <algorithm>

namespace velk::ByteText {

namespace {

// Does not check its input: callers must pass no surrogate and nothing above U+10FFFF. U+00E9
// becomes C3 A9.
void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}


}  // namespace

// The caller must ensure i < s.size(). On a return of 0, cp may already hold a partial value, so
// test the length first.
std::size_t decodeOne(std::string_view s, std::size_t i, char32_t& cp) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    std::size_t len;
    char32_t min;
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    } else if ((b0 & 0xE0) == 0xC0) {
        len = 2, cp = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3, cp = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4, cp = b0 & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (i + len > s.size()) return 0;
    for (std::size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b & 0x3F);
    }
    // min holds the smallest value that needs this length, which refuses overlong forms: C0 80
    // decodes to 0, below 0x80.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return len;
}

bool isSpace(char32_t c) {
    return c == 0x09 || (c >= 0x0A && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

std::optional<std::string> utf8(std::span<const std::uint8_t> bytes) {
    std::string_view s(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    for (std::size_t i = 0; i < s.size();) {
        char32_t cp;
        const std::size_t n = decodeOne(s, i, cp);
        if (n == 0) return std::nullopt;
        i += n;
    }
    return std::string(s);
}

std::string latin1(std::span<const std::uint8_t> bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::uint8_t b : bytes) appendUtf8(out, b);
    return out;
}

std::optional<std::string> utf16(std::span<const std::uint8_t> bytes, bool bigEndian, bool honourBOM) {
    std::size_t i = 0;
    if (honourBOM && bytes.size() >= 2) {
        if (bytes[0] == 0xFF && bytes[1] == 0xFE) {
            bigEndian = false, i = 2;
        } else if (bytes[0] == 0xFE && bytes[1] == 0xFF) {
            bigEndian = true, i = 2;
        }
    }
    // A code unit takes two bytes, so an odd remainder cannot be decoded; an empty input gives an
    // empty string, not nothing.
    if ((bytes.size() - i) % 2 != 0) return std::nullopt;
    auto unit = [&](std::size_t at) -> char32_t {
        return bigEndian ? (char32_t(bytes[at]) << 8 | bytes[at + 1]) : (char32_t(bytes[at + 1]) << 8 | bytes[at]);
    };
    std::string out;
    out.reserve(bytes.size());
    for (; i < bytes.size(); i += 2) {
        char32_t u = unit(i);
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (i + 4 > bytes.size()) return std::nullopt;
            const char32_t low = unit(i + 2);
            if (low < 0xDC00 || low > 0xDFFF) return std::nullopt;
            // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The extra step of 2 then
            // skips the low half.
            u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
            i += 2;
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            return std::nullopt;
        }
        appendUtf8(out, u);
    }
    return out;
}

std::u32string codePoints(std::string_view text) {
    std::u32string out;
    for (std::size_t i = 0; i < text.size();) {
        char32_t cp = 0;
        const std::size_t n = decodeOne(text, i, cp);
        out.push_back(n == 0 ? char32_t{0xFFFD} : cp);
        // Moving one byte after a failure lets decoding resume at the next valid start; a cut-off
        // E2 82 gives two U+FFFD.
        i += n == 0 ? 1 : n;
    }
    return out;
}

std::string trimmed(std::string_view text) {
    // Find the first and last code points that are not white space; invalid
    // bytes (never produced by the decoders above) count as content.
    std::size_t begin = text.size(), end = 0;
    for (std::size_t i = 0; i < text.size();) {
        char32_t cp = 0;
        std::size_t n = decodeOne(text, i, cp);
        const bool content = n == 0 || !isSpace(cp);
        if (n == 0) n = 1;
        if (content) {
            begin = std::min(begin, i);
            end = i + n;
        }
        i += n;
    }
    // begin and end start crossed, so text that is all white space gives an empty string. For " a
    // b " they finish at 1 and 4, and the inner space stays.
    if (begin >= end) return {};
    return std::string(text.substr(begin, end - begin));
}

// Returns a view into the caller's bytes, so it must not outlive them.
std::span<const std::uint8_t> untilZero(std::span<const std::uint8_t> bytes) {
    const auto zero = std::find(bytes.begin(), bytes.end(), std::uint8_t{0});
    return bytes.first(static_cast<std::size_t>(zero - bytes.begin()));
}

}  // namespace velk::ByteText
