/*
 * Checks the reading of RIFF/WAVE chunks in two ways: a parse of bytes already in memory that
 * lists the chunks it meets, and a metadata read from disk that leaves out the format and audio
 * chunks and packs the kept payloads end to end. Chunk offsets therefore mean different things:
 * after a parse they point into the file, after a metadata read dataStart points into the kept
 * bytes. RiffBuilder makes the inputs, and readBytes writes them to a temporary file for the disk
 * reader. The remaining tests cover size limits, damaged input, text decoding and INFO entries.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "TestSupport/RiffBuilder.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkCore/Support/Audio/WavChunks.hpp"

using namespace velk;
using velk::test::RiffBuilder;
using velk::test::WavFormat;

namespace {

std::vector<std::uint8_t> bytesOfWavChunks(const std::string& s) { return {s.begin(), s.end()}; }

// The chunk must come from the same metadata, because its dataStart is an offset into m.data and
// not into the file.
std::string payloadText(const WavMetadata& m, const WavChunk& c) {
    const auto p = WavChunks::payload(m.data, c);
    return {p.begin(), p.end()};
}

// Reduces chunks to their tags in file order, so one comparison checks which chunks were found,
// their order and that nothing extra came along.
std::vector<std::string> tags(const std::vector<WavChunk>& chunks) {
    std::vector<std::string> out;
    for (const auto& c : chunks) out.push_back(WavChunks::tagText(c.tag));
    return out;
}

// Metadata read of bytes written to a fresh file.
std::optional<WavMetadata> readBytes(const std::string& bytes) {
    velk::test::TempDir dir("wav");
    const auto path = dir / "f.wav";
    velk::test::writeFile(path, bytes);
    return WavChunks::readMetadataOnly(path);
}

const WavFormat kStereo16 = WavFormat::pcm(16, 2, 44100);

}  // namespace

TEST(WavChunks, IntegerReadersRefuseOutOfRangeOffsets) {
    const std::vector<std::uint8_t> b{0x01, 0x02, 0x03, 0x04, 0x05};
    // The bytes 01 02 03 04 read with the lowest byte first give 0x04030201.
    EXPECT_EQ(le32(b, 0), 0x04030201u);
    EXPECT_EQ(le32(b, 1), 0x05040302u);
    EXPECT_EQ(be32(b, 1), 0x02030405u);
    EXPECT_EQ(be16(b, 3), 0x0405u);
    // Offset 2 leaves three of the four bytes needed, so the result is 0. A negative offset gives
    // 0 as well, and a caller cannot tell either from a stored zero.
    EXPECT_EQ(le32(b, 2), 0u);
    EXPECT_EQ(be32(b, -1), 0u);
    EXPECT_EQ(be16(b, 4), 0u);
    EXPECT_EQ(be16(b, -1), 0u);
    // A tag is held as a little-endian number: 'L' is 0x4C and lands in the lowest byte, 'T' is
    // 0x54 and lands in the highest.
    EXPECT_EQ(WavChunks::fourCC("LIST"), 0x5453494Cu);
    EXPECT_EQ(WavChunks::tagText(0x5453494Cu), "LIST");
}

TEST(WavChunks, ParseListsEveryChunkAndStepsOverPadBytes) {
    const auto file = RiffBuilder()
                          .fmt(kStereo16)
                          .chunk("JUNK", "abc")  // odd: pad byte follows
                          .data(RiffBuilder::pcm16({1, 2, 3, 4}))
                          .info({{"INAM", "Kick"}})
                          .vector();
    ASSERT_TRUE(WavChunks::isRiffWave(file));
    const auto chunks = WavChunks::parse(file);
    EXPECT_EQ(tags(chunks), (std::vector<std::string>{"fmt ", "JUNK", "data", "LIST"}));
    // The fields are tag, header offset, data offset and size. The first header follows the
    // 12-byte RIFF header, its data starts 8 bytes later at 20, and 16 bytes of format end at 36,
    // where JUNK begins.
    EXPECT_EQ(chunks[0], (WavChunk{WavChunks::fourCC("fmt "), 12, 20, 16}));
    // The size is 3 as stored in the file; the pad byte is stepped over but not counted.
    EXPECT_EQ(chunks[1], (WavChunk{WavChunks::fourCC("JUNK"), 36, 44, 3}));
    EXPECT_EQ(chunks[2].headerStart, 48);  // 44 + 3 + pad
    EXPECT_EQ(chunks[2].size, 8);
}

TEST(WavChunks, ChunkRunningPastTheEndEndsBothWalks) {
    // LIST claims 100 bytes and far fewer follow. Where the next header would be is then unknown,
    // so the walk stops and the iXML chunk behind it is not reported.
    const auto file =
        RiffBuilder().fmt(kStereo16).chunk("bext", "xy").rawChunk("LIST", 100, "INFOshort").chunk("iXML", "z").bytes();
    EXPECT_EQ(tags(WavChunks::parse(bytesOfWavChunks(file))), (std::vector<std::string>{"fmt ", "bext"}));
    const auto meta = readBytes(file);
    ASSERT_TRUE(meta);
    // The format chunk is missing here because the metadata read does not keep it.
    EXPECT_EQ(tags(meta->chunks), (std::vector<std::string>{"bext"}));
    EXPECT_EQ(payloadText(*meta, meta->chunks[0]), "xy");
}

TEST(WavChunks, IsRiffWaveNeedsBothMagicWords) {
    EXPECT_FALSE(WavChunks::isRiffWave(bytesOfWavChunks("RIFF\0\0\0\0WAV")));
    EXPECT_FALSE(WavChunks::isRiffWave(RiffBuilder("RF64").vector()));
    EXPECT_FALSE(WavChunks::isRiffWave(RiffBuilder("RIFF", "AIFF").vector()));
    // The 12-byte header is enough; a file without chunks is still RIFF/WAVE.
    EXPECT_TRUE(WavChunks::isRiffWave(RiffBuilder().vector()));
}

TEST(WavChunks, MetadataReadFindsListAfterTheAudio) {
    // Audio larger than the first 512-byte read, so the LIST comes from a later read.
    const std::vector<std::int16_t> samples(4001, 7);
    const auto file = RiffBuilder()
                          .fmt(WavFormat::pcm(16, 1, 48000))
                          .chunk("bext", std::string(5, 'b'))
                          .data(RiffBuilder::pcm16(samples))  // odd frame count
                          .info({{"INAM", "Snare  "}, {"IGNR", "Drums"}})
                          .acid(128.0f)
                          .bytes();
    const auto meta = readBytes(file);
    ASSERT_TRUE(meta);
    EXPECT_EQ(tags(meta->chunks), (std::vector<std::string>{"bext", "LIST", "acid"}));
    // Kept payloads are packed without their pad bytes, so the second one starts at 5 although the
    // 5-byte bext is padded in the file.
    EXPECT_EQ(meta->chunks[0].dataStart, 0);
    EXPECT_EQ(meta->chunks[1].dataStart, 5);
    EXPECT_EQ(meta->chunks[2].dataStart, 5 + meta->chunks[1].size);
    // The acid payload is the last 24 bytes, so the total also shows that no audio was copied.
    EXPECT_EQ(static_cast<std::int64_t>(meta->data.size()), 5 + meta->chunks[1].size + 24);
    // headerStart stays the file offset.
    const auto all = WavChunks::parse(bytesOfWavChunks(file));
    // The full parse lists fmt, bext, data and LIST, which puts LIST at index 3.
    EXPECT_EQ(meta->chunks[1].headerStart, all[3].headerStart);
    EXPECT_EQ(payloadText(*meta, meta->chunks[1]).substr(0, 4), "INFO");
    // Trailing spaces are cut from the text, so "Snare  " becomes "Snare".
    EXPECT_EQ(WavChunks::infoEntries(meta->data, meta->chunks[1]),
              (std::vector<WavInfoEntry>{{"INAM", "Snare"}, {"IGNR", "Drums"}}));
}

TEST(WavChunks, MetadataReadBeyondTheFirstBytesFindsTheFileEndByItself) {
    // Chunks after 2,000 bytes of audio, read a page at a time from each
    // header on; where the file ends is known only from a short read.
    const std::string audio(2000, '\x11');
    const std::string longText(6000, 't');  // starts inside a page, ends beyond it
    // Counted from the LIST header, 8 bytes of header, 4 of "INFO", 4076 of fill and 8 of acid
    // header make exactly 4096. The empty acid chunk then ends the page and the file together.
    const std::string pageFill(4096 - 8 - 8 - 4, 'p');  // LIST then a header that ends the page
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::string> tags;
        std::string lastPayload;
    };
    // Where a size claim or a header runs past the end of the file, the chunks before it must
    // survive and the broken one must be left out.
    const Case cases[] = {
        {"a payload running past the page",
         RiffBuilder().data(audio).chunk("bext", "b").chunk("iXML", longText).bytes(), {"bext", "iXML"}, longText},
        {"a chunk claiming more than the file holds after the audio",
         RiffBuilder().data(audio).chunk("bext", "kept").rawChunk("LIST", 90, "INFOshort").bytes(), {"bext"}, "kept"},
        {"audio claiming more than the file holds",
         RiffBuilder().chunk("bext", "kept").rawChunk("data", 100000, audio).bytes(), {"bext"}, "kept"},
        {"a file ending on a page's last byte",
         RiffBuilder().data(audio).chunk("LIST", "INFO" + pageFill).chunk("acid", "").bytes(), {"LIST", "acid"}, ""},
        {"a header cut short at the end",
         RiffBuilder().data(audio).chunk("bext", "kept").raw("LIS").bytes(), {"bext"}, "kept"},
    };
    for (const auto& c : cases) {
        const auto meta = readBytes(c.bytes);
        ASSERT_TRUE(meta) << c.name;
        EXPECT_EQ(tags(meta->chunks), c.tags) << c.name;
        // back() needs a chunk; an empty list has already failed the tag comparison above.
        if (!meta->chunks.empty()) {
            EXPECT_EQ(payloadText(*meta, meta->chunks.back()), c.lastPayload) << c.name;
        }
        // Offsets into the kept bytes stay contiguous.
        std::int64_t expected = 0;
        // A chunk has to start where the one before it ended, so a gap or overlap in the kept
        // bytes shows up at the first chunk it shifts.
        for (const auto& chunk : meta->chunks) {
            EXPECT_EQ(chunk.dataStart, expected) << c.name;
            expected += chunk.size;
        }
    }
}

TEST(WavChunks, ShortFiles) {
    const std::string header = RiffBuilder().bytes();  // 12 bytes
    // A chunk header takes 8 bytes, so up to 7 stray bytes cannot form one. The file still counts
    // as valid and has no metadata.
    for (std::size_t extra = 0; extra <= 7; ++extra) {
        const auto meta = readBytes(header + std::string(extra, 'x'));
        ASSERT_TRUE(meta) << extra;
        EXPECT_TRUE(meta->data.empty());
        EXPECT_TRUE(meta->chunks.empty());
    }
    // One byte less than the RIFF header gives no result at all, which differs from an empty one.
    EXPECT_FALSE(readBytes(header.substr(0, 11)));
    EXPECT_FALSE(readBytes(""));
    EXPECT_FALSE(readBytes(RiffBuilder("RIFF", "AIFF").chunk("LIST", "INFO").bytes()));
    EXPECT_FALSE(WavChunks::readMetadataOnly(velk::test::testRoot() / "no such file.wav"));
    EXPECT_FALSE(WavChunks::readMetadataOnly(velk::test::testRoot()));  // a folder
}

TEST(WavChunks, OddSizedChunksWithAndWithoutPadByte) {
    // JUNK's data runs from 20 to 23 and the pad byte sits at 23, so the next header is at 24.
    // Without the step over the pad, that header would be read one byte early.
    const auto padded = readBytes(RiffBuilder().chunk("JUNK", "abc").chunk("IXML", "<x/>").bytes());
    ASSERT_TRUE(padded);
    EXPECT_EQ(tags(padded->chunks), (std::vector<std::string>{"JUNK", "IXML"}));
    EXPECT_EQ(padded->chunks[0].size, 3);
    EXPECT_EQ(payloadText(*padded, padded->chunks[1]), "<x/>");

    // A last chunk whose pad byte is missing is still whole.
    const auto lastUnpadded = readBytes(RiffBuilder().chunk("bext", "x").chunk("JUNK", "abc", false).bytes());
    ASSERT_TRUE(lastUnpadded);
    EXPECT_EQ(tags(lastUnpadded->chunks), (std::vector<std::string>{"bext", "JUNK"}));
}

TEST(WavChunks, ChunkSizeLimits) {
    constexpr std::int64_t limit = WavChunks::maxMetadataChunkBytes;
    const std::string atLimit(static_cast<std::size_t>(limit), 'a');
    // "INFO" counts towards the chunk size, so four fill bytes are taken off to land exactly on
    // the limit.
    auto meta = readBytes(RiffBuilder().chunk("LIST", "INFO" + atLimit.substr(4)).chunk("bext", "b").bytes());
    ASSERT_TRUE(meta);
    EXPECT_EQ(tags(meta->chunks), (std::vector<std::string>{"LIST", "bext"}));
    EXPECT_EQ(meta->chunks[0].size, limit);

    // One byte over the limit drops that chunk alone. The walk goes on to bext, whose single byte
    // is then all that is kept.
    meta = readBytes(RiffBuilder().chunk("LIST", atLimit + "a").chunk("bext", "b").bytes());
    ASSERT_TRUE(meta);
    EXPECT_EQ(tags(meta->chunks), (std::vector<std::string>{"bext"}));
    EXPECT_EQ(meta->data.size(), 1u);
}

TEST(WavChunks, TotalKeptBytesAreCapped) {
    // Three 6 MiB chunks pass the 16 MiB total: the third is skipped like an
    // oversized one and the LIST after it is still found.
    const std::string six(6u << 20, 'j');
    // Two chunks make 12 MiB, a third would make 18 MiB. The small LIST still fits because the
    // skipped chunk does not count towards the total.
    const auto meta = readBytes(RiffBuilder()
                                    .chunk("JUNK", six)
                                    .chunk("junk", six)
                                    .chunk("PAD ", six)
                                    .info({{"INAM", "after"}})
                                    .bytes());
    ASSERT_TRUE(meta);
    EXPECT_EQ(tags(meta->chunks), (std::vector<std::string>{"JUNK", "junk", "LIST"}));
    EXPECT_LE(static_cast<std::int64_t>(meta->data.size()), WavChunks::maxMetadataTotalBytes);
    EXPECT_EQ(WavChunks::infoEntries(meta->data, meta->chunks[2])[0].text, "after");
}

TEST(WavChunks, OpensRelativeToAFolderDescriptor) {
    velk::test::TempDir dir("wavfd");
    velk::test::writeFile(dir / "a.wav", RiffBuilder().chunk("bext", "ab").bytes());
    const int fd = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // The path given last does not exist, so success shows that the name was opened relative to
    // the folder descriptor.
    const auto relative = WavChunks::readMetadataOnly(fd, "a.wav", "/nonexistent/a.wav");
    ::close(fd);
    // The descriptor is already closed here, so a failed assertion cannot leak it.
    ASSERT_TRUE(relative);
    EXPECT_EQ(relative->chunks.size(), 1u);
    // With a negative descriptor the full path is opened and the name is ignored.
    const auto byPath = WavChunks::readMetadataOnly(-1, "ignored", dir / "a.wav");
    ASSERT_TRUE(byPath);
    EXPECT_EQ(*byPath, *relative);
}

TEST(WavChunks, TextValues) {
    // The explicit length of 10 keeps the NUL inside the first value, where the text must end.
    // Invalid UTF-8 empties the whole value instead of being repaired, and white space is trimmed
    // at both ends but kept inside.
    const struct {
        std::string bytes, expected;
    } cases[] = {
        {std::string("Drums\0junk", 10), "Drums"},
        {"\xC3\x28", ""},  // invalid UTF-8
        {"\xED\xA0\x80", ""},  // encoded surrogate
        {" \t Kick\r\n ", "Kick"},
        {"\xC2\xA0" "Bass\xE3\x80\x80", "Bass"},  // no-break and ideographic spaces
        {"Caf\xC3\xA9 au lait", "Caf\xC3\xA9 au lait"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(WavChunks::text(bytesOfWavChunks(c.bytes)), c.expected) << c.bytes;
}

TEST(WavChunks, InfoEntries) {
    using B = RiffBuilder;
    // Odd-sized entries with pad bytes, then one that runs past the chunk.
    const std::string payload = "INFO" + std::string("INAM") + B::le32(3) + std::string("ab\0\0", 4) +
                                "ICMT" + B::le32(4) + "note" + "IKEY" + B::le32(50) + "short";
    // INAM's three bytes "ab" and NUL are followed by a pad byte, without which ICMT would be read
    // from the wrong place. IKEY claims 50 bytes with 5 left, so the entries end before it.
    const auto file = B().chunk("LIST", payload).vector();
    const auto chunks = WavChunks::parse(file);
    ASSERT_EQ(chunks.size(), 1u);
    EXPECT_EQ(WavChunks::infoEntries(file, chunks[0]),
              (std::vector<WavInfoEntry>{{"INAM", "ab"}, {"ICMT", "note"}}));

    // Too short, out of range or negative: nothing.
    EXPECT_TRUE(WavChunks::infoEntries(file, WavChunk{chunks[0].tag, 12, 20, 11}).empty());
    // Made-up chunks are checked against the bytes really there: one ends far beyond them, the
    // next starts before them.
    EXPECT_TRUE(WavChunks::infoEntries(file, WavChunk{chunks[0].tag, 12, 20, 10000}).empty());
    EXPECT_TRUE(WavChunks::infoEntries(file, WavChunk{chunks[0].tag, 12, -1, 20}).empty());
}

TEST(WavChunks, DamagedFilesNeverCrashTheReaders) {
    // Fixed-seed mutations and truncations of a valid file; the readers must
    // stay in bounds (run under the asan preset to check).
    const std::string valid = RiffBuilder()
                                  .fmt(kStereo16)
                                  .chunk("JUNK", "odd")
                                  .data(RiffBuilder::pcm16(std::vector<std::int16_t>(300, 1)))
                                  .info({{"INAM", "Name"}, {"ICMT", "Comment"}, {"IKEY", "Am"}})
                                  .acid(120.0f)
                                  .bytes();
    velk::test::TempDir dir("wavfuzz");
    const auto path = dir / "f.wav";
    // The standard fixes the sequence of mt19937 for a given seed, so a failing round comes back
    // in the next run.
    std::mt19937 rng(1234);
    // Runs both readers on the same bytes. If the disk reader accepts them, its offsets must be
    // contiguous and add up to exactly the bytes it kept, however damaged the sizes in the file
    // are.
    auto exercise = [&](const std::string& bytes) {
        const auto v = bytesOfWavChunks(bytes);
        for (const auto& c : WavChunks::parse(v))
            if (c.tag == WavChunks::fourCC("LIST")) (void)WavChunks::infoEntries(v, c);
        velk::test::writeFile(path, bytes);
        if (const auto meta = WavChunks::readMetadataOnly(path)) {
            std::int64_t expectedStart = 0;
            for (const auto& c : meta->chunks) {
                EXPECT_EQ(c.dataStart, expectedStart);
                expectedStart += c.size;
                (void)WavChunks::infoEntries(meta->data, c);
            }
            EXPECT_EQ(expectedStart, static_cast<std::int64_t>(meta->data.size()));
        }
    };
    // Truncates in steps of 7, starting with the empty file.
    for (std::size_t n = 0; n <= valid.size(); n += 7) exercise(valid.substr(0, n));
    for (int round = 0; round < 2000; ++round) {
        std::string m = valid;
        const int edits = 1 + static_cast<int>(rng() % 4);
        for (int e = 0; e < edits; ++e) {
            // The modulo needs a non-empty string, and the truncation below leaves at least one
            // byte.
            const std::size_t at = rng() % m.size();
            switch (rng() % 3) {
                case 0: m[at] = static_cast<char>(rng()); break;
                // As the top byte of a chunk size, 0xFF makes the claim more than 4 billion bytes,
                // which a single random byte would seldom do.
                case 1: m[at] = static_cast<char>(0xFF); break;
                default: m.resize(std::max<std::size_t>(at, 1)); break;
            }
        }
        exercise(m);
    }
}
