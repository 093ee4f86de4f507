/*
 * Escapes and unescapes text byte by byte, without regard to character boundaries, so a multi-byte
 * UTF-8 character becomes several escapes.
 */
#include "VelkCore/Support/Text/PercentEncoding.hpp"

namespace velk::PercentEncoding {

namespace {

int percentHexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

std::string encode(std::string_view text, std::string_view alsoKept) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // Where char is signed, a byte above 0x7F would be negative and its shifted value would
        // index before the digit table. As unsigned, 0xC3 gives 12 and 3: "%C3".
        const auto byte = static_cast<unsigned char>(c);
        const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                                (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' ||
                                byte == '~' || alsoKept.find(c) != std::string_view::npos;
        if (unreserved) {
            out += c;
        } else {
            out += '%';
            out += digits[byte >> 4];
            out += digits[byte & 0x0F];
        }
    }
    return out;
}

std::optional<std::string> decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // Both digits must lie inside the text: in "a%4" the escape starts at 1, and 1 + 2 reaches
        // the size of 3.
        if (i + 2 >= text.size()) return std::nullopt;
        const int high = percentHexDigit(text[i + 1]), low = percentHexDigit(text[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        // For "%41" this is 4 * 16 + 1 = 65, the letter A. The index then skips the two digits,
        // and the loop's own step passes the percent sign.
        out += static_cast<char>(high << 4 | low);
        i += 2;
    }
    return out;
}

}  // namespace velk::PercentEncoding
