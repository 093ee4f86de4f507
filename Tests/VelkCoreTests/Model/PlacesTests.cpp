/*
 * Follows coordinates from checked construction to text and links, back from several written
 * forms, and on to clusters of nearby points. GeoPoint::make yields an optional, so the parsers'
 * results can be compared directly with a made point or with nullopt. The grouping tests pass
 * pairs of id and point plus a limit on the number of clusters, then read the clusters in their
 * sorted order.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "VelkCore/Model/Records/Places.hpp"

using namespace velk;

TEST(GeoPoint, RangeIsChecked) {
    // Both limits are inclusive: latitude 90 and longitude -180 are accepted.
    EXPECT_TRUE(GeoPoint::make(90, -180));
    EXPECT_FALSE(GeoPoint::make(90.0001, 0));
    EXPECT_FALSE(GeoPoint::make(0, 180.5));
    // NaN makes every less-than and greater-than test false, so a check that only looks for values
    // beyond the limits would let it through.
    EXPECT_FALSE(GeoPoint::make(std::nan(""), 0));
}

TEST(GeoPoint, TextAndMapsLinks) {
    const struct {
        double latitude, longitude;
        // The text keeps the short form of each number, while both links use six decimals: 2.3522
        // becomes 2.352200.
        const char *text, *geo, *web;
    } cases[] = {
        {48.8566, 2.3522, "48.8566, 2.3522", "geo:48.856600,2.352200",
         "https://www.openstreetmap.org/?mlat=48.856600&mlon=2.352200#map=15/48.856600/2.352200"},
        {-33.8688, -151.2093, "-33.8688, -151.2093", "geo:-33.868800,-151.209300",
         "https://www.openstreetmap.org/?mlat=-33.868800&mlon=-151.209300#map=15/-33.868800/-151.209300"},
    };
    for (const auto& c : cases) {
        const GeoPoint point = *GeoPoint::make(c.latitude, c.longitude);
        EXPECT_EQ(point.text(), c.text);
        EXPECT_EQ(point.geoURI(), c.geo);
        EXPECT_EQ(point.webMapURL(), c.web);
    }
}

TEST(GeoParse, Degrees) {
    struct Case {
        const char* text;
        std::optional<double> expected;
    };
    // Minutes count as 1/60 and seconds as 1/3600 of a degree, so 12:30:00 is 12.5. "-0 30" must
    // give -0.5, which means the sign has to come from the text, since -0 equals 0 as a number.
    // Minutes of 61, a second direction letter, a fourth number and a tab between numbers are
    // refused.
    const Case cases[] = {
        {"48\u00B051\u203224\u2033N", 48.0 + 51.0 / 60 + 24.0 / 3600},
        {"2\u00B021\u20323\u2033W", -(2.0 + 21.0 / 60 + 3.0 / 3600)},
        {"-0 30", -0.5},
        {"  12.5 S\n", -12.5},
        {"+12", 12},
        {"12:30:00", 12.5},
        {"12 61", std::nullopt},
        {"12 N E", std::nullopt},
        {"12abc", std::nullopt},
        {"1 2 3 4", std::nullopt},
        {"N", std::nullopt},
        {"", std::nullopt},
        {"12 -5", std::nullopt},
        {"12\t30", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto value = GeoParse::degrees(c.text);
        // This check has to end the test on a mismatch, because the code below dereferences the
        // expected value whenever a value was parsed.
        ASSERT_EQ(value.has_value(), c.expected.has_value()) << c.text;
        if (value) {
            EXPECT_NEAR(*value, *c.expected, 1e-12) << c.text;
        }
    }
}

TEST(GeoParse, Iso6709AndPairs) {
    // The signs separate the two numbers, so the unsigned text below is refused. A third signed
    // number, such as +010.5, is accepted and dropped.
    EXPECT_EQ(GeoParse::iso6709("+40.7128-074.0060/"), GeoPoint::make(40.7128, -74.006));
    EXPECT_EQ(GeoParse::iso6709(" +40.7128-074.0060+010.5/"), GeoPoint::make(40.7128, -74.006));
    EXPECT_EQ(GeoParse::iso6709("+4042-07400/"), std::nullopt);
    EXPECT_EQ(GeoParse::iso6709("+91.0-074.0/"), std::nullopt);
    EXPECT_EQ(GeoParse::iso6709("40.7-74.0"), std::nullopt);

    EXPECT_EQ(GeoParse::pair("40.7128, -74.0060"), GeoPoint::make(40.7128, -74.006));
    // A comma separates only when a space follows it, while a semicolon or slash works without
    // one.
    EXPECT_EQ(GeoParse::pair("40.7128,-74.0060"), std::nullopt);
    EXPECT_EQ(GeoParse::pair("40.7;-74"), GeoPoint::make(40.7, -74));
    EXPECT_EQ(GeoParse::pair("40.7/-74"), GeoPoint::make(40.7, -74));
    EXPECT_EQ(GeoParse::pair("+40.7-074/"), GeoPoint::make(40.7, -74));
    EXPECT_EQ(GeoParse::pair("95, 10"), std::nullopt);
    EXPECT_EQ(GeoParse::pair("1;2;3"), std::nullopt);
}

TEST(PlaceGrouping, Clusters) {
    auto at = [](double lat, double lon) { return *GeoPoint::make(lat, lon); };
    EXPECT_TRUE(PlaceGrouping::group({}, 5).empty());

    const auto one = PlaceGrouping::group({{42, at(10, 10)}}, 5);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].id, "p42");

    // 0.005 degrees apart at the equator merge at the first radius.
    const auto near = PlaceGrouping::group({{2, at(0, 0)}, {1, at(0, 0.005)}}, 5);
    ASSERT_EQ(near.size(), 1u);
    // The ids come back in ascending order although 2 was passed first, and the smallest one names
    // the cluster. Its center is the mean: (0 + 0.005) / 2 = 0.0025.
    EXPECT_EQ(near[0].ids, (std::vector<std::int64_t>{1, 2}));
    EXPECT_EQ(near[0].id, "p1");
    EXPECT_NEAR(near[0].center.longitude(), 0.0025, 1e-12);

    // Ties on count order by id as text: "p12" before "p3".
    const auto apart = PlaceGrouping::group({{3, at(0, 0)}, {12, at(40, 40)}, {13, at(40, 40)}, {20, at(-40, -40)}}, 5);
    ASSERT_EQ(apart.size(), 3u);
    // 12 and 13 share a position, so their count of two puts them first. p20 and p3 tie at one,
    // and "2" sorts before "3" as text.
    EXPECT_EQ(apart[0].id, "p12");
    EXPECT_EQ(apart[0].count(), 2u);
    EXPECT_EQ(apart[1].id, "p20");
    EXPECT_EQ(apart[2].id, "p3");

    // No pins allowed: every radius is tried and the last result is kept.
    const auto widest = PlaceGrouping::group({{1, at(-80, -170)}, {2, at(80, 170)}}, 0);
    EXPECT_FALSE(widest.empty());
    // Three points one degree apart exceed the limit of one cluster until the radius has grown
    // enough to join them all.
    const auto two = PlaceGrouping::group({{1, at(0, 0)}, {2, at(0, 1)}, {3, at(0, 2)}}, 1);
    ASSERT_EQ(two.size(), 1u);
    EXPECT_EQ(two[0].count(), 3u);
}
