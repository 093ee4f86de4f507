// The device settings stored in the library reach the model with each new
// snapshot.

#include <gtest/gtest.h>

#include <string>

#include "../ModelLibrary.hpp"
#include "VelkCore/Model/Records/SampleParameterValues.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkCore/State/Devices/DevicesState.hpp"
#include "VelkStudio/Coordination/Library/LibraryOpeningCoordinator.hpp"

namespace velk {
namespace {

// Writes a settings row straight into the file of an open library, asks for a reload of the
// samples and pumps the queue until the devices state holds that row under its sample and device.
TEST(DeviceValuesSnapshot, ANewSnapshotCarriesTheStoredSettings) {
    test::ModelLibrary library;
    library.addFiles({"A.wav", "B.wav"});
    auto& model = library.open();
    const auto a = library.idOf("A");
    auto& devices = area<DevicesState>(model);
    // Empty at first, so the wait below can only end through the reload.
    EXPECT_TRUE(devices.values().empty());

    // The row goes in through SQL, past the model, so the reload is what has to bring it into
    // memory.
    test::runSQL(library.file(), "INSERT INTO sample_device_values(sample_id, device_id, settings) VALUES(" +
                                     std::to_string(a) + ", 'alm-squid-salmple', '{\"values\":{\"level\":40}}')");
    area<LibraryOpeningCoordinator>(model).reloadSamples(false);
    ASSERT_TRUE(test::pumpUntil(library.queue, [&] { return !devices.values().empty(); }));
    ASSERT_EQ(devices.values().size(), 1u);
    EXPECT_EQ(devices.values().at(a).at("alm-squid-salmple"), (SampleParameterValues{{{"level", 40}}}));
}

}  // namespace
}  // namespace velk
