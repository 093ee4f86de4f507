/*
 * Assembles the frames into one buffer first and only then writes the ten-byte header, because the
 * header must state the body's size. Each text goes through a body builder, which puts the
 * encoding byte 0x01 in front, and then through frame, which adds id, size and flags. ID3Reader
 * decodes text and comment bodies by the same layout, so a change to either here must match its
 * decoders.
 */
#include "VelkCore/Support/Audio/ID3Writer.hpp"

#include <algorithm>
#include <limits>
#include <string_view>

#include "VelkCore/Support/Audio/ByteText.hpp"
#include "VelkCore/Support/Text/NumberText.hpp"

namespace velk::ID3Writer {

namespace {

using Bytes = std::vector<std::uint8_t>;

void append(Bytes& out, std::string_view s) {
    for (char c : s) out.push_back(static_cast<std::uint8_t>(c));
}
void appendZeros(Bytes& out, std::size_t n) { out.resize(out.size() + n, 0); }

// FF FE and the text's UTF-16 little-endian code units. Invalid UTF-8 becomes U+FFFD.
void appendUTF16(Bytes& out, std::string_view s) {
    out.push_back(0xFF);
    out.push_back(0xFE);
    auto unit = [&](char32_t u) {
        out.push_back(static_cast<std::uint8_t>(u & 0xFF));
        out.push_back(static_cast<std::uint8_t>(u >> 8));
    };
    // Code points above U+FFFF need two units: U+1F600 leaves 0xF600, which splits into D83D and
    // DE00 and is stored as 3D D8 00 DE.
    for (char32_t cp : ByteText::codePoints(s)) {
        if (cp >= 0x10000) {
            unit(0xD800 + ((cp - 0x10000) >> 10));
            unit(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            unit(cp);
        }
    }
}

Bytes textBody(std::string_view text) {
    Bytes body(1, 0x01);
    appendUTF16(body, text);
    return body;
}

// The short description is empty but still gets its own byte-order mark and two-byte terminator;
// the text after it starts with a second mark. ID3Reader finds the comment by that terminator.
Bytes commentBody(std::string_view text) {
    Bytes body(1, 0x01);
    append(body, "eng");
    appendUTF16(body, "");
    appendZeros(body, 2);
    appendUTF16(body, text);
    return body;
}

Bytes userTextBody(std::string_view description, std::string_view value) {
    Bytes body(1, 0x01);
    appendUTF16(body, description);
    appendZeros(body, 2);
    appendUTF16(body, value);
    return body;
}

Bytes frame(std::string_view id, const Bytes& body) {
    Bytes out;
    out.reserve(10 + body.size());
    append(out, id.substr(0, 4));
    const auto size = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(body.size(), std::numeric_limits<std::uint32_t>::max()));
    // Frame sizes in v2.3 are plain big-endian with eight bits per byte, unlike the seven-bit size
    // in the tag header.
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(size >> shift));
    appendZeros(out, 2);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// Holds 28 bits, so 257 becomes 00 00 02 01 and higher bits would be lost. The limit passed to
// detail::tag must therefore not exceed maxTagBodyBytes.
void appendSyncsafe(Bytes& out, std::uint32_t size) {
    for (int shift = 21; shift >= 0; shift -= 7) out.push_back(static_cast<std::uint8_t>((size >> shift) & 0x7F));
}

}  // namespace

namespace detail {

std::vector<std::uint8_t> tag(const std::string& title, const std::string& category, std::optional<double> bpm,
                              const std::optional<std::string>& key, const std::string& comment,
                              const std::optional<std::string>& sourcesJSON, std::int64_t maxBodyBytes) {
    Bytes frames;
    // The 10 in the sum is the frame's own header: the title "Kick" has a body of 1 + 2 + 8 = 11
    // bytes and takes 21. Leaving out one frame does not stop later, smaller ones from being
    // added.
    auto add = [&](std::string_view id, const Bytes& body) {
        // A frame the header's size could not count is left out so the tag stays readable.
        if (static_cast<std::int64_t>(frames.size() + 10 + body.size()) > maxBodyBytes) return;
        const Bytes f = frame(id, body);
        frames.insert(frames.end(), f.begin(), f.end());
    };
    add("TIT2", textBody(title));
    add("TCON", textBody(category));
    add("TPE1", textBody("Tessmere"));
    if (bpm) add("TBPM", textBody(NumberText::fixed(*bpm, 3)));
    if (key && !key->empty()) add("TKEY", textBody(*key));
    if (!comment.empty()) add("COMM", commentBody(comment));
    if (sourcesJSON) add("TXXX", userTextBody("TESSMERE_SOURCES", *sourcesJSON));

    Bytes out;
    out.reserve(10 + frames.size());
    append(out, "ID3");
    out.push_back(0x03);
    appendZeros(out, 2);
    appendSyncsafe(out, static_cast<std::uint32_t>(frames.size()));
    out.insert(out.end(), frames.begin(), frames.end());
    return out;
}

}  // namespace detail

std::vector<std::uint8_t> tag(const std::string& title, const std::string& category, std::optional<double> bpm,
                              const std::optional<std::string>& key, const std::string& comment,
                              const std::optional<std::string>& sourcesJSON) {
    return detail::tag(title, category, bpm, key, comment, sourcesJSON, maxTagBodyBytes);
}

}  // namespace velk::ID3Writer
