/*
 * Drives CollectionCover::make with pictures built in memory or written to a temporary folder,
 * then decodes the JPEGs it returns and looks at their size and pixels. Refusals are compared as
 * whole sentences, which failureOf() takes from the thrown CollectionCoverError. JPEG loses
 * detail, so colours read through pixelAt() are judged by near() within a tolerance. The
 * CoverPixels tests skip the codecs and check the size arithmetic and the area averaging, mostly
 * to the exact byte.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "TestSupport/PictureFiles.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkCore/Features/Library/Collections/CollectionCover.hpp"
#include "VelkCore/Features/Library/Collections/CollectionCoverPixels.hpp"

namespace velk {
namespace {

using test::Bytes;

// Colours are packed with red in the top byte and alpha in the lowest, the order near() unpacks.
constexpr std::uint32_t grey = 0x808080FF;
constexpr std::uint32_t red = 0xFF0000FF;

const std::string unreadableSentence = "That image could not be read. Choose a JPEG, PNG, HEIC or TIFF image.";
const std::string tooLargeSentence = "That image is too large. Choose one under 12,000 pixels on a side and 40 MB.";
const std::string tooSmallSentence = "That image is too small. Choose one at least 64 × 64 pixels.";

// The fixed time comes back as `updated`, so covers made from the same bytes can be compared as
// whole values.
CollectionCover coverOf(const Bytes& bytes) { return CollectionCover::make(std::span<const std::uint8_t>(bytes), 5.0); }

// The sentence make() throws for the bytes, or "" when it succeeds.
std::string failureOf(const std::function<CollectionCover()>& make) {
    // Only CollectionCoverError is turned into text; another exception leaves the helper and fails
    // the test. Success gives "", which matches none of the three sentences, so a picture accepted
    // by mistake also fails.
    try {
        make();
    } catch (const CollectionCoverError& error) {
        return error.what();
    }
    return "";
}

struct Colour {
    int r, g, b;
};

Colour pixelAt(const RgbaImage& picture, std::int64_t x, std::int64_t y) {
    // Rows are packed with four bytes to a pixel and no padding: in a picture 160 wide, pixel (10,
    // 150) starts at byte 4 * (150 * 160 + 10) = 96040. Nothing checks the range, so x and y must
    // lie inside the picture.
    const std::uint8_t* p = &picture.pixels[static_cast<std::size_t>(4 * (y * picture.width + x))];
    return {p[0], p[1], p[2]};
}

// Each channel may differ by `tolerance` on its own, and alpha is ignored. With the default 24, a
// grey of 128 accepts 104 to 152.
bool near(Colour a, std::uint32_t rgba, int tolerance = 24) {
    const int r = static_cast<int>(rgba >> 24);
    const int g = static_cast<int>((rgba >> 16) & 0xFF);
    const int b = static_cast<int>((rgba >> 8) & 0xFF);
    return std::abs(a.r - r) <= tolerance && std::abs(a.g - g) <= tolerance && std::abs(a.b - b) <= tolerance;
}

TEST(CollectionCoverMaking, LargePhotoGivesFullCoverAndThumbnailAsBaselineJpegs) {
    // The shorter side, 3000, is above the cover's largest side, so the result is a square of 1000
    // rather than of 3000.
    const Bytes photo = test::jpegBytes(test::gradientPicture(4000, 3000));
    const CollectionCover cover = coverOf(photo);
    EXPECT_EQ(cover.width, 1000);
    EXPECT_EQ(cover.height, 1000);
    EXPECT_EQ(cover.updated, 5.0);
    const RgbaImage image = test::decodedJpeg(cover.image);
    const RgbaImage thumbnail = test::decodedJpeg(cover.thumbnail);
    EXPECT_EQ(image.width, 1000);
    EXPECT_EQ(image.height, 1000);
    EXPECT_EQ(thumbnail.width, 128);
    EXPECT_EQ(thumbnail.height, 128);
    EXPECT_TRUE(test::isBaselineJpeg(cover.image));
    EXPECT_TRUE(test::isBaselineJpeg(cover.thumbnail));
}

TEST(CollectionCoverMaking, SizesFollowTheSourceWithoutEnlarging) {
    struct Case {
        const char* what;
        Bytes bytes;
        // The expected side is the source's shorter one: 800 × 600 gives 600, and 70 × 3000 gives
        // 70.
        std::int64_t side;
    };
    const RgbaImage medium = test::gradientPicture(800, 600);
    const Case cases[] = {
        {"PNG 800 × 600", test::pngBytes(medium), 600},
        {"interlaced PNG", test::pngBytes(medium, {.interlaced = true}), 600},
        {"progressive JPEG", test::jpegBytes(medium, {.progressive = true}), 600},
        {"tall PNG", test::pngBytes(test::gradientPicture(70, 3000), {.alpha = false}), 70},
        {"smallest side", test::pngBytes(test::gradientPicture(64, 64)), 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CollectionCover cover = coverOf(c.bytes);
        EXPECT_EQ(cover.width, c.side);
        EXPECT_EQ(cover.height, c.side);
        EXPECT_EQ(test::decodedJpeg(cover.image).width, c.side);
        // Unlike the cover, the thumbnail has one fixed size: even the 64-pixel source is enlarged
        // to 128.
        EXPECT_EQ(test::decodedJpeg(cover.thumbnail).width, 128);
    }
}

TEST(CollectionCoverMaking, RefusesWithTheThreeSentences) {
    struct Case {
        const char* what;
        Bytes bytes;
        std::string sentence;
    };
    const Bytes photo = test::jpegBytes(test::gradientPicture(300, 200));
    // Some inputs break two rules, and the sentence shows which is tested first. A picture of
    // 12001 × 1 is also under 64 pixels high, yet it is called too large. The zero-filled buffer
    // is no picture at all, yet its byte count is what gets reported.
    const Case cases[] = {
        {"100 × 50", test::pngBytes(test::gradientPicture(100, 50)), tooSmallSentence},
        {"12,001 wide", test::pngBytes(test::gradientPicture(12001, 1), {.alpha = false}), tooLargeSentence},
        {"12,001 high", test::pngBytes(test::gradientPicture(1, 12001), {.alpha = false}), tooLargeSentence},
        {"text", Bytes{'h', 'e', 'l', 'l', 'o', '\n'}, unreadableSentence},
        {"nothing", Bytes{}, unreadableSentence},
        {"truncated JPEG", Bytes(photo.begin(), photo.begin() + static_cast<std::ptrdiff_t>(photo.size() / 2)),
         unreadableSentence},
        {"JPEG without its start", Bytes(photo.begin(), photo.begin() + 40), unreadableSentence},
        {"progressive JPEG of 64 scans", test::jpegBytes(test::gradientPicture(128, 128), {.scanCount = 64}),
         unreadableSentence},
        {"bytes over 40 MiB", Bytes(static_cast<std::size_t>(CollectionCover::maximumFileBytes) + 1, 0),
         tooLargeSentence},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(failureOf([&] { return coverOf(c.bytes); }), c.sentence);
    }
}

TEST(CollectionCoverMaking, ProgressiveJpegUnderTheScanCapDecodes) {
    // With 20 scans the file is accepted and with 64 it is refused above, so the cap lies between
    // the two.
    const CollectionCover cover = coverOf(test::jpegBytes(test::gradientPicture(128, 128), {.scanCount = 20}));
    EXPECT_EQ(cover.width, 128);
}

TEST(CollectionCoverMaking, FilesAreReadBoundedAndOnlyWhenRegular) {
    test::TempDir folder("cover");
    const Bytes photo = test::jpegBytes(test::gradientPicture(300, 200));
    test::writeBytes(folder / "photo.jpg", photo);
    // Compares the whole cover, so reading from a path must give the same JPEGs, sizes and time as
    // handing over the bytes.
    EXPECT_EQ(CollectionCover::make(folder / "photo.jpg", 5.0), coverOf(photo));

    test::writeFile(folder / "x.png", "not a picture at all\n");
    // An ordinary blocking open of a pipe that has no writer waits for one, so a make() that
    // opened it that way would hang here instead of failing.
    ASSERT_EQ(::mkfifo((folder / "pipe.png").c_str(), 0600), 0);
    {
        // A 50 MB file of holes: refused from its size, never read.
        const int fd = ::open((folder / "huge.jpg").c_str(), O_WRONLY | O_CREAT, 0600);
        ASSERT_GE(fd, 0);
        // Setting the length alone makes a sparse file that reports 50,000,000 bytes without
        // having them written.
        ASSERT_EQ(::ftruncate(fd, 50'000'000), 0);
        ::close(fd);
    }
    struct Case {
        const char* name;
        std::string sentence;
    };
    const Case cases[] = {
        {"x.png", unreadableSentence},
        {"pipe.png", unreadableSentence},
        {"missing.jpg", unreadableSentence},
        {"", unreadableSentence},  // the folder itself
        {"huge.jpg", tooLargeSentence},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(failureOf([&] { return CollectionCover::make(folder / c.name, 5.0); }), c.sentence);
    }
    // The device never reaches an end, so reading until the end would not finish. It is refused as
    // unreadable, not as too large, and the check is left out where the system has no such device.
    if (std::filesystem::exists("/dev/zero")) {
        EXPECT_EQ(failureOf([] { return CollectionCover::make("/dev/zero", 5.0); }), unreadableSentence);
    }
}

TEST(CollectionCoverMaking, TransparentPartsComeOutWhite) {
    // The background is fully transparent but its colour bytes are black, so simply dropping the
    // alpha would give black where white is expected. The opaque black square of 100 pixels in the
    // top left shows that real black survives.
    const RgbaImage picture = test::markedPicture(200, 200, 0x00000000, 0x000000FF, 100, 0);
    const RgbaImage cover = test::decodedJpeg(coverOf(test::pngBytes(picture)).image);
    // Both points lie well inside flat areas, away from the edge of the mark, so a tolerance of 4
    // is enough.
    EXPECT_TRUE(near(pixelAt(cover, 190, 190), 0xFFFFFFFF, 4));
    EXPECT_TRUE(near(pixelAt(cover, 10, 10), 0x000000FF, 4));
}

TEST(CollectionCoverMaking, OrientedPicturesComeOutUpright) {
    // Each file stores the mark in the corner its orientation turns to the top left.
    struct Case {
        const char* what;
        std::function<Bytes(const RgbaImage&)> write;
        // Corners count 0 top left, 1 top right, 2 bottom left, 3 bottom right. Orientation 6
        // means a quarter turn clockwise for display, which brings the bottom left corner to the
        // top left, hence 2.
        int storedCorner;
    };
    const Case cases[] = {
        {"JPEG 6", [](const RgbaImage& p) { return test::jpegBytes(p, {.orientation = 6}); }, 2},
        {"JPEG 8", [](const RgbaImage& p) { return test::jpegBytes(p, {.orientation = 8}); }, 1},
        {"JPEG 3", [](const RgbaImage& p) { return test::jpegBytes(p, {.orientation = 3}); }, 3},
        {"PNG 6", [](const RgbaImage& p) { return test::pngBytes(p, {.orientation = 6}); }, 2},
        {"TIFF 3", [](const RgbaImage& p) { return test::tiffBytes(p, {.orientation = 3}); }, 3},
        {"tiled TIFF 8", [](const RgbaImage& p) { return test::tiffBytes(p, {.orientation = 8, .tiled = true}); }, 1},
        {"TIFF 1", [](const RgbaImage& p) { return test::tiffBytes(p, {}); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes bytes = c.write(test::markedPicture(160, 160, grey, red, 40, c.storedCorner));
        const RgbaImage cover = test::decodedJpeg(coverOf(bytes).image);
        // The picture is square, so its size says nothing of the turn; only the corner colours
        // below do. The mark is 40 pixels wide, so (10, 10) falls inside it and the points at 150
        // fall outside.
        ASSERT_EQ(cover.width, 160);
        EXPECT_TRUE(near(pixelAt(cover, 10, 10), red));
        EXPECT_TRUE(near(pixelAt(cover, 150, 10), grey));
        EXPECT_TRUE(near(pixelAt(cover, 10, 150), grey));
        EXPECT_TRUE(near(pixelAt(cover, 150, 150), grey));
    }
}

TEST(CollectionCoverMaking, EveryFormDecodesToItsColours) {
    struct Case {
        const char* what;
        Bytes bytes;
        std::uint32_t centre;
    };
    // The small grey mark sits in a corner, far from the centre points read below, so they see
    // only the main colour.
    const RgbaImage reddish = test::markedPicture(96, 96, 0xC02010FF, grey, 8, 0);
    // The grey forms expect C0, the value of the red channel, in all three channels. A weighted
    // brightness of this colour would be about 78 instead of 192, far outside the tolerance.
    std::vector<Case> cases = {
        {"16-bit grey PNG", test::pngBytes(reddish, {.grey16 = true}), 0xC0C0C0FF},
        {"CMYK JPEG", test::jpegBytes(reddish, {.cmyk = true}), 0xC02010FF},
        {"grey JPEG", test::jpegBytes(reddish, {.grey = true}), 0xC0C0C0FF},
        {"TIFF", test::tiffBytes(reddish), 0xC02010FF},
        {"TIFF with alpha", test::tiffBytes(reddish, {.alpha = true}), 0xC02010FF},
        {"PNG without alpha", test::pngBytes(reddish, {.alpha = false}), 0xC02010FF},
    };
    // A libheif without the encoder counts as a failure, not as a skip, but the other forms are
    // still checked.
    if (auto heic = test::heicBytes(reddish)) {
        cases.push_back({"HEIC", *heic, 0xC02010FF});
    } else {
        ADD_FAILURE() << "libheif has no HEVC encoder here";
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CollectionCover cover = coverOf(c.bytes);
        EXPECT_EQ(cover.width, 96);
        EXPECT_TRUE(near(pixelAt(test::decodedJpeg(cover.image), 48, 48), c.centre));
        // The 96-pixel cover corresponds to a 128-pixel thumbnail, so the centre moves from 48 to
        // 64.
        EXPECT_TRUE(near(pixelAt(test::decodedJpeg(cover.thumbnail), 64, 64), c.centre));
    }
}

TEST(CollectionCoverPixels, DecodeLimitKeepsTheShorterSideNearTheCover) {
    struct Case {
        CoverPixels::Size source;
        std::int64_t limit;
        CoverPixels::Size decoded;
    };
    // The limit applies to the longer side. For 4000 × 3000 a shorter side of 1000 needs 1333.3,
    // taken up to 1334, and the shorter side is then 1000.5, rounded to 1001. An 800 × 600 source
    // is already under its limit of 1000 and keeps its size. At 900 × 5000 the shorter side is
    // below 1000, so the limit is the full 5000.
    const Case cases[] = {
        {{4000, 3000}, 1334, {1334, 1001}},
        {{800, 600}, 1000, {800, 600}},
        {{3000, 1000}, 3000, {3000, 1000}},
        {{12000, 12000}, 1000, {1000, 1000}},
        {{900, 5000}, 5000, {900, 5000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source.width);
        EXPECT_EQ(CoverPixels::decodeLimit(c.source), c.limit);
        EXPECT_EQ(CoverPixels::fitted(c.source, c.limit), c.decoded);
    }
}

TEST(CollectionCoverPixels, AreaAveragingWeighsPartlyCoveredPixels) {
    // Columns 0, 90, 180 scaled to two: each target column covers one and a half.
    RgbaImage source{3, 1, {0, 0, 0, 255, 90, 90, 90, 255, 180, 180, 180, 255}};
    const RgbaImage two = CoverPixels::scaled(source, {2, 1});
    // The left pixel is (0 * 1 + 90 * 0.5) / 1.5 = 30 and the right one (90 * 0.5 + 180 * 1) / 1.5
    // = 150.
    EXPECT_EQ(two.pixels, (std::vector<std::uint8_t>{30, 30, 30, 255, 150, 150, 150, 255}));
    // Enlarging repeats the pixels it covers.
    const RgbaImage six = CoverPixels::scaled(source, {6, 2});
    // Each source column fills two target columns, so column 2 shows the source's column 1. The
    // next check reads the second row, column 5, which shows the source's last column.
    EXPECT_EQ(six.pixels[4 * 2], 90);
    EXPECT_EQ(six.pixels[4 * (6 + 5)], 180);
}

TEST(CollectionCoverPixels, StreamedRowsStayExactOverLongRunsAndSplitRows) {
    // Hundreds of source rows to one target row, and rows split between two.
    struct Case {
        std::int64_t height;
        std::int64_t targetHeight;
    };
    // From 999 rows to two, each target row covers 499.5, so source row 499 is shared by both.
    // From 2 to 2, every row is passed through.
    for (const Case c : {Case{1000, 1}, Case{3000, 2}, Case{999, 2}, Case{2, 2}}) {
        SCOPED_TRACE(c.height);
        // Rows come in with three bytes per pixel, yet the finished picture has four. All rows of
        // the declared height are added from top to bottom before finish().
        CoverPixels::AreaScaler scaler({2, c.height}, {2, c.targetHeight}, 3);
        for (std::int64_t y = 0; y < c.height; ++y) {
            // Column 0 is steady; column 1 alternates black and white, so its even run averages to 127.5.
            const auto flicker = static_cast<std::uint8_t>(y % 2 == 0 ? 0 : 255);
            const std::uint8_t row[6] = {255, 200, 1, flicker, flicker, flicker};
            scaler.addRow(row);
        }
        const RgbaImage picture = scaler.finish();
        for (std::int64_t y = 0; y < c.targetHeight; ++y) {
            const Colour steady = pixelAt(picture, 0, y);
            // The comparison is exact on purpose: adding up to 1500 rows for each target row must
            // neither lose a step nor overflow, even at 255.
            EXPECT_EQ(steady.r, 255);
            EXPECT_EQ(steady.g, 200);
            EXPECT_EQ(steady.b, 1);
            EXPECT_EQ(picture.pixels[static_cast<std::size_t>(4 * (y * 2) + 3)], 255);
            // Only targets made of an even number of whole rows see as many black rows as white
            // ones: 1000 % 2 and 3000 % 4 are 0, but 999 % 4 is 3 and 2 % 4 is 2. The average of
            // 127.5 must then round up to 128.
            if (c.height % (2 * c.targetHeight) == 0 && c.height > c.targetHeight) {
                EXPECT_EQ(pixelAt(picture, 1, y).r, 128);
            }
        }
    }
}

}  // namespace
}  // namespace velk
