#pragma once

#include <optional>
#include <string>

#include "VelkCore/Model/Records/SampleRecord.hpp"

namespace velk::maptest {

// A measured one-shot with only the fields the map reads that a case sets.
inline SampleRecord sample(std::int64_t id, std::optional<std::string> category = std::nullopt) {
    SampleRecord r{.id = id, .rootID = 1, .rootPath = "/lib/Root", .relPath = "Drums/s" + std::to_string(id) + ".wav",
                   .name = "s", .ext = "wav", .duration = 0, .sampleRate = 48000, .channels = 1, .size = 1,
                   .mtime = 0, .status = SampleStatus::ok, .useCount = 0, .cueCount = 0};
    r.category = std::move(category);
    r.isLoop = false;
    return r;
}

}  // namespace velk::maptest
