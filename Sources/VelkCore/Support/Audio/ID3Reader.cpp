/*
 * Collects the text fields of an ID3v2 tag from a byte buffer, an MP3 file or an AIFF file. A file
 * reader loads a bounded number of bytes and hands them to parse, which walks the frames and
 * passes each body to absorbFrame for decoding. A value is stored only while its field is still
 * empty, so the order of frames and chunks decides which one wins. Damaged input ends or skips a
 * step and keeps what was already found.
 */
#include "VelkCore/Support/Audio/ID3Reader.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>
#include <vector>

#include <unicode/uchar.h>

#include "VelkCore/Support/Audio/ByteText.hpp"
#include "VelkCore/Support/Audio/IffChunks.hpp"
#include "VelkCore/Support/Audio/ReadOnlyFile.hpp"
#include "VelkCore/Support/Audio/WavChunks.hpp"
#include "VelkCore/Support/Text/NumberText.hpp"

namespace velk::ID3Reader {

namespace {

using Bytes = std::span<const std::uint8_t>;

// Upper limit in bytes for one tag or chunk, so that a size stated by a file cannot force a large
// allocation.
constexpr std::int64_t kMaxTagRead = 262144;

constexpr std::uint32_t tagID3Upper = IffChunks::fourCC("ID3 ");
constexpr std::uint32_t tagID3Lower = IffChunks::fourCC("id3 ");
constexpr std::uint32_t tagName = IffChunks::fourCC("NAME");
constexpr std::uint32_t tagAuthor = IffChunks::fourCC("AUTH");
constexpr std::uint32_t tagAnnotation = IffChunks::fourCC("ANNO");

// Each byte carries seven bits: 00 00 02 01 is 2 * 128 + 1 = 257. Out of range gives 0, and a
// frame size of 0 ends the loop in parse.
std::uint32_t syncsafe32(Bytes b, std::int64_t o) {
    if (o < 0 || o + 4 > static_cast<std::int64_t>(b.size())) return 0;
    const auto i = static_cast<std::size_t>(o);
    return std::uint32_t(b[i] & 0x7F) << 21 | std::uint32_t(b[i + 1] & 0x7F) << 14 |
           std::uint32_t(b[i + 2] & 0x7F) << 7 | std::uint32_t(b[i + 3] & 0x7F);
}

// Removes zeros in pairs from the end only, because a single zero byte is half of many UTF-16
// units, such as 41 00.
Bytes stripUTF16NullTail(Bytes b) {
    while (b.size() >= 2 && b[b.size() - 1] == 0 && b[b.size() - 2] == 0) b = b.first(b.size() - 2);
    return b;
}

std::string decodeString(Bytes b, std::uint8_t encoding) {
    std::optional<std::string> s;
    switch (encoding) {
        case 0: s = ByteText::latin1(ByteText::untilZero(b)); break;
        case 1: s = ByteText::utf16(stripUTF16NullTail(b), true, true); break;
        case 2: s = ByteText::utf16(stripUTF16NullTail(b), true, false); break;
        case 3: s = ByteText::utf8(ByteText::untilZero(b)); break;
        default: break;
    }
    return s ? ByteText::trimmed(*s) : std::string();
}

std::string decodeTextFrame(Bytes body) {
    if (body.size() < 2) return {};
    return decodeString(body.subspan(1), body[0]);
}

// Body layout: encoding byte, three language bytes, a short description, a zero terminator, then
// the comment itself. The description is skipped. Without a terminator, UTF-16 gives an empty
// result, while the other encodings take the whole rest as the comment.
std::string decodeCommentFrame(Bytes body) {
    if (body.size() < 5) return {};
    const std::uint8_t encoding = body[0];
    const Bytes rest = body.subspan(4);
    Bytes text;
    if (encoding == 1 || encoding == 2) {
        // Steps by whole units: in 41 00 00 01 the two middle zeros belong to different units and
        // must not end the description.
        std::size_t i = 0;
        while (i + 1 < rest.size() && !(rest[i] == 0 && rest[i + 1] == 0)) i += 2;
        if (i + 1 >= rest.size()) return {};
        text = rest.subspan(i + 2);
    } else {
        const auto zero = std::find(rest.begin(), rest.end(), std::uint8_t{0});
        text = zero == rest.end() ? rest : rest.subspan(static_cast<std::size_t>(zero - rest.begin()) + 1);
    }
    return decodeString(text, encoding);
}

bool isNumeric(char32_t c) {
    return u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

// True for empty text, so cleanGenre rules that out before calling it.
bool allNumeric(std::u32string_view s) { return std::all_of(s.begin(), s.end(), isNumeric); }

// "(17)Rock" → "Rock", "(17)" → "": old ID3 genre references carry no name.
std::string cleanGenre(const std::string& raw) {
    std::string text = ByteText::trimmed(raw);
    // Strips leading references one at a time: "(17)(18)Rock" becomes "(18)Rock", then "Rock". A
    // non-numeric one such as "(Live)" stops the loop and stays in the text.
    while (!text.empty() && text.front() == '(') {
        const auto close = text.find(')');
        if (close == std::string::npos || close == 1) break;
        if (!allNumeric(ByteText::codePoints(std::string_view(text).substr(1, close - 1)))) break;
        text = ByteText::trimmed(std::string_view(text).substr(close + 1));
    }
    // A bare number counts as a reference too, so "17" gives an empty category.
    if (!text.empty() && allNumeric(ByteText::codePoints(text))) return {};
    return text;
}

void setIfEmpty(std::string& field, std::string value) {
    if (field.empty()) field = std::move(value);
}

void absorbFrame(std::string_view id, Bytes body, ID3Tags& tags) {
    if (id == "TIT2") {
        setIfEmpty(tags.title, decodeTextFrame(body));
    } else if (id == "TPE1") {
        setIfEmpty(tags.creator, decodeTextFrame(body));
    } else if (id == "TALB") {
        setIfEmpty(tags.source, decodeTextFrame(body));
    } else if (id == "TKEY") {
        setIfEmpty(tags.key, decodeTextFrame(body));
    } else if (id == "TCON") {
        setIfEmpty(tags.category, cleanGenre(decodeTextFrame(body)));
    } else if (id == "COMM") {
        setIfEmpty(tags.description, decodeCommentFrame(body));
    } else if (id == "TBPM" && !tags.bpm) {
        // Read without the locale: tags are written in the C format everywhere.
        const auto value = NumberText::parseDouble(decodeTextFrame(body));
        // A tempo out of range is dropped and leaves bpm unset, so a later TBPM can still supply
        // it.
        if (value && *value >= 40 && *value <= 240) tags.bpm = value;
    }
}

void merge(const ID3Tags& from, ID3Tags& into) {
    setIfEmpty(into.title, from.title);
    setIfEmpty(into.creator, from.creator);
    setIfEmpty(into.source, from.source);
    setIfEmpty(into.category, from.category);
    setIfEmpty(into.description, from.description);
    if (!into.bpm) into.bpm = from.bpm;
    setIfEmpty(into.key, from.key);
}

ID3Tags readMP3Header(const std::filesystem::path& path) {
    const ReadOnlyFile file(path);
    std::uint8_t header[10];
    if (file.readAt(header, 10, 0) != 10 || std::memcmp(header, "ID3", 3) != 0) return {};
    const std::int64_t size = syncsafe32(Bytes(header, 10), 6);
    if (size == 0) return {};
    // The stated size leaves out the 10-byte header, hence the sum. When the limit or a short file
    // cuts the tag, parse stops at the first frame that is not whole.
    std::vector<std::uint8_t> tag(static_cast<std::size_t>(std::min(size + 10, kMaxTagRead)));
    const std::size_t got = file.readAt(tag.data(), tag.size(), 0);
    if (got <= 9) return {};
    return parse(Bytes(tag.data(), got));
}

ID3Tags readAiff(const std::filesystem::path& path) {
    const ReadOnlyFile file(path);
    const auto fileSize = file.size();
    std::uint8_t head[12];
    if (!fileSize || *fileSize < 12 || file.readAt(head, 12, 0) != 12) return {};
    if (!IffChunks::isFormAiff(Bytes(head, 12))) return {};

    ID3Tags tags;
    IffChunks::walk(
        IffChunks::ByteOrder::big, *fileSize,
        [&](std::int64_t at, std::array<std::uint8_t, 8>& header) { return file.readAt(header.data(), 8, at) == 8; },
        [&](const IffChunk& chunk) {
            const bool isID3 = chunk.tag == tagID3Upper || chunk.tag == tagID3Lower;
            if (chunk.size < 1 || chunk.size > kMaxTagRead ||
                !(isID3 || chunk.tag == tagName || chunk.tag == tagAuthor || chunk.tag == tagAnnotation))
                return true;
            std::vector<std::uint8_t> body(static_cast<std::size_t>(chunk.size));
            if (static_cast<std::int64_t>(file.readAt(body.data(), body.size(), chunk.dataStart)) != chunk.size)
                return true;
            if (isID3) {
                // An ID3 chunk and the plain text chunks compete by file order: a title from NAME
                // read first is not replaced by a later TIT2.
                merge(parse(body), tags);
            } else {
                std::string& field = chunk.tag == tagName     ? tags.title
                                     : chunk.tag == tagAuthor ? tags.creator
                                                              : tags.description;
                setIfEmpty(field, WavChunks::text(body));
            }
            return true;
        });
    return tags;
}

}  // namespace

ID3Tags parse(Bytes bytes) {
    ID3Tags tags;
    const auto length = static_cast<std::int64_t>(bytes.size());
    // Ten bytes cover the header, so the version, flag and size reads below stay in bounds.
    if (length < 10 || std::memcmp(bytes.data(), "ID3", 3) != 0) return tags;
    const std::uint8_t version = bytes[3];
    if (version != 3 && version != 4) return tags;
    const bool v4 = version == 4;

    const std::int64_t tagEnd = std::min<std::int64_t>(10 + syncsafe32(bytes, 6), length);
    std::int64_t pos = 10;
    if ((bytes[5] & 0x40) && tagEnd >= 14) {
        // The v2.4 size is syncsafe and counts its own four bytes; the v2.3 size is plain and does
        // not. A stored 6 moves pos to 16 in v2.4 and to 20 in v2.3.
        const std::int64_t extended = v4 ? syncsafe32(bytes, 10) : std::int64_t(be32(bytes, 10)) + 4;
        pos = 10 + std::max<std::int64_t>(extended, 0);
        if (pos > tagEnd) pos = 10;
    }
    while (pos + 10 <= tagEnd) {
        if (bytes[static_cast<std::size_t>(pos)] == 0) break;  // padding
        const std::string_view id(reinterpret_cast<const char*>(bytes.data()) + pos, 4);
        const std::int64_t size = v4 ? syncsafe32(bytes, pos + 4) : std::int64_t(be32(bytes, pos + 4));
        // A frame that overruns the tag ends the walk, since the start of the next one is unknown;
        // earlier fields are kept.
        if (size < 1 || pos + 10 + size > tagEnd) break;
        absorbFrame(id, bytes.subspan(static_cast<std::size_t>(pos + 10), static_cast<std::size_t>(size)), tags);
        pos += 10 + size;
    }
    return tags;
}

ID3Tags readNonWavFile(const std::filesystem::path& url) {
    std::string ext = url.extension().string();
    if (!ext.empty()) ext.erase(0, 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    });
    if (ext == "mp3") return readMP3Header(url);
    if (ext == "aif" || ext == "aiff" || ext == "aifc") return readAiff(url);
    return {};
}

}  // namespace velk::ID3Reader
