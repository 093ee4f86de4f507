#pragma once

#include <algorithm>
#include <cstdint>

namespace velk {

// Progress of a long download, with the reporter's own phase type.
template <class Phase>
struct DownloadProgress {
    Phase phase;
    std::int64_t bytes = 0;
    std::int64_t total = 0;  // 0 or less when unknown

    // bytes / total, capped at 1; 0 while the total is unknown.
    double fraction() const {
        if (total <= 0) return 0;
        return std::min(1.0, static_cast<double>(bytes) / static_cast<double>(total));
    }

    bool operator==(const DownloadProgress&) const = default;
};

}  // namespace velk
