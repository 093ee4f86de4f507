#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velk {

// What the send-to-device sheet opens with: the samples and where they go.
struct DeviceSendRequest {
    std::vector<std::int64_t> ids;
    std::optional<std::string> drive;
    std::optional<std::string> set;
    bool pool = false;
    std::optional<std::int64_t> bank;
    std::string poolFolder;
    std::optional<std::string> device{};  // the profile chosen; none: the drive's own
    bool operator==(const DeviceSendRequest&) const = default;
};

}  // namespace velk
