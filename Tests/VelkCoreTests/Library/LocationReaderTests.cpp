/*
 * Checks how a place is found in a sound file's metadata: first in bare markup text, then in the
 * chunks of WAV files, then in an M4A container. The WAV tests put different places in one file,
 * so the answer shows which source won. The expected coordinates are decimal degrees, with south
 * and west negative. Files without a usable place must give an empty answer, not an error.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "TestSupport/RiffBuilder.hpp"
#include "TestSupport/SoundFiles.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkCore/Features/Library/Metadata/LocationReader.hpp"

namespace velk {
namespace {

using test::RiffBuilder;
using test::WavFormat;

// The ASSERT leaves this helper alone, not the calling test, and keeps the lines below from
// reading an empty place. The tolerance of 1e-6 degrees is about a tenth of a metre.
void expectPlace(const std::optional<GeoPoint>& place, double latitude, double longitude, const std::string& what) {
    ASSERT_TRUE(place) << what;
    EXPECT_NEAR(place->latitude(), latitude, 1e-6) << what;
    EXPECT_NEAR(place->longitude(), longitude, 1e-6) << what;
}

TEST(LocationReader, PlacesInMarkup) {
    struct Case {
        std::string markup;
        std::optional<std::pair<double, double>> place;
    };
    // Degrees and minutes become decimals: 48,51.5 is 48 + 51.5 / 60 = 48.858333. A latitude of 95
    // is out of range, yet a valid location element after it is still used. "plate" contains "lat"
    // but is no latitude, as names must match whole. The long GPS text is 18 + 183 = 201
    // characters, too many to be taken as a place.
    const std::vector<Case> cases{
        {"<LATITUDE>48.8584</LATITUDE><LONGITUDE>2.2945</LONGITUDE>", {{48.8584, 2.2945}}},
        {R"(<x exif:GPSLatitude="48,51.5N" exif:GPSLongitude="2,17.7E" exif:GPSLatitudeRef="S"/>)",
         {{48.858333, 2.295}}},  // the letters carry the hemisphere; the reference is not consulted
        {R"(<x exif:GPSLatitude="33.9" exif:GPSLatitudeRef="S" exif:GPSLongitude="151.2"/>)", {{-33.9, 151.2}}},
        {R"(<x exif:GPSLatitude="33.9" exif:GPSLatitudeRef="N" exif:GPSLongitude="151.2"/>)", {{33.9, 151.2}}},
        {R"(<x exif:GPSLatitudeRef="S" exif:GPSLongitude="151.2"/>)", std::nullopt},  // a reference is no latitude
        {"<lat>95</lat><lon>2</lon>", std::nullopt},
        {"<lat>95</lat><lon>2</lon><location>+48.8584+002.2945/</location>", {{48.8584, 2.2945}}},
        {"<geo:lat>1.5</geo:lat><geo:long>-2.5</geo:long>", {{1.5, -2.5}}},
        {"<plate>12</plate><lon>2</lon>", std::nullopt},
        {"<GPS>+48.8584+002.2945/" + std::string(183, 'x') + "</GPS>", std::nullopt},  // 201 characters
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto place = LocationReader::point(c.markup);
        if (!c.place) {
            EXPECT_FALSE(place) << c.markup;
        } else {
            expectPlace(place, c.place->first, c.place->second, c.markup);
        }
    }
}

TEST(LocationReader, WavChunksInFileOrder) {
    test::TempDir dir;
    // Returns a new builder each time, so the chunks added for one file do not carry over into the
    // next.
    const auto audio = [] {
        RiffBuilder b;
        b.fmt(WavFormat::pcm(16, 1, 8000)).data(RiffBuilder::pcm16({0, 1}));
        return b;
    };
    // The comment comes first, so the markup is never read.
    test::writeFile(dir / "a.wav", audio()
                                       .info({{"ICMT", "+10.5+020.25/"}})
                                       .chunk("iXML", "<LATITUDE>48.8584</LATITUDE><LONGITUDE>2.2945</LONGITUDE>")
                                       .bytes());
    expectPlace(LocationReader::read(dir / "a.wav"), 10.5, 20.25, "a.wav");
    test::writeFile(dir / "b.bwf", audio()
                                       .info({{"ICMT", "not a place"}, {"IARL", "-33.9+151.2/"}})
                                       .chunk("_PMX", "<LATITUDE>48.8584</LATITUDE><LONGITUDE>2.2945</LONGITUDE>")
                                       .bytes());
    // A text that is no place does not end the search: the next field of the list is tried, and it
    // comes before the markup chunk.
    expectPlace(LocationReader::read(dir / "b.bwf"), -33.9, 151.2, "b.bwf");
    // Chunk names have four characters, so the space after XMP is part of the name.
    test::writeFile(dir / "c.wav", audio().chunk("XMP ", R"(<r exif:GPSLatitude="1" exif:GPSLongitude="2"/>)").bytes());
    expectPlace(LocationReader::readWav(dir / "c.wav"), 1, 2, "c.wav");
    test::writeFile(dir / "d.wav", audio().bytes());
    EXPECT_FALSE(LocationReader::read(dir / "d.wav"));

    // Four bytes are enough to show that these files give no place and raise no error.
    test::writeFile(dir / "x.flac", "fLaC");
    test::writeFile(dir / "x.aif", "FORM");
    EXPECT_FALSE(LocationReader::read(dir / "x.flac"));
    EXPECT_FALSE(LocationReader::read(dir / "x.aif"));
}

TEST(LocationReader, ContainerMetadataOfM4A) {
    if (test::ffmpegProgram().empty()) GTEST_SKIP() << "ffmpeg is not installed";
    test::TempDir dir;
    const auto m4a = dir / "x.m4a";
    // The place is written as a container tag, signed latitude then signed longitude. The second
    // file is made the same way without it, so the tag is what the first answer rests on.
    ASSERT_TRUE(test::runFFmpeg({"-f", "lavfi", "-i", "sine=frequency=440:duration=0.5", "-metadata",
                                 "location=+48.8584+002.2945/", "-c:a", "aac", m4a.string()}));
    expectPlace(LocationReader::read(m4a), 48.8584, 2.2945, "x.m4a");
    const auto plain = dir / "y.m4a";
    ASSERT_TRUE(test::runFFmpeg({"-f", "lavfi", "-i", "sine=frequency=440:duration=0.5", "-c:a", "aac", plain.string()}));
    EXPECT_FALSE(LocationReader::read(plain));
}

}  // namespace
}  // namespace velk
