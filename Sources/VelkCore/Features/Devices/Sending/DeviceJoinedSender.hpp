#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VelkCore/Features/Devices/Profiles/DeviceLayout.hpp"
#include "VelkCore/Features/Devices/Sending/ChannelPlan.hpp"
#include "VelkCore/Features/Devices/Sending/DeviceSendNotes.hpp"

namespace velk {

class CardFileManager;
struct JoinSource;

// Joins samples into cued files, as few as the device's cue rules allow, and
// places one per bank on one channel from a first bank on; a filled channel
// is replaced. The joining happens in a private work folder on the computer,
// removed however the send ends, and nothing reaches the card unless every
// joined file has a bank. Failures are DeviceSendError or the joining's own.
class DeviceJoinedSender {
public:
    struct Request {
        std::string name;  // the joined files' base name
        std::int64_t channel = 1;
        std::optional<std::string> set;
        std::int64_t firstBank = 1;
        std::string bankName;
        std::optional<std::string> category;
        bool matchLevels = false;
        std::optional<std::filesystem::path> workFolder;  // none: the temporary root
    };

    DeviceJoinedSender(DeviceLayout layout, std::shared_ptr<DeviceSendNotes> notes);

    const DeviceLayout& layout() const { return layout_; }
    DeviceSendNotes& notes() const { return *notes_; }

    // The slot each joined file went to, in the joined files' order.
    std::vector<DeviceSlot> send(const std::vector<JoinSource>& sources, const Request& request,
                                 const std::filesystem::path& volume, CardFileManager& files) const;

private:
    DeviceLayout layout_;
    std::shared_ptr<DeviceSendNotes> notes_;
};

}  // namespace velk
