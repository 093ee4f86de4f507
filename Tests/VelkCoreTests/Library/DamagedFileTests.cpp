/*
 * Feeds randomly damaged WAV and AIFF bytes to the metadata, location and cue readers. What they
 * return is ignored: a round passes when no reader crashes, throws or trips the sanitizer.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "TestSupport/RiffBuilder.hpp"
#include "VelkCore/Features/Library/Metadata/FileMetadataReader.hpp"
#include "VelkCore/Features/Library/Metadata/LocationReader.hpp"
#include "VelkCore/Features/Music/Cues/CueFileReader.hpp"

namespace velk {
namespace {

using test::RiffBuilder;
using test::WavFormat;

// Every reader of tags, places and cues over damaged copies of a file that
// carries all their chunks: bytes flipped, sizes lying, the file cut short.
// None may read outside the bytes (run under the address sanitizer).
TEST(DamagedFiles, TagPlaceAndCueReadersStayInsideTheBytes) {
    // Two cue points of 24 bytes each follow the count: id 1 at sample offset 5 and id 2 at offset
    // 9, with the 16 bytes between left zero.
    const std::string cue = RiffBuilder::le32(2) + RiffBuilder::le32(1) + std::string(16, '\0') + RiffBuilder::le32(5) +
                            RiffBuilder::le32(2) + std::string(16, '\0') + RiffBuilder::le32(9);
    // The label's size 8 is its cue id plus "abc" and a zero. The note's 7 is odd, so a pad byte
    // follows that the size doesn't count.
    const std::string adtl = "adtl" + std::string("labl") + RiffBuilder::le32(8) + RiffBuilder::le32(1) + "abc" +
                             '\0' + "note" + RiffBuilder::le32(7) + RiffBuilder::le32(2) + "xy" + '\0' + '\0';
    const std::string original = RiffBuilder()
                                     .fmt(WavFormat::pcm(16, 1, 8000))
                                     .data(RiffBuilder::pcm16({1, 2, 3}))
                                     .info({{"INAM", "Name"}, {"ICMT", "+10+020/"}})
                                     .chunk("iXML", "<TITLE>T</TITLE><LATITUDE>1</LATITUDE><LONGITUDE>2</LONGITUDE>")
                                     .chunk("_PMX", R"(<r exif:GPSLatitude="1" exif:GPSLongitude="2"/>)")
                                     .chunk("bext", std::string(340, 'b'))
                                     .chunk("cue ", cue)
                                     .chunk("LIST", adtl)
                                     .bytes();
    // The sizes are true before the damage: the markers take 2 + 10 + 12 = 24 bytes, and the form
    // 4 + 8 + 24 + 4 = 40.
    const std::string aiff = "FORM" + RiffBuilder::be32(40) + "AIFF" + "MARK" + RiffBuilder::be32(24) +
                             RiffBuilder::be16(2) + RiffBuilder::be16(1) + RiffBuilder::be32(7) + "\x03" + "abc" +
                             RiffBuilder::be16(2) + RiffBuilder::be32(3) + "\x05" + "hello" + std::string(4, '\0');
    // A fixed seed repeats the same damage on each run, so a failure can be reproduced.
    std::mt19937 random(4711);
    for (int round = 0; round < 3000; ++round) {
        for (const std::string* source : {&original, &aiff}) {
            std::string bytes = *source;
            const int flips = 1 + int(random() % 6);
            for (int i = 0; i < flips; ++i) bytes[random() % bytes.size()] = char(random() % 256);
            // About a third of the copies are cut, to a length from 0 to one byte short of full,
            // so empty input can occur too.
            if (random() % 3 == 0) bytes.resize(random() % bytes.size());
            // An exact-size copy, so the sanitizer sees any read past the end.
            const std::vector<std::uint8_t> exact(bytes.begin(), bytes.end());
            const auto chunks = WavChunks::parse(exact);
            FileMetadataReader::readWav(exact, chunks);
            LocationReader::readWav(exact, chunks);
            CueFileReader::readWav(exact);
            CueFileReader::readAiff(exact);
        }
    }
}

}  // namespace
}  // namespace velk
