#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>

#include "VelkCore/Features/Devices/Profiles/DeviceLayout.hpp"
#include "VelkCore/Features/Devices/Sending/DeviceSendNotes.hpp"

namespace velk {

class CardFileManager;
struct DeviceCollectionPlan;
struct DeviceSource;

// Carries out a collection plan on a card: a new set is one placing of every
// bank's samples (channels from 1 in each bank), Pool folders one Pool send
// per group. When a group fails, the folders the earlier groups made go
// again, newest first; they were made by this send where nothing was, so
// only this send's files are in them. Every id is looked up before anything
// is written. Failures are DeviceSendError.
class DeviceCollectionSender {
public:
    DeviceCollectionSender(DeviceLayout layout, std::shared_ptr<DeviceSendNotes> notes);

    const DeviceLayout& layout() const { return layout_; }
    DeviceSendNotes& notes() const { return *notes_; }

    void send(const DeviceCollectionPlan& plan, const std::map<std::int64_t, DeviceSource>& sources,
              const std::filesystem::path& volume, CardFileManager& files) const;

private:
    DeviceLayout layout_;
    std::shared_ptr<DeviceSendNotes> notes_;
};

}  // namespace velk
