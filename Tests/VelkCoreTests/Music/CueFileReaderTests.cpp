/*
 * Builds WAV and AIFF files byte by byte and checks which cues CueFileReader finds in them. The
 * helpers assemble chunks from the inside out, and several take a count or size that can
 * contradict the data, to show that the reader goes by what is there. Cues come back sorted by
 * frame, with file order kept among equal frames. Damaged or unsupported input gives fewer cues or
 * none, not an exception.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport/RiffBuilder.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkCore/Features/Music/Cues/CueFileReader.hpp"

namespace velk {
namespace {

using test::RiffBuilder;
using test::WavFormat;

struct Point {
    std::uint32_t id;
    std::uint32_t frame;
};

// The count is passed apart from the points so that a test can make it wrong. Each point takes 24
// bytes.
std::string cueChunk(const std::vector<Point>& points, std::uint32_t count) {
    std::string s = RiffBuilder::le32(count);
    for (const auto& p : points) {
        // The frame goes into the last of the six fields and the second stays 0, so a reader that
        // took the position from the second would find every cue at 0.
        s += RiffBuilder::le32(p.id) + RiffBuilder::le32(0) + "data" + RiffBuilder::le32(0) + RiffBuilder::le32(0) +
             RiffBuilder::le32(p.frame);
    }
    return s;
}

std::string subChunk(const std::string& id, const std::string& payload) {
    std::string s = id + RiffBuilder::le32(std::uint32_t(payload.size())) + payload;
    // Chunks start at even offsets. The padding byte is not part of the stored size, so a reader
    // must step over it by itself.
    if (payload.size() % 2) s += '\0';
    return s;
}

// No terminating zero is added, so the label's end has to come from the size of the sub-chunk.
std::string text(std::uint32_t id, const std::string& label) { return RiffBuilder::le32(id) + label; }

// Holds just two samples. The cues in the tests lie far beyond them and are still expected, so the
// reader does not limit frames to the length of the sound.
RiffBuilder audio() {
    RiffBuilder b;
    b.fmt(WavFormat::pcm(16, 1, 8000)).data(RiffBuilder::pcm16({0, 1}));
    return b;
}

std::vector<FileCue> wavCues(const std::string& bytes) {
    return CueFileReader::readWav(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

TEST(CueFileReader, WavCuePointsAndLabels) {
    EXPECT_EQ(wavCues(audio().chunk("cue ", cueChunk({{1, 300}, {2, 100}, {3, 200}}, 3)).bytes()),
              (std::vector<FileCue>{{100, ""}, {200, ""}, {300, ""}}));
    // The count says 10, the chunk holds 2.
    EXPECT_EQ(wavCues(audio().chunk("cue ", cueChunk({{1, 5}, {2, 6}}, 10)).bytes()).size(), 2u);
    // Equal frames in file order; an offset of 2^32 - 1 has no sign.
    EXPECT_EQ(wavCues(audio()
                          .chunk("cue ", cueChunk({{1, 4294967295u}, {2, 7}, {3, 7}}, 3))
                          .chunk("LIST", "adtl" + subChunk("labl", text(2, "b")) + subChunk("labl", text(3, "a")))
                          .bytes()),
              (std::vector<FileCue>{{7, "b"}, {7, "a"}, {4294967295, ""}}));

    // Cue 1 has a note on each side of its label, and the label wins in either order, cut at its
    // zero byte. Cue 2 falls back to its note. The "labl" holding "abc" is too short for a
    // four-byte id and is skipped, and the label of cue 3 is not valid UTF-8 and becomes empty.
    // The explicit length 10 keeps the bytes after the zero in the string.
    const std::string adtl = "adtl" + subChunk("note", text(1, "note first")) +
                             subChunk("labl", text(1, std::string("Intro\0junk", 10))) +
                             subChunk("note", text(1, "note after")) + subChunk("note", text(2, "only a note")) +
                             subChunk("labl", "abc") + subChunk("labl", text(3, "\xff\xfe"));
    EXPECT_EQ(wavCues(audio().chunk("cue ", cueChunk({{1, 10}, {2, 20}, {3, 30}}, 3)).chunk("LIST", adtl).bytes()),
              (std::vector<FileCue>{{10, "Intro"}, {20, "only a note"}, {30, ""}}));
    // A sub-chunk running past its list ends that list's walk.
    const std::string cut = "adtl" + subChunk("labl", text(1, "kept")) + "labl" + RiffBuilder::le32(400) + "xx";
    EXPECT_EQ(wavCues(audio().chunk("cue ", cueChunk({{1, 10}}, 1)).chunk("LIST", cut).bytes()),
              (std::vector<FileCue>{{10, "kept"}}));
    EXPECT_TRUE(wavCues("RIFF").empty());
}

// An AIFF file: COMM, SSND, then the given chunks.
std::string aiff(const std::string& extra, const std::string& formType = "AIFF") {
    // The fields take 2 + 4 + 2 + 10 bytes, the 18 written as the chunk's size below.
    std::string comm = RiffBuilder::be16(1) + RiffBuilder::be32(2) + RiffBuilder::be16(16) +
                       std::string("\x40\x0E\xAC\x44\0\0\0\0\0\0", 10);
    std::string ssnd = RiffBuilder::be32(0) + RiffBuilder::be32(0) + std::string(4, '\0');
    std::string body = formType + "COMM" + RiffBuilder::be32(18) + comm + "SSND" +
                       RiffBuilder::be32(std::uint32_t(ssnd.size())) + ssnd + extra;
    // The outer size counts from the form type on, without the eight bytes of the header itself.
    return "FORM" + RiffBuilder::be32(std::uint32_t(body.size())) + body;
}

// The name is preceded by its length in one byte, and the two together are padded to an even size:
// "abc" takes 1 + 3 = 4 bytes and needs no padding, "abcd" takes 5 and gets one.
std::string marker(std::uint16_t id, std::uint32_t frame, const std::string& name) {
    std::string s = RiffBuilder::be16(id) + RiffBuilder::be32(frame) + char(name.size()) + name;
    if ((name.size() + 1) % 2) s += '\0';
    return s;
}

std::string markChunk(const std::string& markers, std::uint16_t count) {
    const std::string payload = RiffBuilder::be16(count) + markers;
    return "MARK" + RiffBuilder::be32(std::uint32_t(payload.size())) + payload + std::string(payload.size() % 2, '\0');
}

TEST(CueFileReader, AiffMarkers) {
    test::TempDir dir;
    // 3-byte name: next marker 10 bytes on; 4-byte name: 12 bytes on.
    const std::string markers = marker(1, 500, "abc") + marker(2, 100, "abcd") + marker(3, 100, "z");
    // Checks the helper itself, since a wrong padding here would make the reader's results
    // meaningless.
    ASSERT_EQ(marker(1, 0, "abc").size(), 10u);
    ASSERT_EQ(marker(1, 0, "abcd").size(), 12u);
    test::writeFile(dir / "a.aiff", aiff(markChunk(markers, 3)));
    // Markers 2 and 3 share frame 100 and keep their file order, ahead of marker 1 at 500.
    const std::vector<FileCue> expected{{100, "abcd"}, {100, "z"}, {500, "abc"}};
    EXPECT_EQ(CueFileReader::read(dir / "a.aiff"), expected);
    const std::string bytes = aiff(markChunk(markers, 3));
    EXPECT_EQ(CueFileReader::readAiff(std::vector<std::uint8_t>(bytes.begin(), bytes.end())), expected);

    // The count says 5, three are there.
    test::writeFile(dir / "b.aifc", aiff(markChunk(markers, 5), "AIFC"));
    EXPECT_EQ(CueFileReader::read(dir / "b.aifc"), expected);
    // A chunk claiming more than the file has, before MARK: nothing.
    test::writeFile(dir / "c.aif", aiff("JUNK" + RiffBuilder::be32(100000) + markChunk(markers, 3)));
    EXPECT_TRUE(CueFileReader::read(dir / "c.aif").empty());
    // Everything but the first four bytes is a valid AIFF file, so the outer id alone must lead to
    // an empty result.
    test::writeFile(dir / "d.aif", "RIFF" + aiff(markChunk(markers, 3)).substr(4));
    EXPECT_TRUE(CueFileReader::read(dir / "d.aif").empty());
}

TEST(CueFileReader, ReadsByExtension) {
    test::TempDir dir;
    const std::string wav = audio().chunk("cue ", cueChunk({{1, 3}}, 1)).bytes();
    test::writeFile(dir / "a.WAV", wav);
    // The same bytes under another extension give no cues: the extension, compared without regard
    // to case, decides whether the content is read.
    test::writeFile(dir / "a.flac", wav);
    EXPECT_EQ(CueFileReader::read(dir / "a.WAV"), (std::vector<FileCue>{{3, ""}}));
    EXPECT_TRUE(CueFileReader::read(dir / "a.flac").empty());
    EXPECT_TRUE(CueFileReader::read(dir / "missing.wav").empty());
}

}  // namespace
}  // namespace velk
