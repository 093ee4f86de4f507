#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "VelkCore/Model/Editing/SampleEdit.hpp"

namespace velk {

// A message to the plug-in host's live session. Only the fields an
// operation uses are set; "play" sends the sample's file, its window and
// how to hear it.
struct VST3LiveCommand {
    std::string operation;
    std::optional<std::string> requestID;
    std::optional<std::filesystem::path> source;
    std::optional<SampleTrim> trim;
    std::optional<std::int64_t> sampleID;
    std::optional<std::string> effectID;
    std::optional<std::vector<std::string>> chain;
    std::optional<double> rate;
    std::optional<double> pitchCents;
    std::optional<double> gainDB;
    std::optional<double> volume;
    std::optional<double> tailSeconds;
    std::optional<bool> loops;
    std::optional<double> startAt;

    bool operator==(const VST3LiveCommand&) const = default;
};

}  // namespace velk
