/*
 * Edits per-sample device settings through the coordinator and compares three results: the values
 * in the devices state, the rows in the library file and the list of undo step names. The fixture
 * opens a library of three samples, and edits go in either through setLevel or as a direct
 * changeDeviceValues call with a callback. The helpers held and stored then read memory and file
 * separately, so a test can tell if one has moved without the other. An expected set lists only
 * the values that differ from the device's defaults.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "../ModelLibrary.hpp"
#include "VelkCore/Features/Devices/Profiles/DeviceProfile.hpp"
#include "VelkCore/Features/Devices/Settings/SampleParameterTable.hpp"
#include "VelkCore/Storage/Store/Areas/Collections/LibraryDeviceValues.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Composition/Library/LibraryCache.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkCore/State/Devices/DevicesState.hpp"
#include "VelkStudio/Coordination/Devices/DeviceValueEditsCoordinator.hpp"
#include "VelkStudio/Coordination/Messages/MessagesCoordinator.hpp"
#include "VelkStudio/Coordination/Undo/UndoCoordinator.hpp"

using namespace velk;
using namespace velk::test;

namespace {

const DeviceProfile& squid() { return DeviceProfile::squidSalmple(); }

SampleParameterValues valuesOf(std::map<std::string, std::int64_t> values) { return {std::move(values)}; }

// Three library samples a, b, c under the Squid's settings.
class DeviceValueEditsTest : public testing::Test {
protected:
    void SetUp() override {
        library.addFiles({"a.wav", "b.wav", "c.wav"});
        library.open();
        a = library.idOf("a");
        b = library.idOf("b");
        c = library.idOf("c");
    }

    AppModel& model() { return *library.model; }
    DeviceValueEditsCoordinator& edits() { return area<DeviceValueEditsCoordinator>(model()); }

    // What the devices state holds of one sample for the Squid; none without an entry.
    std::optional<SampleParameterValues> held(std::int64_t id) {
        // Values are keyed by sample id, then by device id. Using find at both levels keeps "no
        // entry" apart from "an entry with an empty set", which the tests rely on when they expect
        // nullopt.
        const auto& values = area<DevicesState>(model()).values();
        const auto sample = values.find(id);
        if (sample == values.end()) return std::nullopt;
        const auto set = sample->second.find(squid().id);
        if (set == sample->second.end()) return std::nullopt;
        return set->second;
    }
    // What the library file holds for one sample and the Squid.
    std::optional<SampleParameterValues> stored(std::int64_t id) {
        // Asks the store for its values again on each call, so the answer does not come from the
        // devices state that held reads.
        const auto all = area<AppServices>(model()).store->deviceValues().deviceValues();
        const auto sample = all.find(id);
        if (sample == all.end()) return std::nullopt;
        const auto set = sample->second.find(squid().id);
        if (set == sample->second.end()) return std::nullopt;
        return set->second;
    }
    void setLevel(const std::vector<std::int64_t>& ids, std::int64_t level, const std::string& name = "Change Level") {
        // The lookup is dereferenced without a check, so the Squid's settings must contain
        // "level". The whole parameter goes to set, and a level of 30, its default, leaves no
        // entry behind.
        const auto parameter = *squid().settingsSpec().parameter("level");
        edits().changeDeviceValues(ids, squid(), name,
                                   [&](SampleParameterValues& values) { values.set(parameter, level); });
    }

    ModelLibrary library;
    std::int64_t a = 0, b = 0, c = 0;
};

}  // namespace

TEST_F(DeviceValueEditsTest, ABackToDefaultValueGoesAndTheLastTakesItsRowAndEntry) {
    const auto pitch = *squid().settingsSpec().parameter("pitch");
    edits().changeDeviceValues({a}, squid(), "Change Pitch", [&](SampleParameterValues& values) {
        values.set(pitch, 150);
        // Writes into the map directly instead of through set. The value stays because 40 differs
        // from the default of 30.
        values.values["level"] = 40;
    });
    EXPECT_EQ(held(a), valuesOf({{"pitch", 150}, {"level", 40}}));
    EXPECT_EQ(stored(a), valuesOf({{"pitch", 150}, {"level", 40}}));

    // 30 is the default level, so {pitch 150, level 40} shrinks to {pitch 150} in memory and in
    // the file.
    setLevel({a}, 30);
    EXPECT_EQ(held(a), valuesOf({{"pitch", 150}}));
    EXPECT_EQ(stored(a), valuesOf({{"pitch", 150}}));

    // Pitch is the last value left, so resetting it must remove the sample's entry and its row,
    // not leave an empty set.
    edits().changeDeviceValues({a}, squid(), "Reset Pitch", [](SampleParameterValues& values) { values.reset("pitch"); });
    EXPECT_EQ(held(a), std::nullopt);
    EXPECT_EQ(stored(a), std::nullopt);
    EXPECT_EQ(undoStepNames(model()), (std::vector<std::string>{"Change Pitch", "Change Level", "Reset Pitch"}));
}

TEST_F(DeviceValueEditsTest, EditsThatChangeNothingStoreNothingAndRecordNoStep) {
    struct Case {
        const char* what;
        std::function<void()> edit;
    };
    // The cases run in order on one model with no reset between them, so each one has to leave
    // state, file and undo list empty for the next.
    const std::vector<Case> cases = {
            {"the default again", [&] { setLevel({a, b}, 30); }},
            {"unknown ids only", [&] { setLevel({c + 100, -1}, 50); }},
            {"drive rows only",
             [&] {
                 auto& cache = area<LibraryCache>(model());
                 cache.usbSampleIDs = IDSet(c + 1);
                 cache.usbSampleIDs.insert(a);
                 cache.usbSampleIDs.insert(b);
                 setLevel({a, b}, 50);
                 // Emptied again because the next cases edit sample a. If a still counted as a
                 // drive row, they would pass without testing their own condition.
                 cache.usbSampleIDs = IDSet(0);
             }},
            {"a device without settings",
             [&] {
                 // A copy of the Squid with its own id and no parameters. The callback still
                 // writes a level, so an empty result comes from the device having no settings.
                 DeviceProfile plain = squid();
                 plain.id = "plain";
                 plain.sampleParameters.reset();
                 edits().changeDeviceValues({a}, plain, "Change", [](SampleParameterValues& values) {
                     values.values["level"] = 50;
                 });
             }},
            {"an id the device does not know", [&] {
                 edits().changeDeviceValues({a}, squid(), "Change", [](SampleParameterValues& values) {
                     values.values["volume"] = 5;
                 });
             }}};
    for (const auto& test : cases) {
        test.edit();
        EXPECT_TRUE(area<DevicesState>(model()).values().empty()) << test.what;
        EXPECT_TRUE(area<AppServices>(model()).store->deviceValues().deviceValues().empty()) << test.what;
        EXPECT_TRUE(undoStepNames(model()).empty()) << test.what;
    }
}

TEST_F(DeviceValueEditsTest, OneStepCoversTheSamplesThatChangedAndUndoRestoresThem) {
    // Puts b at 60 beforehand, so the three-sample edit below changes a (40 to 60) and c (nothing
    // to 60) but not b.
    setLevel({b}, 60);
    setLevel({a}, 40);
    setLevel({a, b, c}, 60, "Change Level for 3 samples");
    ASSERT_EQ(undoStepNames(model()).size(), 3u);
    EXPECT_EQ(held(a), valuesOf({{"level", 60}}));
    EXPECT_EQ(held(c), valuesOf({{"level", 60}}));

    auto& undo = area<UndoCoordinator>(model());
    undo.undoLastEdit();
    // Undo takes a back to 40 and c back to no entry. b keeps 60, which came from its own earlier
    // step.
    EXPECT_EQ(held(a), valuesOf({{"level", 40}}));
    EXPECT_EQ(held(b), valuesOf({{"level", 60}}));
    EXPECT_EQ(held(c), std::nullopt);
    EXPECT_EQ(stored(a), valuesOf({{"level", 40}}));
    EXPECT_EQ(stored(c), std::nullopt);

    undo.redoLastEdit();
    for (const auto id : {a, b, c}) {
        EXPECT_EQ(held(id), valuesOf({{"level", 60}}));
        EXPECT_EQ(stored(id), valuesOf({{"level", 60}}));
    }
}

TEST_F(DeviceValueEditsTest, AStoreFailureShowsTheAlertAndChangesNothing) {
    setLevel({a}, 40);
    // Installed after the first edit, which needs its insert to succeed. From here each insert
    // into the table aborts, so the edit of a and b fails while a already has a row at 40.
    runSQL(library.file(), "CREATE TRIGGER refuse BEFORE INSERT ON sample_device_values "
                           "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    setLevel({a, b}, 70);
    EXPECT_EQ(area<MessagesCoordinator>(model()).errorMessage(), "Could not save the settings.");
    // a must still read 40, not 70: a failed save may not leave the new value in memory.
    EXPECT_EQ(held(a), valuesOf({{"level", 40}}));
    EXPECT_EQ(held(b), std::nullopt);
    EXPECT_EQ(undoStepNames(model()), std::vector<std::string>{"Change Level"});
}
