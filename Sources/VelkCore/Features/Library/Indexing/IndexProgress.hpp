#pragma once

#include <cstdint>
#include <string>

namespace velk {

// Where an indexing run stands.
struct IndexProgress {
    std::int64_t total = 0;
    std::int64_t done = 0;
    std::int64_t failed = 0;
    std::string currentName;  // the file last reported

    // done / total, 1 when total is 0; not clamped: rows made pending during
    // a run may take it above 1.
    double fraction() const { return total == 0 ? 1.0 : double(done) / double(total); }
    bool operator==(const IndexProgress&) const = default;
};

}  // namespace velk
