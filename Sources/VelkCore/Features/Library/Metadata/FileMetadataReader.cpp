/*
 * Gathers the descriptive tags of a sound file into one FileMetadata. read chooses by extension:
 * metadata chunks for WAV names, ID3Reader for AIFF and MP3 names, nothing for others; the file
 * name then fills what is left. Within a WAV, readWav turns each known chunk into fields by its
 * own helper, collects them per kind and merges the kinds last, so their order in the file does
 * not decide which kind wins. readWavFileInfoSync loads the chunks once and uses them for both the
 * place and the tags.
 */
#include "VelkCore/Features/Library/Metadata/FileMetadataReader.hpp"

#include <array>

#include "VelkCore/Features/Library/Metadata/LocationReader.hpp"
#include "VelkCore/Features/Library/Metadata/MarkupMatcher.hpp"
#include "VelkCore/Support/Audio/ByteText.hpp"
#include "VelkCore/Support/Audio/ID3Reader.hpp"

namespace velk::FileMetadataReader {

namespace {

// Longest markup value read, in code points.
constexpr std::size_t maxMarkupValue = 4000;

// Chunk tags are four bytes, so the trailing space belongs to the tag. Both letter cases are
// accepted.
constexpr std::uint32_t tagID3Upper = WavChunks::fourCC("ID3 ");
constexpr std::uint32_t tagID3Lower = WavChunks::fourCC("id3 ");
constexpr std::uint32_t tagIXML = WavChunks::fourCC("iXML");
constexpr std::uint32_t tagList = WavChunks::fourCC("LIST");
constexpr std::uint32_t tagBext = WavChunks::fourCC("bext");

// Expects the output of lowerExtension; "MP3" would not match.
bool isID3Extension(std::string_view ext) { return ext == "aif" || ext == "aiff" || ext == "aifc" || ext == "mp3"; }

FileMetadata fromID3(const ID3Tags& tags) {
    FileMetadata m;
    m.title = tags.title;
    m.creator = tags.creator;
    m.source = tags.source;
    m.category = tags.category;
    // A comment that reads as a place is where the recording was made.
    if (!GeoParse::iso6709(tags.description)) m.description = tags.description;
    return m;
}

// "&amp;" last, so an escaped entity stays escaped once.
std::string unescape(std::string_view text) {
    // "&amp;lt;" becomes "&lt;" and stops there; with "&amp;" replaced first it would end as "<".
    // Numeric references such as "&#233;" are left as they stand.
    static constexpr std::array<std::pair<std::string_view, char>, 5> entities{
        {{"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}, {"&amp;", '&'}}};
    std::string out(text);
    for (const auto& [entity, replacement] : entities) {
        std::string next;
        next.reserve(out.size());
        std::size_t at = 0;
        for (std::size_t found; (found = out.find(entity, at)) != std::string::npos; at = found + entity.size()) {
            next.append(out, at, found - at);
            next.push_back(replacement);
        }
        next.append(out, at, std::string::npos);
        out.swap(next);
    }
    return out;
}

// The last non-empty piece of the lower-cased name split at ":" and ".".
std::string markupKey(std::string_view name) {
    // Walks back from the end: "A:B.Title:" has an empty piece after the last colon, which is
    // skipped, and gives "title". A name of separators alone gives "".
    std::size_t end = name.size();
    while (end > 0) {
        std::size_t start = end;
        while (start > 0 && name[start - 1] != ':' && name[start - 1] != '.') --start;
        if (start < end) {
            std::string key(name.substr(start, end - start));
            for (char& c : key) c = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
            return key;
        }
        // Steps over the separator before the empty piece. start is above 0 here, since reaching 0
        // would have made the piece non-empty, so this cannot wrap.
        end = start - 1;
    }
    return {};
}

FileMetadata fromMarkup(std::string_view text) {
    FileMetadata m;
    // The first non-empty value in text order wins, whichever synonym carried it: a title after an
    // fxname is ignored.
    auto setOnce = [](std::string& field, const std::string& value) {
        if (field.empty()) field = value;
    };
    for (const auto& match : MarkupMatcher::elements(text, maxMarkupValue)) {
        // Trimmed after unescaping, and a blank value is passed over so that a later element can
        // still set the field.
        const std::string value = ByteText::trimmed(unescape(match.value));
        if (value.empty()) continue;
        const std::string key = markupKey(match.name);
        if (key == "fxname" || key == "title" || key == "user_title") {
            setOnce(m.title, value);
        } else if (key == "user_description" || key == "description" || key == "notes" || key == "note" ||
                   key == "user_comment") {
            setOnce(m.description, value);
        } else if (key == "user_keywords" || key == "keywords" || key == "keyword") {
            if (m.keywords.empty()) m.keywords = FileMetadata::splitKeywords(value);
        } else if (key == "category" || key == "user_category" || key == "usercategory") {
            setOnce(m.category, value);
        } else if (key == "subcategory" || key == "user_subcategory") {
            setOnce(m.subcategory, value);
        } else if (key == "catid") {
            setOnce(m.ucsID, value);
        } else if (key == "creatorid" || key == "user_designer" || key == "designer") {
            setOnce(m.creator, value);
        } else if (key == "sourceid" || key == "library" || key == "user_library") {
            setOnce(m.source, value);
        }
    }
    return m;
}

// Here a later entry with the same id replaces an earlier one, the reverse of fromMarkup. Empty
// entries are skipped first, so they cannot erase a value.
FileMetadata fromInfo(std::span<const std::uint8_t> bytes, const WavChunk& chunk) {
    FileMetadata m;
    for (const auto& entry : WavChunks::infoEntries(bytes, chunk)) {
        if (entry.text.empty()) continue;
        const auto& id = entry.id;
        if (id == "INAM") m.title = entry.text;
        else if (id == "ICMT") {
            // A comment that is a place is left to LocationReader, which reads it from the same
            // entry.
            if (!GeoParse::iso6709(entry.text)) m.description = entry.text;
        } else if (id == "IKEY") m.keywords = FileMetadata::splitKeywords(entry.text);
        else if (id == "IGNR") m.category = entry.text;
        else if (id == "IART") m.creator = entry.text;
        else if (id == "IPRD") m.source = entry.text;
        else if (id == "ISFT") m.originator = entry.text;
        else if (id == "ICRD") m.date = entry.text;
    }
    return m;
}

// The fields sit at fixed offsets: description 0 to 255, originator 256 to 287, date 320 to 329.
// Each is read only if the payload reaches its end, so 300 bytes give a description and an
// originator but no date.
FileMetadata fromBext(std::span<const std::uint8_t> payload) {
    FileMetadata m;
    if (payload.size() < 256) return m;
    m.description = WavChunks::text(payload.subspan(0, 256));
    if (payload.size() >= 288) m.originator = WavChunks::text(payload.subspan(256, 32));
    if (payload.size() >= 330) m.date = WavChunks::text(payload.subspan(320, 10));
    return m;
}

// A view without a copy, valid only while the bytes live.
std::string_view asText(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

FileMetadata withFileName(FileMetadata metadata, std::string_view name) {
    fillFromFileName(metadata, name);
    return metadata;
}

}  // namespace

void fillFromFileName(FileMetadata& metadata, std::string_view name) {
    // A name that does not parse leaves the metadata as it was.
    if (auto fromName = UCSName::parse(name)) metadata.fill(*fromName);
}

std::string fileName(std::string_view path) {
    const auto slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string lowerExtension(std::string_view path) {
    // Cutting the folders off first keeps a dot in a folder name from counting. "a.b/take.v2.WAV"
    // gives "wav", "a.b/take" gives "".
    const std::string name = fileName(path);
    const auto dot = name.rfind('.');
    if (dot == std::string::npos) return {};
    std::string ext = name.substr(dot + 1);
    for (char& c : ext) c = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
    return ext;
}

bool isWavExtension(std::string_view ext) { return ext == "wav" || ext == "wave" || ext == "bwf"; }

FileMetadata readWav(std::span<const std::uint8_t> bytes, const std::vector<WavChunk>& chunks) {
    FileMetadata markup, info, bext, id3;
    for (const auto& chunk : chunks) {
        // Subtracts rather than adds, so a huge size cannot overflow the sum. In 100 bytes, a
        // chunk at 90 with size 20 has only 10 left and is skipped whole, not cut short.
        if (chunk.dataStart < 0 || chunk.size < 0 || chunk.dataStart > std::int64_t(bytes.size()) ||
            std::int64_t(bytes.size()) - chunk.dataStart < chunk.size) {
            continue;
        }
        const auto payload = WavChunks::payload(bytes, chunk);
        // An ID3v2 header alone takes 10 bytes.
        if ((chunk.tag == tagID3Upper || chunk.tag == tagID3Lower) && chunk.size >= 10) {
            // Filling rather than assigning lets the first chunk of a kind keep its fields, while
            // further ones only add missing ones.
            id3.fill(fromID3(ID3Reader::parse(payload)));
        } else if (chunk.tag == tagIXML) {
            // Invalid UTF-8 counts as no text.
            if (ByteText::utf8(payload)) markup.fill(fromMarkup(asText(payload)));
        } else if (chunk.tag == tagList && chunk.size >= 4 && asText(payload.subspan(0, 4)) == "INFO") {
            info.fill(fromInfo(bytes, chunk));
        } else if (chunk.tag == tagBext) {
            bext.fill(fromBext(payload));
        }
    }
    // The order of these three calls is the order of precedence, as fill keeps fields that already
    // have a value.
    markup.fill(info);
    markup.fill(bext);
    markup.fill(id3);
    return markup;
}

FileMetadata read(const std::filesystem::path& url) {
    const std::string path = url.native();
    const std::string ext = lowerExtension(path);
    FileMetadata metadata;
    if (isWavExtension(ext)) {
        // If the chunks cannot be read, metadata stays empty and the file name still gets its turn
        // below.
        if (const auto chunks = WavChunks::readMetadataOnly(url)) metadata = readWav(chunks->data, chunks->chunks);
    } else if (isID3Extension(ext)) {
        metadata = fromID3(ID3Reader::readNonWavFile(url));
    }
    return withFileName(std::move(metadata), fileName(path));
}

std::optional<WavFileInfo> readWavFileInfoSync(int dirFD, const std::string& name,
                                               const std::filesystem::path& fullPath) {
    if (!isWavExtension(lowerExtension(name))) return std::nullopt;
    const auto chunks = WavChunks::readMetadataOnly(dirFD, name, fullPath);
    // A WAV name whose chunks cannot be read still gives a result, with no place and only the file
    // name's tags. nullopt is kept for names that are not WAV.
    if (!chunks || chunks->chunks.empty()) return WavFileInfo{std::nullopt, withFileName({}, name)};
    return WavFileInfo{LocationReader::readWav(chunks->data, chunks->chunks),
                       withFileName(readWav(chunks->data, chunks->chunks), name)};
}

}  // namespace velk::FileMetadataReader
