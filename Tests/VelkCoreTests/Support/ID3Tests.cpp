/*
 * Builds ID3v2 tags and AIFF files byte by byte, reads them back and compares the fields, then
 * checks the writer's output both as raw bytes and through the reader. The builders nest: text
 * with its encoding byte goes into a frame, frames go into a tag, and a tag stands alone as a file
 * or becomes the body of an AIFF chunk. Sizes are computed from the real bodies, so a test that
 * needs a wrong size spells out the header or cuts the finished bytes. The last test expects no
 * values and only runs the reader over damaged input.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "TestSupport/RiffBuilder.hpp"
#include "TestSupport/ScopedLocale.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkCore/Support/Audio/ID3Reader.hpp"
#include "VelkCore/Support/Audio/ID3Writer.hpp"

using namespace velk;
using B = velk::test::RiffBuilder;

namespace {

std::vector<std::uint8_t> bytesOf(const std::string& s) { return {s.begin(), s.end()}; }
std::string stringOf(const std::vector<std::uint8_t>& v) { return {v.begin(), v.end()}; }

// Spreads the low 28 bits over four bytes of seven bits each, leaving every top bit clear. 200 is
// 1 * 128 + 72, so it becomes 00 00 01 48.
std::string syncsafe(std::uint32_t v) {
    return {static_cast<char>((v >> 21) & 0x7F), static_cast<char>((v >> 14) & 0x7F),
            static_cast<char>((v >> 7) & 0x7F), static_cast<char>(v & 0x7F)};
}

// A frame with the size written as the version writes it.
std::string frame(const std::string& id, const std::string& body, int version = 3) {
    // The size counts the body alone, without the ten header bytes. Below 128 both ways of writing
    // it give the same bytes, so short frames built for version 3 also work inside a version 4
    // tag.
    const auto size = static_cast<std::uint32_t>(body.size());
    return id + (version == 4 ? syncsafe(size) : B::be32(size)) + std::string(2, '\0') + body;
}

// The size in the header covers the extended header and the frames but not the first ten bytes.
// Passing ext doesn't set its flag; the caller gives 0x40 as well.
std::string tag(const std::string& frames, int version = 3, std::uint8_t flags = 0, const std::string& ext = {}) {
    return "ID3" + std::string{static_cast<char>(version), 0, static_cast<char>(flags)} +
           syncsafe(static_cast<std::uint32_t>(ext.size() + frames.size())) + ext + frames;
}

// Encoding byte 3 marks the text as UTF-8.
std::string utf8Text(const std::string& s) { return "\x03" + s; }

ID3Tags parse(const std::string& bytes) { return ID3Reader::parse(bytesOf(bytes)); }

}  // namespace

TEST(ID3Reader, OnlyVersionsThreeAndFourAreRead) {
    const std::string frames = frame("TIT2", utf8Text("Kick"));
    EXPECT_EQ(parse(tag(frames, 3)).title, "Kick");
    EXPECT_EQ(parse(tag(frames, 4)).title, "Kick");
    // This is a well-formed version 2 frame, with a three-letter name and the three size bytes 00
    // 00 05, so it is the version number that turns it away.
    EXPECT_EQ(parse(tag("TT2" + B::be32(5).substr(1) + utf8Text("Kick"), 2)), ID3Tags{});
    EXPECT_EQ(parse(tag(frames, 5)), ID3Tags{});
    EXPECT_EQ(parse("ID3\x03"), ID3Tags{});
    EXPECT_EQ(parse("XYZ" + tag(frames).substr(3)), ID3Tags{});
}

TEST(ID3Reader, FrameSizesAreSyncsafeOnlyInVersionFour) {
    // Size bytes 00 00 01 00: 128 as syncsafe, 256 as a plain integer.
    const std::string body = utf8Text("Kick") + std::string(123, '\0');
    // The body is 1 + 4 + 123 = 128 bytes, so the next frame begins just where version 4 expects
    // it. The explicit length 6 is needed because a string made from a bare literal ends at its
    // first zero.
    const std::string frames = "TIT2" + std::string("\0\0\x01\0\0\0", 6) + body + frame("TPE1", utf8Text("Me"), 4);
    const auto v4 = parse(tag(frames, 4));
    EXPECT_EQ(v4.title, "Kick");
    EXPECT_EQ(v4.creator, "Me");
    // After the first frame's header only 128 + 13 = 141 bytes are left.
    EXPECT_EQ(parse(tag(frames, 3)), ID3Tags{});  // 256 runs past the tag

    // The top bit of a syncsafe byte is ignored: 00 00 00 85 is 5 in version 4, 133 in version 3.
    const std::string highBit = "TIT2" + std::string("\0\0\0\x85\0\0", 6) + utf8Text("Kick");
    // With 128 zeros behind the five text bytes both readings fit. Version 4 takes 5 bytes and
    // then meets padding; version 3 takes all 133 and the title ends at the zeros.
    EXPECT_EQ(parse(tag(highBit + std::string(128, '\0'), 4)).title, "Kick");
    EXPECT_EQ(parse(tag(highBit + std::string(128, '\0'), 3)).title, "Kick");
    EXPECT_EQ(parse(tag(highBit + frame("TPE1", utf8Text("Me"), 4), 4)).creator, "Me");
    // Read as 133, the first frame is longer than the 18 bytes left, so the walk never gets to the
    // creator.
    EXPECT_EQ(parse(tag(highBit + frame("TPE1", utf8Text("Me"), 3), 3)).creator, "");
}

TEST(ID3Reader, HeaderVariants) {
    const std::string frames = frame("TIT2", utf8Text("Kick"));
    // Flag 0x40 announces an extended header. The version 3 one is 4 + 6 = 10 bytes with 6 written
    // in it; the version 4 one is 6 bytes in all and says 6. In the third case no such header
    // follows, so the letters "TIT2" are taken as a huge size and the reader falls back to offset
    // 10. The last case is cut after 10 + 15 bytes, which is right behind the first frame.
    const struct {
        const char* what;
        std::string bytes;
        std::string title;
    } cases[] = {
        {"v3 extended header (size excludes itself)", tag(frames, 3, 0x40, B::be32(6) + std::string(6, '\0')), "Kick"},
        {"v4 extended header (size includes itself)",
         tag(frame("TIT2", utf8Text("Kick"), 4), 4, 0x40, syncsafe(6) + std::string(2, '\0')), "Kick"},
        {"extended header larger than the tag: frames from 10", tag(frames, 3, 0x40), "Kick"},
        {"unsynchronisation flag is not undone", tag(frames, 3, 0x80), "Kick"},
        {"padding ends the walk", tag(std::string(10, '\0') + frames), ""},
        {"zero frame size ends the walk", tag("TALB" + std::string(6, '\0') + frames), ""},
        {"declared size beyond the bytes", tag(frames + frame("TPE1", utf8Text("Me"))).substr(0, 10 + 15), "Kick"},
    };
    for (const auto& c : cases) EXPECT_EQ(parse(c.bytes).title, c.title) << c.what;
    // A tag shorter than its declared size keeps the frames that fit.
    auto cut = tag(frames + frame("TPE1", utf8Text("Me")));
    // The last frame lacks one byte and is dropped whole; a shortened "M" is not returned.
    EXPECT_EQ(parse(cut.substr(0, cut.size() - 1)).creator, "");
    EXPECT_EQ(parse(cut).creator, "Me");
}

TEST(ID3Reader, FirstNonEmptyValueWins) {
    // The first title frame holds just its encoding byte. Its size is 1, not 0, so it is passed
    // over as empty and doesn't end the walk.
    const auto tags = parse(tag(frame("TIT2", utf8Text("")) + frame("TIT2", utf8Text("Second")) +
                                frame("TIT2", utf8Text("Third")) + frame("TALB", utf8Text("Pack")) +
                                frame("TKEY", utf8Text("F#m")) + frame("TXXX", utf8Text("x"))));
    EXPECT_EQ(tags.title, "Second");
    EXPECT_EQ(tags.source, "Pack");
    EXPECT_EQ(tags.key, "F#m");
}

// The text as a whole has to be a number, though a fraction is fine: "97.500" gives 97.5, while
// "120 BPM" gives nothing. Both limits, 40 and 240, are accepted.
TEST(ID3Reader, TempoMustBeAWholeNumberInRange) {
    {
        // In a locale with a decimal comma, a parser that followed the locale would take "120,5"
        // and stop at the point in "97.500".
        const test::ScopedNumericLocale german;
        const struct {
            std::string text;
            std::optional<double> bpm;
        } cases[] = {
            {"120", 120.0}, {"40", 40.0}, {"240", 240.0}, {"97.500", 97.5}, {" 128 ", 128.0},
            {"39.9", std::nullopt}, {"241", std::nullopt}, {"120 BPM", std::nullopt}, {"120,5", std::nullopt},
            {"", std::nullopt}, {"nan", std::nullopt},
        };
        for (const auto& c : cases) EXPECT_EQ(parse(tag(frame("TBPM", utf8Text(c.text)))).bpm, c.bpm) << c.text;
    }

    // Accepted once, later frames are ignored; a rejected one does not block.
    EXPECT_EQ(parse(tag(frame("TBPM", utf8Text("120")) + frame("TBPM", utf8Text("90")))).bpm, 120.0);
    EXPECT_EQ(parse(tag(frame("TBPM", utf8Text("300")) + frame("TBPM", utf8Text("90")))).bpm, 90.0);
}

// The first byte of the body picks the encoding: 0 Latin-1, 1 UTF-16 with a byte order mark, 2
// big-endian UTF-16, 3 UTF-8. The pair D83E DD41 stands for U+1F941, which is F0 9F A5 81 in
// UTF-8. Text that is malformed anywhere gives an empty title, not the part before the damage.
TEST(ID3Reader, TextEncodings) {
    const struct {
        const char* what;
        std::string body;
        std::string expected;
    } cases[] = {
        {"Latin-1 stops at zero", std::string("\0Caf\xE9\0junk", 10), "Caf\xC3\xA9"},
        {"UTF-16 LE with mark and zero tail", std::string("\x01\xFF\xFEK\0i\0\0\0", 9), "Ki"},
        {"UTF-16 BE with mark", std::string("\x01\xFE\xFF\0K\0i", 7), "Ki"},
        {"UTF-16 without mark is big-endian", std::string("\x01\0K\0i", 5), "Ki"},
        {"UTF-16 BE", std::string("\x02\0K\0i\0\0", 7), "Ki"},
        {"UTF-16 surrogate pair", std::string("\x01\xFF\xFE\x3E\xD8\x41\xDD", 7), "\xF0\x9F\xA5\x81"},
        {"UTF-16 unpaired surrogate", std::string("\x01\xFF\xFE\x3E\xD8", 5), ""},
        {"UTF-16 odd length", std::string("\x01\xFF\xFEK\0i", 6), ""},
        {"UTF-8 trimmed", "\x03  Kick\n", "Kick"},
        {"UTF-8 invalid", "\x03\xC3\x28", ""},
        {"unknown encoding", "\x04Kick", ""},
        {"encoding byte alone", "\x03", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(parse(tag(frame("TIT2", c.body))).title, c.expected) << c.what;
}

// A comment's body is the encoding byte, three language letters, a description, a terminator and
// the text. In the "pairs" case the first two zeros in a row are the high byte of "a" and half of
// the terminator, at offset 3 from the description. Splitting there would shift the text by one
// byte, so the search must step in pairs and stop at offset 4.
TEST(ID3Reader, CommentFrames) {
    const struct {
        const char* what;
        std::string body;
        std::string expected;
    } cases[] = {
        {"Latin-1 with description", std::string("\0engdesc\0The text", 17), "The text"},
        {"Latin-1 without terminator", std::string("\0engAll of it", 13), "All of it"},
        {"UTF-16 with description", std::string("\x01" "eng\xFF\xFE\0\0\xFF\xFEH\0i\0", 14), "Hi"},
        {"UTF-16 without terminator", std::string("\x01" "eng\xFF\xFEH\0", 8), ""},
        {"UTF-16 pairs counted from the description", std::string("\x01" "eng\xFF\xFE" "a\0\0\0\xFF\xFEo\0k\0", 16),
         "ok"},
        {"too short", std::string("\0eng", 4), ""},
    };
    for (const auto& c : cases) EXPECT_EQ(parse(tag(frame("COMM", c.body))).description, c.expected) << c.what;
}

// Numbers in parentheses are removed from the front one after another, and a genre that is only a
// number becomes empty. Parentheses that are empty, unclosed or hold words belong to the name.
TEST(ID3Reader, GenreCleaning) {
    const struct {
        std::string raw, expected;
    } cases[] = {
        {"(17)Rock", "Rock"}, {"(17)(20)Techno", "Techno"}, {"17", ""}, {"(17)", ""},
        {"(Remix) Bass", "(Remix) Bass"}, {"()Rock", "()Rock"}, {"(17", "(17"}, {" (17) Rock ", "Rock"},
        {"\xD9\xA3", ""},  // an Arabic-Indic digit is a number too
    };
    for (const auto& c : cases) EXPECT_EQ(parse(tag(frame("TCON", utf8Text(c.raw)))).category, c.expected) << c.raw;
}

namespace {
// A body of odd length gets a zero byte behind it that the size doesn't count. A reader that
// ignored it would look for the next chunk one byte too early.
std::string aiffChunk(const std::string& id, const std::string& body) {
    return id + B::be32(static_cast<std::uint32_t>(body.size())) + body + (body.size() % 2 ? std::string(1, '\0') : "");
}
// The size counts the four type bytes and the chunks, but not the eight bytes before them.
std::string aiff(const std::string& chunks, const std::string& type = "AIFF") {
    return "FORM" + B::be32(static_cast<std::uint32_t>(4 + chunks.size())) + type + chunks;
}
}  // namespace

TEST(ID3Reader, Files) {
    velk::test::TempDir dir("id3");
    const std::string id3 = tag(frame("TIT2", utf8Text("From ID3")) + frame("TPE1", utf8Text("Artist")) +
                                frame("TBPM", utf8Text("100")));
    // The odd length 1001 puts a pad byte in front of whatever follows the sound. "COMM" is the
    // AIFF chunk that describes the audio here, not an ID3 comment.
    const std::string sound = aiffChunk("COMM", std::string(18, '\0')) + aiffChunk("SSND", std::string(1001, 'x'));
    // The reader gets a path, so the extension given here takes part in the test: the same bytes
    // are read as ".MP3" and ignored as ".wav".
    auto read = [&](const std::string& name, const std::string& bytes) {
        velk::test::writeFile(dir / name, bytes);
        return ID3Reader::readNonWavFile(dir / name);
    };

    EXPECT_EQ(read("a.mp3", id3 + std::string(100, '\xFF')).title, "From ID3");
    EXPECT_EQ(read("b.MP3", id3).creator, "Artist");
    EXPECT_EQ(read("c.wav", id3), ID3Tags{});
    EXPECT_EQ(read("d.mp3", "ID3\x03\0\0\0\0\0\0" + id3.substr(10)), ID3Tags{});  // size 0
    // The three missing bytes belong to the tempo frame at the end, so the creator before it is
    // still complete.
    EXPECT_EQ(read("e.mp3", id3.substr(0, id3.size() - 3)).creator, "Artist");   // cut tag
    EXPECT_EQ(ID3Reader::readNonWavFile(dir / "missing.mp3"), ID3Tags{});

    // In AIFF files the first value in file order wins, from either kind of chunk.
    const auto nameFirst = read("f.aiff", aiff(aiffChunk("NAME", "Named") + sound + aiffChunk("ID3 ", id3)));
    EXPECT_EQ(nameFirst.title, "Named");
    EXPECT_EQ(nameFirst.creator, "Artist");
    EXPECT_EQ(nameFirst.bpm, 100.0);
    const auto id3First = read("g.aif", aiff(aiffChunk("id3 ", id3) + aiffChunk("NAME", "Named") +
                                             aiffChunk("AUTH", "Author") + aiffChunk("ANNO", "Note \0x")));
    EXPECT_EQ(id3First.title, "From ID3");
    EXPECT_EQ(id3First.creator, "Artist");
    EXPECT_EQ(id3First.description, "Note");
    EXPECT_EQ(read("h.aifc", aiff(aiffChunk("NAME", "C"), "AIFC")).title, "C");
    EXPECT_EQ(read("i.aiff", aiff(aiffChunk("NAME", "C"), "WAVE")), ID3Tags{});
    // A chunk running past the end stops the walk; big chunks are skipped.
    EXPECT_EQ(read("j.aiff", aiff(aiffChunk("NAME", "Named")).substr(0, 20)).title, "");
    // 262145 is one byte more than 256 KiB. The annotation is left out, yet the walk steps over it
    // and finds the name behind it.
    const auto big = read("k.aiff", aiff(aiffChunk("ANNO", std::string(262145, 'a')) + aiffChunk("NAME", "N")));
    EXPECT_EQ(big.title, "N");
    EXPECT_EQ(big.description, "");
}

TEST(ID3Writer, MinimalTagBytes) {
    const auto bytes = ID3Writer::tag("A", "B", std::nullopt, std::nullopt, "", std::nullopt);
    const std::string tessmere = std::string("T\0e\0s\0s\0m\0e\0r\0e\0", 16);
    // The frames take 15 + 15 + 29 = 59 bytes, the 3B in the header. The literals are split before
    // "A" and "B" because both are hex digits and would otherwise be drawn into the \xFE escape.
    const std::string expected = std::string("ID3\x03\0\0\0\0\0\x3B", 10) +
                                 std::string("TIT2\0\0\0\x05\0\0\x01\xFF\xFE" "A\0", 15) +
                                 std::string("TCON\0\0\0\x05\0\0\x01\xFF\xFE" "B\0", 15) +
                                 std::string("TPE1\0\0\0\x13\0\0\x01\xFF\xFE", 13) + tessmere;
    EXPECT_EQ(stringOf(bytes), expected);
    // An empty key is not written either.
    EXPECT_EQ(ID3Writer::tag("A", "B", std::nullopt, std::string(), "", std::nullopt), bytes);
}

namespace {
// Frame identifiers and bodies of a version 3 tag, checking that the header's
// size is the sum of the frames.
std::vector<std::pair<std::string, std::string>> frames(const std::vector<std::uint8_t>& tagBytes) {
    const std::string s = stringOf(tagBytes);
    EXPECT_EQ(s.substr(0, 6), std::string("ID3\x03\0\0", 6));
    const auto size = std::uint32_t(s[6]) << 21 | std::uint32_t(s[7]) << 14 | std::uint32_t(s[8]) << 7 |
                      std::uint32_t(s[9]);
    EXPECT_EQ(size + 10, s.size());
    std::vector<std::pair<std::string, std::string>> out;
    for (std::size_t pos = 10; pos + 10 <= s.size();) {
        // Frame sizes here are plain integers, so a byte can be 0x80 or more and would be
        // sign-extended where char is signed. The header's size bytes carry seven bits each and
        // need no such cast.
        const auto n = std::uint32_t(std::uint8_t(s[pos + 4])) << 24 | std::uint32_t(std::uint8_t(s[pos + 5])) << 16 |
                       std::uint32_t(std::uint8_t(s[pos + 6])) << 8 | std::uint8_t(s[pos + 7]);
        out.emplace_back(s.substr(pos, 4), s.substr(pos + 10, n));
        pos += 10 + n;
    }
    return out;
}
}  // namespace

TEST(ID3Writer, OptionalFramesAndTheirBodies) {
    // An empty string for the sources still yields a TXXX frame, unlike an empty key, which is
    // dropped; only nullopt leaves the sources out.
    const auto all = frames(ID3Writer::tag("\xF0\x9F\xA5\x81", "Drums", 97.5, "F#m", "hi", std::string()));
    std::vector<std::string> ids;
    for (const auto& f : all) ids.push_back(f.first);
    EXPECT_EQ(ids, (std::vector<std::string>{"TIT2", "TCON", "TPE1", "TBPM", "TKEY", "COMM", "TXXX"}));
    EXPECT_EQ(all[0].second, std::string("\x01\xFF\xFE\x3E\xD8\x41\xDD", 7));  // surrogate pair
    // The tempo is written with three decimals, "97.500", at two bytes a character: 3 + 12 = 15.
    EXPECT_EQ(all[3].second, std::string("\x01\xFF\xFE" "9\0" "7\0" ".\0" "5\0" "0\0" "0\0", 15));
    EXPECT_EQ(all[5].second, std::string("\x01" "eng\xFF\xFE\0\0\xFF\xFEh\0i\0", 14));
    std::string txxx("\x01\xFF\xFE", 3);
    for (char c : std::string("TESSMERE_SOURCES")) txxx += std::string{c, '\0'};
    // Two zeros end the description, and the second mark opens a value that is empty.
    txxx += std::string("\0\0\xFF\xFE", 4);
    EXPECT_EQ(all[6].second, txxx);
}

TEST(ID3Writer, RoundTripThroughTheReader) {
    // The tempo must be written with a point even where the locale uses a comma, or the reader
    // would refuse it.
    const test::ScopedNumericLocale german;
    const auto bytes =
        ID3Writer::tag("Loop \xF0\x9F\xA5\x81", "Drums", 97.5, "F#m", "A comment", std::string("[{\"id\":1}]"));
    const auto tags = ID3Reader::parse(bytes);
    // The source stays empty because the writer emits no TALB frame, and the sources it puts into
    // TXXX don't come back through the reader.
    EXPECT_EQ(tags, (ID3Tags{"Loop \xF0\x9F\xA5\x81", "Tessmere", "", "Drums", "A comment", 97.5, "F#m"}));
}

TEST(ID3Writer, FrameThatWouldOverflowTheSizeIsLeftOut) {
    const std::string sources(200, 'x');
    // Title, category and creator take 59 bytes, as in the minimal tag. The 200 characters of
    // sources need 400 bytes in UTF-16, far above the limit of 100, so that frame is left out
    // whole and the ones before it stay.
    const auto small = ID3Writer::detail::tag("T", "C", 120.0, std::nullopt, "", sources, 100);
    const auto f = frames(small);
    ASSERT_EQ(f.size(), 4u);
    EXPECT_EQ(f.back().first, "TBPM");
    EXPECT_EQ(ID3Reader::parse(small).bpm, 120.0);
    EXPECT_EQ(frames(ID3Writer::detail::tag("T", "C", 120.0, std::nullopt, "", sources, 1000)).back().first, "TXXX");
}

TEST(ID3Reader, DamagedTagsNeverCrashTheReader) {
    // Fixed-seed mutations of valid tags (run under the asan preset to check).
    const std::vector<std::string> seeds = {
        stringOf(ID3Writer::tag("Title", "(17)Rock", 120.0, "Am", "comment", std::string("[]"))),
        tag(frame("TIT2", utf8Text("Kick"), 4) + frame("COMM", std::string("\0engd\0t", 7), 4), 4, 0x40,
            syncsafe(6) + std::string(2, '\0')),
    };
    std::mt19937 rng(99);
    for (const auto& seed : seeds) {
        // Tries each possible cut, from no bytes at all up to the whole tag.
        for (std::size_t n = 0; n <= seed.size(); ++n) (void)parse(seed.substr(0, n));
        for (int round = 0; round < 3000; ++round) {
            std::string m = seed;
            // Overwrites one to four bytes at random places, so names, sizes, flags and text are
            // all hit.
            for (int e = 1 + static_cast<int>(rng() % 4); e > 0; --e) m[rng() % m.size()] = static_cast<char>(rng());
            (void)parse(m);
        }
    }
    // File readers on truncated files.
    velk::test::TempDir dir("id3fuzz");
    const std::string id3 = seeds[0];
    const std::string file = aiff(aiffChunk("NAME", "n") + aiffChunk("ID3 ", id3) + aiffChunk("SSND", "abc"));
    // The AIFF file is longer than the tag inside it, so in the later rounds substr simply yields
    // the whole tag for the MP3.
    for (std::size_t n = 0; n <= file.size(); n += 3) {
        velk::test::writeFile(dir / "a.aif", file.substr(0, n));
        velk::test::writeFile(dir / "a.mp3", id3.substr(0, n));
        (void)ID3Reader::readNonWavFile(dir / "a.aif");
        (void)ID3Reader::readNonWavFile(dir / "a.mp3");
    }
}
