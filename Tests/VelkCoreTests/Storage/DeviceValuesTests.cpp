// Stored device settings: what a read makes of each row, and how writes treat
// empty sets, removed samples and a store that refuses them.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "SchemaTestSupport.hpp"
#include "SeedRows.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkCore/State/Library/LibrarySnapshot.hpp"
#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Storage/Store/Areas/Collections/LibraryDeviceValues.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"

using namespace velk;

namespace {

constexpr const char* squidDevice = "alm-squid-salmple";

class DeviceValues : public ::testing::Test {
protected:
    // Samples 1 to 8 exist for the tests. An id such as 99 therefore stands for a sample that is
    // not there.
    DeviceValues() : store(std::make_unique<LibraryStore>(dir / "library.sqlite", Schema::steps(test::noVolumes()))) {
        root = test::rootWithoutVolume(*store, "/music/Samples");
        test::insertSamples(db(), root, 1, 8);
    }
    SQLiteDB& db() { return store->writeConnection(); }
    LibraryDeviceValues& area() { return store->deviceValues(); }
    std::int64_t rows() { return test::countOf(db(), "SELECT COUNT(*) FROM sample_device_values"); }
    // Writes the settings text as given, past the store's own encoder, so that malformed rows can
    // be put in front of the reader.
    void insert(std::int64_t sample, const std::string& device, const std::string& settings) {
        db().run("INSERT INTO sample_device_values(sample_id, device_id, settings) VALUES(?, ?, ?)",
                 {sample, device, settings});
    }

    // Declared before the store on purpose: members are destroyed in reverse order, so the
    // database is closed before its folder is removed.
    test::TempDir dir;
    std::unique_ptr<LibraryStore> store;
    std::int64_t root = 0;
};

SampleParameterValues deviceSet(std::map<std::string, std::int64_t> raw) { return {std::move(raw)}; }

}  // namespace

TEST_F(DeviceValues, AStoredSetReadsBackAloneUnderItsSampleAndDevice) {
    area().setDeviceValues(deviceSet({{"level", 40}}), 7, squidDevice);
    const auto stored = area().deviceValues();
    ASSERT_EQ(stored.size(), 1u);
    ASSERT_EQ(stored.at(7).size(), 1u);
    EXPECT_EQ(stored.at(7).at(squidDevice), deviceSet({{"level", 40}}));
    // Pins the exact stored text, since other rows in this form must stay readable.
    EXPECT_EQ(db().query("SELECT settings FROM sample_device_values", [](Row& r) { return r.text(0); }),
              std::vector<std::string>{"{\"values\":{\"level\":40}}"});

    area().setDeviceValues(deviceSet({{"level", 41}, {"speed", 70}}), 7, squidDevice);  // replaces the row
    EXPECT_EQ(rows(), 1);
    EXPECT_EQ(area().deviceValues().at(7).at(squidDevice), deviceSet({{"level", 41}, {"speed", 70}}));
    // Saving an empty set deletes the row instead of storing an empty object.
    area().setDeviceValues(deviceSet({}), 7, squidDevice);
    EXPECT_EQ(rows(), 0);
    area().setDeviceValues(deviceSet({}), 7, squidDevice);  // no row: nothing to do
    // A set for an absent sample is dropped without an error, and the count below shows that no
    // orphan row appears.
    area().setDeviceValues(deviceSet({{"level", 40}}), 99, squidDevice);  // no such sample
    EXPECT_EQ(rows(), 0);
}

TEST_F(DeviceValues, EachRowReadsNormalisedOrIsLeftOut) {
    struct Case {
        const char* settings;
        std::map<std::string, std::int64_t> expected;  // empty: left out
    };
    // Known ids are clamped, so level 500 becomes 99 and -3 becomes 1, and unknown ids are
    // dropped. A row with nothing usable left is omitted. Numbers must be whole and fit an
    // integer: 16.0 reads as 16, while 16.7 and 1e30 are refused. With a repeated key the last one
    // wins, and an escaped spelling of an id equals the plain one. A leading zero or trailing text
    // makes the whole row invalid.
    const std::vector<Case> cases = {
        {R"({"values":{"level":500,"grain":3}})", {{"level", 99}}},
        {R"({"values":{"grain":3}})", {}},
        {R"({"values":{}})", {}},
        {"not json", {}},
        {R"({"values":{"level":1e30}})", {}},
        {R"({"values":{"level":16.7}})", {}},
        {R"({"values":{"level":"40"}})", {}},
        {R"({"values":{"level":99999999999999999999}})", {}},
        {R"({"values":[1]})", {}},
        {R"({"other":{"level":40}})", {}},
        {R"({"values":{"level":-3}})", {{"level", 1}}},
        {R"({"values":{"level":41,"reverse":1,"speed":70}})", {{"level", 41}, {"reverse", 1}, {"speed", 70}}},
        // Ids near a known one, or empty, are unknown.
        {R"({"values":{"":4,"lever":40,"levels":2,"Level":3,"level":41}})", {{"level", 41}}},
        // Forms the quick reader leaves to the full parser.
        {R"( { "values" : { "level" : 40 } } )", {{"level", 40}}},
        {R"({"values":{"level":16.0},"kept":true})", {{"level", 16}}},
        {R"({"values":{"le\u0076el":45}})", {{"level", 45}}},
        {R"({"values":{"level":40,"level":41}})", {{"level", 41}}},
        {R"({"values":{"level":040}})", {}},
        {R"({"values":{"level":40}}x)", {}},
    };
    // Rows are spread over the eight samples: case 0 goes to sample 2, case 6 to sample 8 and case
    // 7 to sample 1. Several cases share a sample, and the device name built from the index keeps
    // them apart.
    for (std::size_t i = 0; i < cases.size(); ++i) insert(std::int64_t(i + 1) % 8 + 1, "d" + std::to_string(i), cases[i].settings);
    const auto stored = area().deviceValues();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // Must be the same formula as in the insert above, or the lookup would search under the
        // wrong sample.
        const std::int64_t sample = std::int64_t(i + 1) % 8 + 1;
        // A sample or device whose rows were left out may be absent from the maps, so it is looked
        // up without at(), which would throw.
        const auto bySample = stored.find(sample);
        const bool present = bySample != stored.end() && bySample->second.contains("d" + std::to_string(i));
        const auto read = present ? bySample->second.at("d" + std::to_string(i)).values
                                  : std::map<std::string, std::int64_t>{};
        EXPECT_EQ(read, cases[i].expected) << cases[i].settings;
    }
}

TEST_F(DeviceValues, ManySamplesSkipRemovedOnesAndFailAsAWhole) {
    // Gives sample 4 a row, so that the empty set in the next call has something to delete.
    area().setDeviceValues(deviceSet({{"level", 10}}), 4, squidDevice);
    db().run("DELETE FROM samples WHERE id = 2");
    area().setDeviceValues({{1, deviceSet({{"level", 20}})}, {2, deviceSet({{"level", 30}})}, {3, deviceSet({{"reverse", 1}})},
                            {4, deviceSet({})}},
                           squidDevice);
    auto stored = area().deviceValues();
    // Samples 1 and 3 remain: 2 was deleted and is skipped without failing the others, and 4 was
    // cleared.
    EXPECT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored.at(1).at(squidDevice), deviceSet({{"level", 20}}));
    EXPECT_EQ(stored.at(3).at(squidDevice), deviceSet({{"reverse", 1}}));
    // The same sample with another device gets a second row beside the first, not a replacement.
    area().setDeviceValues({{1, deviceSet({{"level", 25}})}}, "other-device");
    EXPECT_EQ(area().deviceValues().at(1).size(), 2u);

    // A write failing halfway (the store refuses writes) changes no row.
    const auto before = area().deviceValues();
    // In SQLite, ABORT undoes only the failing statement. Changes already made for samples 1 and 3
    // vanish only if the call wraps them all in one transaction, which the comparison with the
    // earlier state checks.
    db().run("CREATE TRIGGER refuse_third BEFORE INSERT ON sample_device_values WHEN NEW.sample_id = 5 "
             "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    EXPECT_THROW(area().setDeviceValues({{1, deviceSet({})}, {3, deviceSet({{"level", 50}})}, {5, deviceSet({{"level", 5}})}},
                                        squidDevice),
                 DBError);
    EXPECT_EQ(area().deviceValues(), before);
    store->freezeWrites();
    // Once writes are frozen, even a set that would only delete a row is refused.
    EXPECT_THROW(area().setDeviceValues({{1, deviceSet({})}}, squidDevice), DBError);
    EXPECT_EQ(area().deviceValues(), before);
}

TEST_F(DeviceValues, AFailedQueryReadsAsNothingAndFailsASnapshot) {
    area().setDeviceValues(deviceSet({{"level", 40}}), 3, squidDevice);
    const auto connection = store->readDB();
    const auto snapshot = LibrarySnapshot::build(*store, {}, false, LibrarySortChoice{}, 0);
    EXPECT_EQ(snapshot.deviceValues.at(3).at(squidDevice), deviceSet({{"level", 40}}));

    db().exec("DROP TABLE sample_device_values");
    // Two ways to read: this one turns a failed query into an empty result, the reporting one
    // throws. A snapshot must throw as well, or a broken read would look like a library without
    // settings.
    EXPECT_TRUE(area().deviceValues().empty());
    EXPECT_THROW(area().deviceValuesReportingError(), DBError);
    EXPECT_THROW(LibrarySnapshot::build(*store, {}, false, LibrarySortChoice{}, 0), DBError);
}
