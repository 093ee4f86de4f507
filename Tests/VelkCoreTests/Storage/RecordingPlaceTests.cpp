/*
 * Checks how places are stored and read back, for single samples and for the library's default.
 * Rows are inserted by SQL, changed through places(), then read through the same area, with direct
 * SQL where the stored form matters. Setting or clearing a place also takes the sample off the
 * backlog that fileMeta() reports, so several tests watch both.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ReadTestSupport.hpp"
#include "VelkCore/Model/Records/Places.hpp"
#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Storage/Store/Areas/Samples/LibraryFileMeta.hpp"
#include "VelkCore/Storage/Store/Areas/Places/LibraryPlaces.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"

using namespace velk;

namespace {

class RecordingPlaceTest : public testing::Test, protected test::ReadStoreFixture {
protected:
    RecordingPlaceTest() { addRoot(1, "/lib"); }
};

TEST_F(RecordingPlaceTest, ASamplesOwnPlaceWithoutTheDefault) {
    addSample({.id = 1});
    addSample({.id = 2});
    db().run("UPDATE samples SET latitude = 52.5, longitude = 13.25 WHERE id = 1");
    // Set so that a fallback would show: sample 2 has no coordinates and must still report none.
    // Id 99 has no row and gives the same answer rather than an error.
    store->places().setDefaultLocation(GeoPoint::make(48.1, 11.5));
    EXPECT_EQ(store->places().location(1), GeoPoint::make(52.5, 13.25));
    EXPECT_EQ(store->places().location(2), std::nullopt) << "the default place is not the sample's";
    EXPECT_EQ(store->places().location(99), std::nullopt);
}

TEST_F(RecordingPlaceTest, TheDefaultPlaceIsReadFromItsStoredText) {
    store->places().setDefaultLocation(GeoPoint::make(-33.865, 151.2094));
    EXPECT_EQ(store->meta("bird_default_location"), "-33.865,151.2094");
    EXPECT_EQ(store->places().defaultLocation(), GeoPoint::make(-33.865, 151.2094));

    // Empty pieces and pieces that are not numbers are dropped, then exactly two numbers must be
    // left: "1,2,x" gives 1 and 2, while "1,2,3" leaves three and "48.1" one, so both give none.
    // The pair must also be a valid point, and 91 is beyond the highest latitude.
    const std::vector<std::pair<std::string, std::optional<GeoPoint>>> cases = {
        {"48.1,11.5", GeoPoint::make(48.1, 11.5)},
        {",48.1,,11.5,", GeoPoint::make(48.1, 11.5)},
        {"48.1,north,11.5", GeoPoint::make(48.1, 11.5)},
        {"91,11.5", std::nullopt},
        {"48.1", std::nullopt},
        {"1,2,3", std::nullopt},
        {"1,2,x", GeoPoint::make(1, 2)},
        {"a,b", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        store->setMeta("bird_default_location", text);
        EXPECT_EQ(store->places().defaultLocation(), expected) << text;
    }
    store->places().setDefaultLocation(GeoPoint::make(1, 2));
    store->places().setDefaultLocation(std::nullopt);
    EXPECT_EQ(store->places().defaultLocation(), std::nullopt);
    EXPECT_EQ(db().scalarInt("SELECT COUNT(*) FROM meta WHERE key = 'bird_default_location' AND value = ''"), 1)
        << "none is stored as the empty text, not as NULL";
}

TEST_F(RecordingPlaceTest, SettingAPlaceWritesEverySampleAndMarksItsReadingDone) {
    for (const std::int64_t id : {1, 2, 3}) addSample({.id = id});
    ASSERT_EQ(store->fileMeta().locationBacklog(), 3);

    store->places().setLocation(GeoPoint::make(1.5, 2), {1, 2});
    EXPECT_EQ(store->places().location(1), GeoPoint::make(1.5, 2));
    EXPECT_EQ(store->places().location(2), GeoPoint::make(1.5, 2));
    EXPECT_EQ(store->places().location(3), std::nullopt);
    EXPECT_EQ(store->fileMeta().locationBacklog(), 1) << "the file's own place must not be read over the user's";

    // Sample 2 loses its place and sample 3 never had one, yet both end up as read, which brings
    // the backlog from 1 to 0.
    store->places().setLocation(std::nullopt, {2, 3});
    EXPECT_EQ(store->places().location(1), GeoPoint::make(1.5, 2));
    EXPECT_EQ(db().scalarInt("SELECT COUNT(*) FROM samples WHERE latitude IS NULL AND longitude IS NULL"), 2)
        << "clearing empties both columns";
    EXPECT_EQ(store->fileMeta().locationBacklog(), 0) << "a cleared place still counts as read";
}

TEST_F(RecordingPlaceTest, AFailedWriteLeavesEverySampleAsItWas) {
    for (const std::int64_t id : {1, 2}) addSample({.id = id});
    store->places().setLocation(GeoPoint::make(10, 20), {1, 2});
    // The trigger is temporary, so it exists only on this connection, which has to be the one
    // setLocation writes on. It refuses sample 2 alone. ABORT undoes just the failing statement,
    // so an earlier update of sample 1 is undone only if a transaction spans both.
    db().run("CREATE TEMP TRIGGER refuse BEFORE UPDATE OF latitude ON samples WHEN NEW.id = 2 "
             "BEGIN SELECT RAISE(ABORT, 'refused'); END");

    EXPECT_THROW(store->places().setLocation(GeoPoint::make(-5, 6), {1, 2}), DBError);
    EXPECT_EQ(store->places().location(1), GeoPoint::make(10, 20)) << "the first sample's write is rolled back";
    EXPECT_EQ(store->places().location(2), GeoPoint::make(10, 20));
}

}  // namespace
