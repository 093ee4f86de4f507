#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace velk {

// The remarks one send collects without failing; shared by every sender
// of the send (from several threads) and read by whoever started it.
class DeviceSendNotes {
public:
    void add(std::string note);
    std::vector<std::string> all() const;
    // The notes one per line, nothing when there are none.
    std::optional<std::string> summary() const;

private:
    mutable std::mutex lock_;
    std::vector<std::string> stored_;
};

}  // namespace velk
