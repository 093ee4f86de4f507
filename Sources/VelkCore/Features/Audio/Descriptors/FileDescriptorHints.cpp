/*
 * Gathers tempo, key and note hints from a file's name and its embedded metadata, without looking
 * at the audio. fromURL chooses the route by extension: WAV files go through their chunks in
 * fromWav, others through an ID3 reader. Both routes start from what fromFileName finds and let
 * usable metadata replace it. Keys and notes from either source pass through canonicalTonic, so
 * flats come out sharp-spelled. Input that cannot be parsed leaves a hint unset instead of raising
 * an error here.
 */
#include "VelkCore/Features/Audio/Descriptors/FileDescriptorHints.hpp"

#include <bit>
#include <cmath>
#include <cstring>

#include "VelkCore/Support/Audio/ID3Reader.hpp"
#include "VelkCore/Support/Text/UnicodeText.hpp"

namespace velk {

namespace {

// A token of the name: byte range [start, end) of the name.
struct Token {
    std::size_t start = 0;
    std::size_t end = 0;
    std::size_t size() const { return end - start; }
};

// '#' is not a separator, so "C#m" stays one token. Neither is a comma or a plus sign, which
// therefore glue words together.
bool isSeparator(unsigned char c) {
    switch (c) {
        case ' ': case '\t': case '(': case ')': case '-': case '.': case '[': case ']': case '_':
            return true;
        default:
            return false;
    }
}

// Leaves non-ASCII bytes alone and does not depend on the locale.
unsigned char lowerASCII(unsigned char c) { return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c; }

bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// Upper case only, so lower-case words in file names such as "a" or "am" are not taken for keys.
// normalizeKeyToken is more lenient with tag text.
bool isTonicLetter(unsigned char c) { return c >= 'A' && c <= 'G'; }

// Bytes [start, end) equal `word` compared in ASCII lower case.
bool equalsFolded(std::string_view s, std::size_t start, std::size_t end, std::string_view word) {
    // The length test also keeps the indexing below inside the token. `word` must be given in
    // lower case, as only the token is folded.
    if (end - start != word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if (lowerASCII(static_cast<unsigned char>(s[start + i])) != static_cast<unsigned char>(word[i])) return false;
    return true;
}

bool isExactBPMWord(std::string_view s, std::size_t start, std::size_t end) { return equalsFolded(s, start, end, "bpm"); }

std::optional<double> parseDigitsInRange(std::string_view s, std::size_t start, std::size_t end, int min, int max) {
    const std::size_t n = end - start;
    // Two or three digits only, which also keeps the value below 1000: "7" and "0120" are refused,
    // while "090" gives 90. The limits are inclusive.
    if (n < 2 || n > 3) return std::nullopt;
    int value = 0;
    for (std::size_t i = start; i < end; ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (!isDigit(c)) return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value < min || value > max) return std::nullopt;
    return static_cast<double>(value);
}

std::optional<double> parseAttachedBPM(std::string_view s, std::size_t start, std::size_t end) {
    const std::size_t n = end - start;
    // Three letters plus two or three digits: "bpm90" has 5 bytes, "120bpm" has 6. The bound also
    // keeps start + 3 and end - 3 within the token.
    if (n < 5 || n > 6) return std::nullopt;
    if (equalsFolded(s, start, start + 3, "bpm"))
        if (auto v = parseDigitsInRange(s, start + 3, end, 50, 240)) return v;
    if (equalsFolded(s, end - 3, end, "bpm")) return parseDigitsInRange(s, start, end - 3, 50, 240);
    return std::nullopt;
}

// "minor" / "major" for the exact mode words in any case.
std::optional<std::string_view> parseModeWord(std::string_view s, std::size_t start, std::size_t end) {
    if (equalsFolded(s, start, end, "min") || equalsFolded(s, start, end, "minor")) return "minor";
    if (equalsFolded(s, start, end, "maj") || equalsFolded(s, start, end, "major")) return "major";
    return std::nullopt;
}

std::string keyText(std::string_view tonic, std::string_view mode) {
    std::string out(tonic);
    out += ' ';
    out += mode;
    return out;
}

// Reads a tonic and its mode written as one token: "F#min" gives "F# minor" and "Bbm" gives "A#
// minor". The longest form, such as "C#minor", has 7 bytes.
std::optional<std::string> parseAttachedKey(std::string_view s, std::size_t start, std::size_t end) {
    const std::size_t n = end - start;
    if (n < 2 || n > 7) return std::nullopt;
    const auto letter = static_cast<unsigned char>(s[start]);
    if (!isTonicLetter(letter)) return std::nullopt;
    std::size_t restStart = start + 1;
    char accidental = 0;
    if (s[restStart] == '#' || s[restStart] == 'b') accidental = s[restStart++];
    // A lone "F#" or "Bb" names no mode and is no key yet; fromFileName may still pair it with a
    // mode word in the next token.
    if (restStart >= end) return std::nullopt;
    const auto tonic = FileDescriptorHints::canonicalTonic(static_cast<char>(letter), accidental);
    // Only the lower-case "m" stands for minor, so "CM" is not read as a key.
    if (end - restStart == 1 && s[restStart] == 'm') return keyText(tonic, "minor");
    if (auto mode = parseModeWord(s, restStart, end)) return keyText(tonic, *mode);
    return std::nullopt;
}

// Called only for the token before a mode word; on its own, a single letter in a file name would
// be too weak a sign of a key.
std::optional<std::string_view> parseBareTonic(std::string_view s, std::size_t start, std::size_t end) {
    const std::size_t n = end - start;
    if (n < 1 || n > 2) return std::nullopt;
    const auto letter = static_cast<unsigned char>(s[start]);
    if (!isTonicLetter(letter)) return std::nullopt;
    char accidental = 0;
    if (n == 2) {
        if (s[start + 1] != '#' && s[start + 1] != 'b') return std::nullopt;
        accidental = s[start + 1];
    }
    return FileDescriptorHints::canonicalTonic(static_cast<char>(letter), accidental);
}

// A tonic with an octave digit from 0 to 7: "C2" stays "C2" and "Db4" becomes "C#4". "C8" is
// refused.
std::optional<std::string> parseNoteToken(std::string_view s, std::size_t start, std::size_t end) {
    const std::size_t n = end - start;
    if (n < 2 || n > 3) return std::nullopt;
    const auto letter = static_cast<unsigned char>(s[start]);
    if (!isTonicLetter(letter)) return std::nullopt;
    char accidental = 0;
    if (n == 3) {
        if (s[start + 1] != '#' && s[start + 1] != 'b') return std::nullopt;
        accidental = s[start + 1];
    }
    const char octave = s[end - 1];
    if (octave < '0' || octave > '7') return std::nullopt;
    std::string out(FileDescriptorHints::canonicalTonic(static_cast<char>(letter), accidental));
    out += octave;
    return out;
}

std::uint32_t fieldLE32(std::span<const std::uint8_t> body, std::size_t offset) {
    // Reading past the end gives 0 instead of touching memory outside the body.
    if (offset + 4 > body.size()) return 0;
    // Each byte is widened to unsigned before the shift; left as int, a high byte of 128 or more
    // would overflow when shifted by 24.
    return static_cast<std::uint32_t>(body[offset]) | static_cast<std::uint32_t>(body[offset + 1]) << 8 |
           static_cast<std::uint32_t>(body[offset + 2]) << 16 | static_cast<std::uint32_t>(body[offset + 3]) << 24;
}

// The chunk's body when it lies wholly inside `bytes`.
std::optional<std::span<const std::uint8_t>> chunkBody(std::span<const std::uint8_t> bytes, const WavChunk& chunk) {
    if (chunk.dataStart < 0 || chunk.size < 0) return std::nullopt;
    const auto start = static_cast<std::uint64_t>(chunk.dataStart);
    const auto size = static_cast<std::uint64_t>(chunk.size);
    // Subtracting after the start test cannot wrap, whereas start + size might exceed the range
    // for sizes taken from a file.
    if (start > bytes.size() || size > bytes.size() - start) return std::nullopt;
    return bytes.subspan(static_cast<std::size_t>(start), static_cast<std::size_t>(size));
}

// The accepted tempo of an 'acid' chunk body, or none.
std::optional<double> acidTempo(std::span<const std::uint8_t> body, double fileDuration) {
    if (fieldLE32(body, 0) & 1u) return std::nullopt;  // one-shot
    // The four bytes hold the tempo as a 32-bit float, so the bits are reinterpreted and not
    // converted.
    const double tempo = static_cast<double>(std::bit_cast<float>(fieldLE32(body, 20)));
    const std::uint32_t beats = fieldLE32(body, 12);
    // The negated comparison also refuses a NaN duration, and it keeps the division below away
    // from zero.
    if (!std::isfinite(tempo) || tempo < 40 || tempo > 240 || beats == 0 || !(fileDuration > 0.5))
        return std::nullopt;
    // Cross-checks the stated tempo against the beat count. 8 beats in 4 s imply 120 BPM, which
    // confirms a stated 120; the same beats in 5 s imply 96, and the gap of 24 exceeds the allowed
    // 3.6. The 2.5 BPM floor applies to tempos below about 83.
    const double implied = static_cast<double>(beats) * 60.0 / fileDuration;
    if (std::fabs(implied - tempo) > std::max(0.03 * tempo, 2.5)) return std::nullopt;
    return tempo;
}

bool isLowerExtension(const std::string& ext, std::initializer_list<std::string_view> names) {
    for (auto n : names)
        if (ext == n) return true;
    return false;
}

}  // namespace

// Returns a view of static text, so it outlives the call; a letter outside A to G gives an empty
// view.
std::string_view FileDescriptorHints::canonicalTonic(char letter, char accidental) {
    static constexpr std::string_view names[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    static constexpr int naturals[7] = {9, 11, 0, 2, 4, 5, 7};  // A ... G
    if (letter < 'A' || letter > 'G') return {};
    int pc = naturals[letter - 'A'];
    if (accidental == '#') pc += 1;
    // Adding 11 lowers by a semitone without going negative: C flat is 0 + 11 = 11, "B". In the
    // same way B sharp is 12, which wraps to 0, "C".
    if (accidental == 'b') pc += 11;
    return names[pc % 12];
}

FileDescriptorHints FileDescriptorHints::fromFileName(std::string_view name) {
    FileDescriptorHints hints;
    // Stem: everything before the last '.', unless a '/' comes first.
    std::size_t stemEnd = name.size();
    // Scans from the back, so "kick.v2.wav" keeps "kick.v2". A dot in a folder name before the
    // last '/' is not taken for an extension.
    for (std::size_t i = name.size(); i > 0; --i) {
        const char c = name[i - 1];
        if (c == '/') break;
        if (c == '.') {
            stemEnd = i - 1;
            break;
        }
    }
    const std::string_view s = name.substr(0, stemEnd);

    std::optional<Token> previous;
    std::size_t i = 0;
    // Each hint keeps its first match, and the scan ends early once all three are found.
    // "loop_120_bpm_Am" gives 120 at the token "bpm" and "A minor" at "Am".
    while (i < s.size() && !(hints.bpm && hints.keyName && hints.noteName)) {
        while (i < s.size() && isSeparator(static_cast<unsigned char>(s[i]))) ++i;
        // Only separators were left, so there is no further token.
        if (i >= s.size()) break;
        Token token{i, i};
        while (token.end < s.size() && !isSeparator(static_cast<unsigned char>(s[token.end]))) ++token.end;
        i = token.end;

        if (!hints.bpm) {
            hints.bpm = parseAttachedBPM(s, token.start, token.end);
            // The number may stand on either side of the word. In "90 bpm 120" the number before
            // it wins, because the pair is complete once "bpm" is reached.
            if (!hints.bpm && previous) {
                if (isExactBPMWord(s, token.start, token.end))
                    hints.bpm = parseDigitsInRange(s, previous->start, previous->end, 50, 240);
                else if (isExactBPMWord(s, previous->start, previous->end))
                    hints.bpm = parseDigitsInRange(s, token.start, token.end, 50, 240);
            }
        }
        if (!hints.keyName) {
            hints.keyName = parseAttachedKey(s, token.start, token.end);
            // Handles a key split over two tokens, such as "F#_minor"; the tonic must come
            // directly before the mode word.
            if (!hints.keyName && previous)
                if (auto mode = parseModeWord(s, token.start, token.end))
                    if (auto tonic = parseBareTonic(s, previous->start, previous->end))
                        hints.keyName = keyText(*tonic, *mode);
        }
        // Tested on each token independently of the tempo and key, until a note is found.
        if (!hints.noteName) hints.noteName = parseNoteToken(s, token.start, token.end);
        previous = token;
    }
    return hints;
}

std::optional<std::string> FileDescriptorHints::normalizeKeyToken(std::string_view text) {
    const std::string_view trimmed = UnicodeText::trimmingWhitespacesAndNewlines(text);
    // Long tag texts are refused outright; the limit counts characters, not bytes.
    if (trimmed.empty() || UnicodeText::characterCount(trimmed) > 16) return std::nullopt;
    char letter = trimmed[0];
    if (letter >= 'a' && letter <= 'g') letter = static_cast<char>(letter - 32);
    if (letter < 'A' || letter > 'G') return std::nullopt;
    std::string_view rest = trimmed.substr(1);
    char accidental = 0;
    static constexpr std::string_view sharpSign = "\u266F";
    static constexpr std::string_view flatSign = "\u266D";
    // A "b" right after the letter is taken as a flat, so "ebm" gives "D# minor".
    if (!rest.empty() && rest[0] == '#') {
        accidental = '#';
        rest.remove_prefix(1);
    } else if (!rest.empty() && rest[0] == 'b') {
        accidental = 'b';
        rest.remove_prefix(1);
    } else if (rest.starts_with(sharpSign)) {
        accidental = '#';
        rest.remove_prefix(sharpSign.size());
    } else if (rest.starts_with(flatSign)) {
        accidental = 'b';
        rest.remove_prefix(flatSign.size());
    }
    const auto tonic = canonicalTonic(letter, accidental);
    // Trimmed again so that "F# Minor" with a space works like "F#minor".
    const std::string mode = UnicodeText::lowercased(UnicodeText::trimmingWhitespacesAndNewlines(rest));
    // A tonic without a mode counts as major here, unlike in file names, where the mode must be
    // written.
    if (mode.empty() || mode == "maj" || mode == "major") return keyText(tonic, "major");
    if (mode == "m" || mode == "min" || mode == "minor") return keyText(tonic, "minor");
    return std::nullopt;
}

FileDescriptorHints FileDescriptorHints::fromWav(std::span<const std::uint8_t> bytes,
                                                 const std::vector<WavChunk>& chunks, double fileDuration,
                                                 std::string_view fileName) {
    static constexpr std::uint32_t acidTag = WavChunks::fourCC("acid");
    static constexpr std::uint32_t id3Upper = WavChunks::fourCC("ID3 ");
    static constexpr std::uint32_t id3Lower = WavChunks::fourCC("id3 ");

    bool isAcid = false;
    std::optional<double> acidBPM;
    std::optional<double> tagBPM;
    std::optional<std::string> tagKey;
    for (const WavChunk& chunk : chunks) {
        if (chunk.tag == acidTag) {
            // The last field acidTempo reads ends at byte 24, so a shorter chunk cannot be used.
            if (chunk.size < 24) continue;
            const auto body = chunkBody(bytes, chunk);
            if (!body) continue;
            // A later acid chunk with an accepted tempo replaces an earlier one, and a refused one
            // changes nothing. The loop flag is thus set only together with a confirmed tempo.
            if (auto tempo = acidTempo(*body, fileDuration)) {
                isAcid = true;
                acidBPM = tempo;
            }
        } else if (chunk.tag == id3Upper || chunk.tag == id3Lower) {
            // An ID3v2 header alone takes 10 bytes.
            if (chunk.size < 10) continue;
            const auto body = chunkBody(bytes, chunk);  // a truncated tag is skipped
            if (!body) continue;
            const ID3Tags tags = ID3Reader::parse(*body);
            // For tags the first usable value wins, and tempo and key may come from different
            // chunks. A key that cannot be normalized leaves the place open for a later tag.
            if (!tagBPM && tags.bpm) tagBPM = tags.bpm;
            if (!tagKey && !tags.key.empty()) tagKey = normalizeKeyToken(tags.key);
        }
    }

    // The name is the weakest source: an acid tempo beats a tag tempo, which beats the name's. The
    // note name comes from the file name alone.
    FileDescriptorHints hints = fromFileName(fileName);
    hints.isAcidLoop = isAcid;
    if (acidBPM)
        hints.bpm = acidBPM;
    else if (tagBPM)
        hints.bpm = tagBPM;
    if (tagKey) hints.keyName = std::move(tagKey);
    return hints;
}

FileDescriptorHints FileDescriptorHints::fromURL(const std::filesystem::path& url, double fileDuration) {
    std::string pathText = url.string();
    // With a trailing '/' filename() would be empty. The size test keeps the root path "/" intact.
    if (pathText.size() > 1 && pathText.back() == '/') pathText.pop_back();
    const std::filesystem::path path(pathText);
    const std::string fileName = path.filename().string();
    std::string ext = path.extension().string();
    if (!ext.empty()) ext.erase(0, 1);
    for (char& c : ext) c = static_cast<char>(lowerASCII(static_cast<unsigned char>(c)));

    if (isLowerExtension(ext, {"wav", "wave", "bwf"})) {
        // When the metadata cannot be read, control falls through to the file name and the ID3
        // reader below.
        if (auto metadata = WavChunks::readMetadataOnly(path))
            return fromWav(metadata->data, metadata->chunks, fileDuration, fileName);
    }

    FileDescriptorHints hints = fromFileName(fileName);
    const ID3Tags tags = ID3Reader::readNonWavFile(path);
    if (tags.bpm) hints.bpm = tags.bpm;
    // An unusable tag key leaves the one found in the file name in place.
    if (!tags.key.empty())
        if (auto key = normalizeKeyToken(tags.key)) hints.keyName = std::move(key);
    return hints;
}

}  // namespace velk
