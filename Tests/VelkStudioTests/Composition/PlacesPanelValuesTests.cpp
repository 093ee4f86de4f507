// The places panel's fit, pins, summary and refits, and the picker's line
// and buttons.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VelkStudio/Composition/Places/PlacesPanelValues.hpp"

namespace velk {
namespace {

using PlacesPanelValues::Region;

// Coordinates have to be ones GeoPoint::make accepts, because its result is dereferenced
// unchecked. Every pin gets the same id "p1", and its recording ids run from 1 to count; a count
// of 0 gives a pin without recordings.
PlaceCluster pinAt(double latitude, double longitude, std::size_t count = 1) {
    PlaceCluster pin{"p1", *GeoPoint::make(latitude, longitude), {}};
    for (std::size_t i = 0; i < count; ++i) pin.ids.push_back(static_cast<std::int64_t>(i + 1));
    return pin;
}

TEST(PlacesPanelValuesTest, FitRegions) {
    struct Case {
        std::string name;
        std::vector<PlaceCluster> pins;
        std::optional<Region> region;
    };
    // The region is centred on the middle of the pins' extremes, and each span is the spread times
    // 1.4, kept within limits. Latitudes 0 to 10 give centre 5 and span 14. Latitudes -80 to 80
    // would give 224 and are held to 170; longitudes -170 to 170 would give 476 and are held to
    // 350, centred on 0. A spread of 0 is raised to 0.05.
    const std::vector<Case> cases = {
        {"no pin leaves the camera", {}, std::nullopt},
        {"one pin at the smallest span", {pinAt(48.8, 2.3)}, Region{48.8, 2.3, 0.05, 0.05}},
        {"across the antimeridian, capped at 350 wide", {pinAt(10, -170), pinAt(10, 170)}, Region{10, 0, 0.05, 350}},
        {"pole to pole, capped at 170 high", {pinAt(-80, 5), pinAt(80, 5)}, Region{0, 5, 170, 0.05}},
        {"spread times 1.4", {pinAt(0, 0), pinAt(10, 20)}, Region{5, 10, 14, 28}},
    };
    for (const auto& c : cases) {
        const auto region = PlacesPanelValues::fit(c.pins);
        // This has to be an ASSERT: a mismatch ends the test before either optional is
        // dereferenced below.
        ASSERT_EQ(region.has_value(), c.region.has_value()) << c.name;
        if (!region) continue;
        EXPECT_DOUBLE_EQ(region->latitude, c.region->latitude) << c.name;
        EXPECT_DOUBLE_EQ(region->longitude, c.region->longitude) << c.name;
        EXPECT_NEAR(region->latitudeSpan, c.region->latitudeSpan, 1e-9) << c.name;
        EXPECT_NEAR(region->longitudeSpan, c.region->longitudeSpan, 1e-9) << c.name;
    }
}

TEST(PlacesPanelValuesTest, PinsGrowWithTheirCount) {
    struct Case {
        std::size_t count;
        double diameter;
        std::optional<std::string> label;
    };
    // The diameters fit 16 plus 3 for each doubling of the count: 2 gives 19, 4 gives 22 and 64
    // gives 34, where growth stops. A count of 0 is drawn like 1, and a label appears from 2 up.
    const std::vector<Case> cases = {
        {0, 16, std::nullopt}, {1, 16, std::nullopt}, {2, 19, "2"}, {4, 22, "4"}, {64, 34, "64"}, {1000, 34, "1000"},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(PlacesPanelValues::pinDiameter(c.count), c.diameter) << c.count;
        EXPECT_EQ(PlacesPanelValues::pinLabel(c.count), c.label) << c.count;
    }
    EXPECT_EQ(PlacesPanelValues::recordingsPhrase(1), "1 recording");
    EXPECT_EQ(PlacesPanelValues::recordingsPhrase(7), "7 recordings");
}

TEST(PlacesPanelValuesTest, SummaryCountsRecordingsAndPlaces) {
    // Recordings are summed over the pins, 2 + 7 + 3 = 12. Places are counted per pin, not per
    // distinct id, since all three share "p1".
    EXPECT_EQ(PlacesPanelValues::summary({pinAt(0, 0, 2), pinAt(1, 1, 7), pinAt(2, 2, 3)}), "12 recordings in 3 places");
    EXPECT_EQ(PlacesPanelValues::summary({pinAt(0, 0, 1)}), "1 recording in 1 place");
    EXPECT_EQ(PlacesPanelValues::summary({}), "0 recordings in 0 places");
}

TEST(PlacesPanelValuesTest, RefitsOnFirstShowPlaceChangesAndUnfilteredRecounts) {
    PlacesPanelValues::RefitWatch watch;
    struct Step {
        std::string name;
        std::int64_t revision;
        std::size_t pins;
        bool filter;
        bool fits;
    };
    // The steps are one sequence on one watch, so each answer depends on the calls before it and
    // reordering rows changes the results. In the last row 4 differs from both the last unfiltered
    // count, 3, and the last filtered one, 2.
    const std::vector<Step> steps = {
        {"first show", 0, 3, false, true},
        {"nothing changed", 0, 3, false, false},
        {"a pin chosen narrows nothing on the map", 0, 1, true, false},
        {"a place changed, filter or not", 1, 1, true, true},
        {"recount while filtered", 1, 2, true, false},
        {"recount without a filter", 1, 4, false, true},
    };
    for (const auto& step : steps) EXPECT_EQ(watch.shouldFit(step.revision, step.pins, step.filter), step.fits) << step.name;
}

TEST(PlacesPanelValuesTest, PickerUsesOnlyAPlaceOtherThanTheFirst) {
    const auto paris = GeoPoint::make(48.8566, 2.3522);
    const auto elsewhere = GeoPoint::make(1.5, 2);
    struct Case {
        std::optional<GeoPoint> initial, chosen;
        PlacePicker::Values values;
    };
    // The label prints four decimals, so 1.5 becomes "1.5000". The first flag needs a chosen place
    // that differs from the initial one; the second is set whenever there is an initial place.
    const std::vector<Case> cases = {
        {std::nullopt, std::nullopt, {"Click the map to drop a pin.", false, false}},
        {std::nullopt, paris, {"48.8566, 2.3522", true, false}},
        {paris, paris, {"48.8566, 2.3522", false, true}},
        {paris, elsewhere, {"1.5000, 2.0000", true, true}},
    };
    for (const auto& c : cases) EXPECT_EQ(PlacePicker::values(c.initial, c.chosen), c.values) << c.values.label;
}

}  // namespace
}  // namespace velk
