/*
 * Writes cue points and region lengths into small WAV files, then checks the outcome by raw bytes,
 * by the cue reader and by the writer's own region parser. joinedFile puts a file into a TempDir,
 * JoinedCueWriter::write rewrites it in place, and the tests load it again, since the path is all
 * that links the steps. The last test feeds regionLengths hand-built bytes and needs no file on
 * disk. Expected failures are told apart by the case that the JoinError carries.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "TestSupport/RiffBuilder.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkCore/Features/Music/Cues/CueFileReader.hpp"
#include "VelkCore/Features/Music/Join/JoinedCueWriter.hpp"
#include "VelkCore/Support/Audio/WavChunks.hpp"

namespace velk {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::RiffBuilder;
using test::TempDir;
using test::WavFormat;

// Views the string's bytes without copying them, so the string must outlive the span; the tests
// therefore hold a file's content in a named local.
std::span<const std::uint8_t> bytesOf(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// A mono 16-bit file long enough for the regions, with a chunk of its own
// that must survive the rewrite.
fs::path joinedFile(const TempDir& dir, std::int64_t frames) {
    const auto path = dir / "Joined 01.wav";
    // The audio is the value 7 repeated, stored as bytes 07 00, which can't spell a chunk tag and
    // so can't upset the byte searches in the tests.
    test::writeFile(path, RiffBuilder()
                              .fmt(WavFormat::pcm(16, 1, 44100))
                              .chunk("JUNK", "kept")
                              .data(RiffBuilder::pcm16(std::vector<std::int16_t>(std::size_t(frames), 7)))
                              .bytes());
    return path;
}

std::vector<std::string> chunkIDs(const std::string& bytes) {
    std::vector<std::string> ids;
    for (const auto& chunk : WavChunks::parse(bytesOf(bytes))) ids.push_back(WavChunks::tagText(chunk.tag));
    return ids;
}

// Counts raw byte matches, overlapping ones included, without parsing any chunk. A cue name that
// contained the tag being sought would be counted too.
std::size_t count(const std::string& bytes, const std::string& what) {
    std::size_t n = 0;
    for (auto at = bytes.find(what); at != std::string::npos; at = bytes.find(what, at + 1)) ++n;
    return n;
}

TEST(JoinedCueWriter, WritesNamedCuesAndRegionLengths) {
    TempDir dir;
    const auto path = joinedFile(dir, 154'350);
    // The first field picks the name, so index 2 labels the second region "B" and index 1 labels
    // the third "C". A length is the end less the start: 66,150 - 44,100 = 22,050.
    const std::vector<JoinedRegion> regions{{0, 0, 0, 44'100}, {2, 0, 44'100, 66'150}, {1, 5, 66'150, 154'350}};
    JoinedCueWriter::write(regions, {"A", "C", "B"}, path);

    const std::string bytes = readFile(path);
    EXPECT_EQ(CueFileReader::read(path), (std::vector<FileCue>{{0, "A"}, {44'100, "B"}, {66'150, "C"}}));
    EXPECT_EQ(JoinedCueWriter::regionLengths(bytesOf(bytes)), (std::vector<std::int64_t>{44'100, 22'050, 88'200}));
    EXPECT_EQ(chunkIDs(bytes), (std::vector<std::string>{"fmt ", "JUNK", "data", "cue ", "LIST"}));
    // The first region, byte for byte: id 1, 44,100 frames, purpose "rgn ", four zero fields.
    const std::string first = "ltxt" + RiffBuilder::le32(20) + RiffBuilder::le32(1) + RiffBuilder::le32(44'100) +
                              "rgn " + std::string(8, '\0');
    ASSERT_NE(bytes.find("ltxt"), std::string::npos);
    // 28 bytes are the 4-byte tag, the 4-byte size and the 20-byte payload.
    EXPECT_EQ(bytes.substr(bytes.find("ltxt"), 28), first);
    EXPECT_EQ(count(bytes, "ltxt"), 3u);
    EXPECT_EQ(count(bytes, "labl"), 3u);
    // The labels come before the regions in the one list.
    EXPECT_LT(bytes.rfind("labl"), bytes.find("ltxt"));
}

TEST(JoinedCueWriter, AnEmptyNameGetsACueAndARegionButNoLabel) {
    TempDir dir;
    const auto path = joinedFile(dir, 100);
    // Frames 40 to 59 belong to no region: regions may leave gaps, and the second cue stands at
    // 60, not where the first region ends.
    JoinedCueWriter::write({{0, 0, 0, 40}, {1, 0, 60, 100}}, {"", "B"}, path);
    const std::string bytes = readFile(path);
    EXPECT_EQ(CueFileReader::read(path), (std::vector<FileCue>{{0, ""}, {60, "B"}}));
    EXPECT_EQ(count(bytes, "labl"), 1u);
    EXPECT_EQ(JoinedCueWriter::regionLengths(bytesOf(bytes)), (std::vector<std::int64_t>{40, 40}));
}

TEST(JoinedCueWriter, NoRegionsLeaveAnEmptyList) {
    TempDir dir;
    const auto path = joinedFile(dir, 100);
    JoinedCueWriter::write({}, {"A"}, path);
    const std::string bytes = readFile(path);
    // Without regions there is no 'cue ' chunk, yet the list is still added. It holds just its
    // four-byte type, hence the size 4 and the 12 bytes compared at the end of the file.
    EXPECT_EQ(chunkIDs(bytes), (std::vector<std::string>{"fmt ", "JUNK", "data", "LIST"}));
    EXPECT_EQ(bytes.substr(bytes.size() - 12), "LIST" + RiffBuilder::le32(4) + "adtl");
}

// Tens of thousands of long names make a region list past the 8 MiB the
// metadata reader keeps; the writer's own check must still read it all.
TEST(JoinedCueWriter, AListOverNineMebibytesPassesItsReadBack) {
    TempDir dir;
    constexpr std::int64_t regionCount = 33'000;
    const auto path = joinedFile(dir, regionCount * 2);
    std::vector<JoinedRegion> regions;
    std::vector<std::string> names;
    std::vector<std::int64_t> lengths;
    for (std::int64_t k = 0; k < regionCount; ++k) {
        // Lengths alternate between 1 and 2 frames, so a lost or shifted region shows up in the
        // comparison. The last one, k = 32,999, runs from 65,998 to 66,000, exactly the end of the
        // file.
        regions.push_back({k, 0, 2 * k, 2 * k + 1 + k % 2});
        names.push_back(std::to_string(k) + std::string(250, 'n'));
        lengths.push_back(1 + k % 2);
    }
    ASSERT_NO_THROW(JoinedCueWriter::write(regions, names, path));

    const std::string bytes = readFile(path);
    const auto chunks = WavChunks::parse(bytesOf(bytes));
    ASSERT_FALSE(chunks.empty());
    EXPECT_EQ(WavChunks::tagText(chunks.back().tag), "LIST");
    // Each region takes at least 250 name bytes, 12 bytes of label header and cue id, and a
    // 28-byte 'ltxt': 290 × 33,000 = 9,570,000, just over 9 << 20 = 9,437,184.
    EXPECT_GT(chunks.back().size, 9 << 20);
    EXPECT_EQ(JoinedCueWriter::regionLengths(bytesOf(bytes)), lengths);
    EXPECT_EQ(count(bytes, "labl"), std::size_t(regionCount));
}

TEST(JoinedCueWriter, RefusesRegionsItCannotDescribeBeforeTouchingTheFile) {
    TempDir dir;
    const auto path = joinedFile(dir, 100);
    const std::string before = readFile(path);
    // The call below passes a single name, so 0 is the one valid index. The length in the last
    // entry is one more than an unsigned 32-bit field can hold.
    const std::vector<std::vector<JoinedRegion>> refused{
        {{1, 0, 0, 10}},                   // no name at index 1
        {{-1, 0, 0, 10}},
        {{0, 0, 10, 5}},                   // negative length
        {{0, 0, 0, 0x1'0000'0000ll}},      // longer than 32 bits
    };
    for (const auto& regions : refused) {
        try {
            JoinedCueWriter::write(regions, {"A"}, path);
            ADD_FAILURE() << "wrote region " << regions.front().sourceIndex;
        } catch (const JoinError& e) {
            EXPECT_EQ(e.which(), JoinError::Case::invalidSettings);
        }
        EXPECT_EQ(readFile(path), before);
    }
}

TEST(JoinedCueWriter, RegionsOutOfOrderFailVerification) {
    TempDir dir;
    const auto path = joinedFile(dir, 100);
    try {
        // Taken singly, both regions are valid, with a name each and lengths of 50 and 40 frames.
        // Their order alone is wrong, which is reported as verificationFailed and not as
        // invalidSettings.
        JoinedCueWriter::write({{0, 0, 50, 100}, {1, 0, 0, 40}}, {"A", "B"}, path);
        ADD_FAILURE() << "regions out of order were accepted";
    } catch (const JoinError& e) {
        EXPECT_EQ(e.which(), JoinError::Case::verificationFailed);
    }
}

TEST(JoinedCueWriter, RegionLengthsSkipShortAndTruncatedSubChunks) {
    const std::string ltxt20 = "ltxt" + RiffBuilder::le32(20) + RiffBuilder::le32(1) + RiffBuilder::le32(123) +
                               "rgn " + std::string(8, '\0');
    // 19 bytes are id, length, purpose and seven more. The length 456 is fully present, so the
    // stated size alone rules the entry out, and the pad byte keeps the entry after it in step.
    const std::string ltxt19 = "ltxt" + RiffBuilder::le32(19) + RiffBuilder::le32(2) + RiffBuilder::le32(456) +
                               "rgn " + std::string(7, '\0') + std::string(1, '\0');  // pad byte
    // Claims 64 bytes where 8 follow. It stands last because a size that runs past the list leaves
    // no place to look for another entry.
    const std::string runsPast = "ltxt" + RiffBuilder::le32(64) + RiffBuilder::le32(3) + RiffBuilder::le32(789);
    const std::string file = RiffBuilder()
                                 .fmt(WavFormat::pcm(16, 1, 44100))
                                 .data(RiffBuilder::pcm16({0, 0}))
                                 .chunk("LIST", "adtl" + ltxt19 + ltxt20 + runsPast)
                                 .chunk("LIST", "INFO" + ltxt20)  // not an 'adtl' list
                                 .chunk("LIST", "adtl" + ltxt20)
                                 .bytes();
    // One 123 comes from each 'adtl' list. A 456, a 789 or a third 123 would mean that a short,
    // cut-off or foreign entry was accepted.
    EXPECT_EQ(JoinedCueWriter::regionLengths(bytesOf(file)), (std::vector<std::int64_t>{123, 123}));
}

}  // namespace
}  // namespace velk
