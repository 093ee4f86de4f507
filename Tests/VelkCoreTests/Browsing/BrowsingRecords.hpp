#pragma once

#include <cstdint>
#include <string>

#include "VelkCore/Model/Records/SampleRecord.hpp"

namespace velk::test {

// A plain library record: name and relative path under a root at /lib.
inline SampleRecord browsingRecord(std::int64_t id, std::string name = "s", std::string relPath = "") {
    if (relPath.empty()) relPath = name + ".wav";
    return SampleRecord{.id = id, .rootID = 1, .rootPath = "/lib", .relPath = std::move(relPath),
                        .name = std::move(name), .ext = "wav", .duration = 1, .sampleRate = 48000, .channels = 2,
                        .size = 100, .mtime = 0, .status = SampleStatus::ok, .useCount = 0, .cueCount = 0};
}

}  // namespace velk::test
