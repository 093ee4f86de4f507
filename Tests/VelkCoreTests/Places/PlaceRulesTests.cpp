/*
 * Checks the value rules of places without a server or a clock: which readings and coordinates
 * become a GeoPoint, what a search shows, and when a point is recentred on or saved. The first
 * three tests are stateless tables and calls. The last two take PinFollow and DeferredPlace
 * objects through a sequence of calls, so their steps build on the ones before and can't be
 * reordered.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "VelkCore/Features/Places/PlaceRules.hpp"

namespace velk {
namespace {

constexpr double fixInfinity = std::numeric_limits<double>::infinity();
constexpr double fixNaN = std::numeric_limits<double>::quiet_NaN();

// Dereferences the optional without a check, so it may only be given coordinates that make
// accepts.
GeoPoint placeAt(double latitude, double longitude) { return *GeoPoint::make(latitude, longitude); }

TEST(LocationFixPlace, RoundsToFourDecimalsAndRefusesBadReadings) {
    struct Case {
        LocationFix fix;
        std::optional<GeoPoint> expected;
    };
    // Rounding comes before the range check: 90.00004 becomes 90.0 and passes, 90.00005 becomes
    // 90.0001 and is refused. An accuracy must be finite and not negative; zero of either sign
    // passes.
    const std::vector<Case> cases = {
        {{59.123456, 10.987654, 65}, placeAt(59.1235, 10.9877)},
        {{59.123456, 10.987654, -1}, std::nullopt},
        {{1, 2, 0}, placeAt(1, 2)},
        {{1, 2, -0.0}, placeAt(1, 2)},
        {{1, 2, fixInfinity}, std::nullopt},
        {{1, 2, fixNaN}, std::nullopt},
        {{90.00004, 0, 5}, placeAt(90.0, 0)},
        {{90.00005, 0, 5}, std::nullopt},
        {{-12.34566, -180.00004, 5}, placeAt(-12.3457, -180.0)},
        {{fixNaN, 0, 5}, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.fix.place(), c.expected) << c.fix.latitude << ", " << c.fix.longitude << " ±" << c.fix.accuracy;
    }
}

TEST(GeoPointWrapping, BringsLongitudesBackAcrossTheAntimeridian) {
    struct Case {
        double latitude;
        double longitude;
        std::optional<double> longitudeAfter;
    };
    // Longitudes within ±180 stay as they are, both ends included. Others land between -180 and
    // just below 180: 540 gives -180, and 900.25 - 3 × 360 gives -179.75. Latitude isn't wrapped,
    // so 91 is refused.
    const std::vector<Case> cases = {
        {10, 190, -170}, {10, -190, 170}, {10, 540, -180}, {10, 180, 180}, {10, -180, -180},
        {10, 12.5, 12.5}, {10, 900.25, -179.75}, {91, 10, std::nullopt}, {91, 190, std::nullopt},
        {-91, -400, std::nullopt}, {10, fixInfinity, std::nullopt}, {10, -fixInfinity, std::nullopt},
        {10, fixNaN, std::nullopt}, {fixNaN, 190, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto wrapped = GeoPoint::wrapping(c.latitude, c.longitude);
        ASSERT_EQ(wrapped.has_value(), c.longitudeAfter.has_value()) << c.latitude << ", " << c.longitude;
        if (!wrapped) continue;
        EXPECT_EQ(wrapped->latitude(), c.latitude);
        EXPECT_DOUBLE_EQ(wrapped->longitude(), *c.longitudeAfter) << c.longitude;
    }
}

TEST(PlaceSearchRules, TrimsTheQueryAndNotesTheFirstCandidate) {
    EXPECT_EQ(PlaceSearch::query(" \n\t \r\n "), std::nullopt);
    EXPECT_EQ(PlaceSearch::query(""), std::nullopt);
    EXPECT_EQ(PlaceSearch::query(" Oslo "), "Oslo");
    EXPECT_EQ(PlaceSearch::query("\nSão Paulo\n"), "São Paulo");
    EXPECT_EQ(PlaceSearch::searchingNote(), "Searching\u2026");

    const PlaceSearchOutcome notFound{std::nullopt, "Nothing found for \u201COslo\u201D."};
    EXPECT_EQ(PlaceSearch::outcome(" Oslo ", {}), notFound);
    // Only the first candidate counts: latitude 95 is out of range, and the valid second one isn't
    // tried.
    EXPECT_EQ(PlaceSearch::outcome("Oslo", {{"North", 95, 10}, {"Oslo", 59.9, 10.7}}), notFound);
    EXPECT_EQ(PlaceSearch::outcome("Oslo", {{"Oslo", 59.9, 10.7}, {"Elsewhere", 1, 1}}),
              (PlaceSearchOutcome{placeAt(59.9, 10.7), "Found Oslo."}));
    // A candidate without a name still gives a point, but no note; longitude 200 wraps to -160.
    EXPECT_EQ(PlaceSearch::outcome("Oslo", {{std::nullopt, 59.9, 200}}),
              (PlaceSearchOutcome{placeAt(59.9, -160), std::nullopt}));
}

TEST(PinFollowRule, TheUsersOwnClickHoldsBackOneRecentring) {
    const GeoPoint p = placeAt(48.8566, 2.3522);
    const GeoPoint q = placeAt(1, 1);
    PinFollow follow;
    follow.clicked(p);
    // The first call uses up the click, so the second call for the same point does recentre.
    EXPECT_EQ(follow.recenterTarget(p), std::nullopt);
    EXPECT_EQ(follow.recenterTarget(p), p);

    follow.clicked(p);
    EXPECT_EQ(follow.recenterTarget(q), q);
    EXPECT_EQ(follow.recenterTarget(p), p);  // the click was forgotten

    follow.clicked(p);
    EXPECT_EQ(follow.recenterTarget(std::nullopt), std::nullopt);
    EXPECT_EQ(PinFollow().recenterTarget(std::nullopt), std::nullopt);
}

TEST(DeferredPlaceRule, WritesOnlyWhatDiffersFromTheStoredPlace) {
    const GeoPoint p = placeAt(48.8566, 2.3522);
    const GeoPoint q = placeAt(1, 1);
    using Save = DeferredPlace::Save;

    DeferredPlace place(p);
    EXPECT_EQ(place.flush(q), std::nullopt);  // nothing pending

    place.click(p);
    EXPECT_TRUE(place.hasPending());
    EXPECT_EQ(place.flush(p), std::nullopt);
    EXPECT_FALSE(place.hasPending());

    place.click(std::nullopt);
    // Two levels of optional: Save{std::nullopt} is a write that clears the stored place, whereas
    // a plain std::nullopt means there is nothing to write.
    EXPECT_EQ(place.flush(q), Save{std::nullopt});
    EXPECT_EQ(place.flush(q), std::nullopt);  // flushed once

    place.click(q);
    place.show(p);
    EXPECT_EQ(place, DeferredPlace(p));

    EXPECT_EQ(place.setNow(std::nullopt, std::nullopt), std::nullopt);
    // The second argument is the stored place to compare with; the save is returned at once and
    // nothing is left pending.
    EXPECT_EQ(place.setNow(q, p), Save{q});
    EXPECT_EQ(place.place(), q);
    EXPECT_FALSE(place.hasPending());
}

}  // namespace
}  // namespace velk
