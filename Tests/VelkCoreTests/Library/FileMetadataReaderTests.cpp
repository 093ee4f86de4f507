/*
 * Builds small WAV files with RiffBuilder and checks which source FileMetadataReader takes each
 * tag from: iXML markup, INFO entries, the bext chunk or the file name. Most checks stay in
 * memory: tagsOf parses the chunks and hands them to readWav, so no file name can fill a field and
 * an empty expectation means that no chunk gave a value. Checks that need a name, a missing file
 * or another file type write into a TempDir and go through read or readWavFileInfoSync.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport/RiffBuilder.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkCore/Features/Library/Metadata/FileMetadataReader.hpp"

namespace velk {
namespace {

using test::RiffBuilder;
using test::WavFormat;

// The base carries a format and four 16-bit mono samples but no tags, so a tag seen in a test
// comes from a chunk that test added or from the file name. It returns the builder, not bytes, so
// that chunks can be chained on.
RiffBuilder wavWithAudio() {
    RiffBuilder b;
    b.fmt(WavFormat::pcm(16, 1, 8000)).data(RiffBuilder::pcm16({0, 1, 2, 3}));
    return b;
}

std::string ixml(const std::string& body) { return "<BWFXML>" + body + "</BWFXML>"; }

// The tags of WAV bytes in memory, as indexing reads them.
FileMetadata tagsOf(const std::string& wav) {
    const std::vector<std::uint8_t> bytes(wav.begin(), wav.end());
    return FileMetadataReader::readWav(bytes, WavChunks::parse(bytes));
}

// A bext payload of exactly `size` bytes, which must be at least 256 once the later fields are
// wanted. The description field fills bytes 0 to 255, the originator 256 to 287 and the date 320
// to 329. The guards write a field only when the payload holds all of it, and each replacement is
// as long as what it replaces, so the size stays put.
std::string bext(std::size_t size) {
    std::string payload(size, '\0');
    payload.replace(0, 5, "Wind!");
    if (size >= 288) payload.replace(256, 6, "Zoom F");
    if (size >= 330) payload.replace(320, 10, "2024-05-01");
    return payload;
}

TEST(FileMetadataReader, MarkupWinsOverInfoOverBextAndTheFileNameComesLast) {
    test::TempDir dir;
    const auto both = wavWithAudio().info({{"INAM", "Rain"}}).chunk("iXML", ixml("<TITLE>Storm</TITLE>")).bytes();
    const auto infoOnly = wavWithAudio().info({{"INAM", "Rain"}, {"IART", "Ann"}}).bytes();
    test::writeFile(dir / "DOORWood_Creak_JD.wav", both);
    test::writeFile(dir / "b.wav", infoOnly);
    test::writeFile(dir / "DOORWood_Slam_JD.wav", wavWithAudio().bytes());

    EXPECT_EQ(FileMetadataReader::read(dir / "DOORWood_Creak_JD.wav").title, "Storm");
    EXPECT_EQ(FileMetadataReader::read(dir / "DOORWood_Creak_JD.wav").ucsID, "DOORWood");  // the name fills gaps
    EXPECT_EQ(FileMetadataReader::read(dir / "b.wav").title, "Rain");
    // No tag chunk here, so the name is split at its underscores: DOORWood, then the title Slam,
    // then the creator JD.
    const auto fromName = FileMetadataReader::read(dir / "DOORWood_Slam_JD.wav");
    EXPECT_EQ(fromName.title, "Slam");
    EXPECT_EQ(fromName.creator, "JD");

    // INFO above bext.
    auto withBext = wavWithAudio().chunk("bext", bext(300)).info({{"IART", "Ann"}}).bytes();
    // 300 bytes reach past the originator, which ends at 288, but not to the date at 320. The bext
    // originator and the INFO artist land in different fields, so both survive.
    auto tags = tagsOf(withBext);
    EXPECT_EQ(tags.description, "Wind!");
    EXPECT_EQ(tags.creator, "Ann");
    EXPECT_EQ(tags.originator, "Zoom F");
}

TEST(FileMetadataReader, InfoEntriesAndLists) {
    // In one list the last entry wins; between lists the first list wins.
    EXPECT_EQ(tagsOf(wavWithAudio().info({{"INAM", "One"}, {"INAM", "Two"}}).bytes()).title, "Two");
    EXPECT_EQ(tagsOf(wavWithAudio().info({{"INAM", "First"}}).info({{"INAM", "Second"}}).bytes()).title, "First");
    // A comment that is a place is not a description.
    EXPECT_EQ(tagsOf(wavWithAudio().info({{"ICMT", "+48.8584+002.2945/"}}).bytes()).description, "");
    EXPECT_EQ(tagsOf(wavWithAudio().info({{"ICMT", "field recording at dawn"}}).bytes()).description,
              "field recording at dawn");
    const auto all = tagsOf(wavWithAudio()
                                .info({{"IKEY", "rain; wind"}, {"IGNR", "Ambience"}, {"IPRD", "Lib"},
                                       {"ISFT", "Rec"}, {"ICRD", "2024"}, {"INAM", ""}})
                                .bytes());
    // The entry is split at the semicolon and the space after it is trimmed.
    EXPECT_EQ(all.keywords, (std::vector<std::string>{"rain", "wind"}));
    EXPECT_EQ(all.category, "Ambience");
    EXPECT_EQ(all.source, "Lib");
    EXPECT_EQ(all.originator, "Rec");
    EXPECT_EQ(all.date, "2024");
}

TEST(FileMetadataReader, BextFieldsByPayloadSize) {
    struct Case {
        std::size_t size;
        std::string description, originator, date;
    };
    // The sizes sit on field boundaries. At 255 the text "Wind!" is present, yet the description
    // field is one byte short and is not read at all. 256 completes it, 300 also covers the
    // originator, and 330 is exactly the end of the date (320 + 10).
    const std::vector<Case> cases{{255, "", "", ""},
                                  {256, "Wind!", "", ""},
                                  {300, "Wind!", "Zoom F", ""},
                                  {330, "Wind!", "Zoom F", "2024-05-01"}};
    for (const auto& c : cases) {
        const auto tags = tagsOf(wavWithAudio().chunk("bext", bext(c.size)).bytes());
        EXPECT_EQ(tags.description, c.description) << c.size;
        EXPECT_EQ(tags.originator, c.originator) << c.size;
        EXPECT_EQ(tags.date, c.date) << c.size;
    }
}

TEST(FileMetadataReader, MarkupValues) {
    struct Case {
        std::string markup;
        FileMetadata expected;
    };
    FileMetadata escaped;
    // Entities are decoded once: the markup's "&amp;amp;" becomes "&amp;", not a bare "&".
    escaped.title = "Bass &amp; Drums";
    FileMetadata keywords;
    keywords.keywords = {"rain", "thunder", "storm"};
    FileMetadata mapped;
    // Expected from the last row: prefixes such as "ns:", "USER." and "USER_" are ignored, as are
    // letter case and attributes. The earlier fxname beats the later title, a blank TITLE does not
    // replace it, and ORIGINATOR fills nothing.
    mapped.title = "T";
    mapped.description = "D";
    mapped.category = "C";
    mapped.subcategory = "S";
    mapped.ucsID = "AMBRain";
    mapped.creator = "Me";
    mapped.source = "Lib";
    // Rows that expect {} show that a value is dropped whole: 4,001 characters are not cut down to
    // the limit of 4,000, and a stray "<" inside the value voids it.
    const std::vector<Case> cases{
        {"<TITLE>Bass &amp;amp; Drums</TITLE>", escaped},
        {"<TITLE>" + std::string(4001, 'x') + "</TITLE>", {}},
        {"<TITLE>a<b</TITLE>", {}},
        {"<BWF:Keywords>rain; thunder,  storm</BWF:Keywords>", keywords},
        {"<fxname>T</fxname><USER.DESCRIPTION>D</USER.DESCRIPTION><title>later</title><ns:Category>C</ns:Category>"
         "<USER_SUBCATEGORY>S</USER_SUBCATEGORY><CatID>AMBRain</CatID><Designer>Me</Designer>"
         "<LIBRARY x=\"1\">Lib</LIBRARY><ORIGINATOR>never</ORIGINATOR><TITLE>  </TITLE>",
         mapped},
    };
    for (const auto& c : cases) {
        // The whole record is compared, so a value that lands in an unexpected field fails too.
        EXPECT_EQ(tagsOf(wavWithAudio().chunk("iXML", ixml(c.markup)).bytes()), c.expected) << c.markup.substr(0, 60);
    }
    // 4,000 characters are still read.
    EXPECT_EQ(tagsOf(wavWithAudio().chunk("iXML", "<TITLE>" + std::string(4000, 'x') + "</TITLE>").bytes()).title.size(),
              4000u);
    // Markup that is not UTF-8 counts as empty.
    EXPECT_TRUE(tagsOf(wavWithAudio().chunk("iXML", "<TITLE>\xff</TITLE>").bytes()).isEmpty());
}

TEST(FileMetadataReader, FilesOfOtherKindsAndUnreadableFiles) {
    test::TempDir dir;
    test::writeFile(dir / "DOORWood_Creak_JD.flac", "fLaC");
    test::writeFile(dir / "DOORWood_Creak_JD.wav", "not a riff file at all");
    // Neither file yields chunks, one for its type and one for its content, so the title can come
    // only from the name.
    for (const char* name : {"DOORWood_Creak_JD.flac", "DOORWood_Creak_JD.wav"}) {
        const auto tags = FileMetadataReader::read(dir / name);
        EXPECT_EQ(tags.title, "Creak") << name;
        EXPECT_TRUE(tags.description.empty()) << name;
    }
    EXPECT_TRUE(FileMetadataReader::read(dir / "x.flac").isEmpty());

    EXPECT_FALSE(FileMetadataReader::readWavFileInfoSync(-1, "x.mp3", dir / "x.mp3"));
    // A missing WAV still gives a record, with empty metadata and no location, whereas the mp3
    // above gives no record at all.
    const auto missing = FileMetadataReader::readWavFileInfoSync(-1, "x.wav", dir / "x.wav");
    ASSERT_TRUE(missing);
    EXPECT_FALSE(missing->location);
    EXPECT_TRUE(missing->metadata.isEmpty());

    // The extension is matched without regard to case, and the ICMT text that is refused as a
    // description becomes the location.
    test::writeFile(dir / "p.WAV", wavWithAudio().info({{"ICMT", "+48.8584+002.2945/"}, {"INAM", "Paris"}}).bytes());
    const auto placed = FileMetadataReader::readWavFileInfoSync(-1, "p.WAV", dir / "p.WAV");
    ASSERT_TRUE(placed && placed->location);
    EXPECT_NEAR(placed->location->latitude(), 48.8584, 1e-9);
    EXPECT_EQ(placed->metadata.title, "Paris");
}

TEST(FileMetadataReader, FileNameOfAPath) {
    EXPECT_EQ(FileMetadataReader::fileName("/a/b/c.wav"), "c.wav");
    EXPECT_EQ(FileMetadataReader::fileName("c.wav"), "c.wav");
    // Nothing follows the last slash, so the name is empty rather than "a".
    EXPECT_EQ(FileMetadataReader::fileName("/a/"), "");
}

}  // namespace
}  // namespace velk
