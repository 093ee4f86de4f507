// Where the list places a record of a shown pool: by the profile of the
// drive the pool is on, or by the first built-in profile once it is gone.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ModelLibrary.hpp"
#include "TestSupport/DriveFixtures.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkCore/State/Devices/DevicesState.hpp"
#include "VelkStudio/Coordination/LibraryList/LibraryListCoordinator.hpp"

namespace velk {
namespace {

TEST(PoolPlacementTest, TheConnectedDrivesProfileElseTheFirstBuiltIn) {
    test::ModelLibrary library;
    AppModel& model = library.open();
    area<DevicesState>(model).setDrives({test::deviceDrive("PERSET", "PERSET", DeviceProfile::octatrack())});
    const std::unique_ptr<ListModel> list = ListModel::of(model);

    SampleRecord inSet{}, inPool{};
    inSet.relPath = "Live/AUDIO/Kicks/k.wav";
    inPool.relPath = "Pool/Kicks/k.wav";
    const PoolPlacement connected = list->poolPlacement("PERSET");
    const PoolPlacement gone = list->poolPlacement("GONE");
    EXPECT_EQ(connected(inSet), std::vector<std::string>{"Kicks"});
    EXPECT_EQ(connected(inPool), std::vector<std::string>{});
    EXPECT_EQ(gone(inSet), std::vector<std::string>{});
    EXPECT_EQ(gone(inPool), std::vector<std::string>{"Kicks"});
}

}  // namespace
}  // namespace velk
