#pragma once

// The send sheets' model tests over a recording host: the host, the count of
// the sheet's dismissals, and the drives and send a test sets up first.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "RecordingSheetHost.hpp"
#include "VelkCore/Features/Devices/DeviceContents.hpp"
#include "VelkCore/Features/Devices/Sending/SendTarget.hpp"

namespace velk::test {

class RecordingSheetFixture : public testing::Test {
protected:
    // Connects drives of `device` with the given contents, in order.
    void plug(const DeviceProfile& device, const std::vector<std::pair<std::string, DeviceContents>>& cards) {
        std::vector<DeviceDrive> drives;
        std::map<std::string, DeviceContents> contents;
        for (const auto& [name, read] : cards) {
            drives.push_back(sheetDrive(device, name));
            contents[drives.back().id()] = read;
        }
        host->state.setDrives(drives);
        host->state.setContents(contents);
    }
    // The send of `items` to `device` that the send sheet opens on.
    void prepare(const DeviceProfile& device, std::vector<std::int64_t> items, DeviceTarget target = {}) {
        host->target = target;
        host->state.setSendSession(DeviceSendSession(device, std::move(items), target));
    }

    std::shared_ptr<RecordingSheetHost> host = std::make_shared<RecordingSheetHost>();
    int dismissals = 0;
};

}  // namespace velk::test
