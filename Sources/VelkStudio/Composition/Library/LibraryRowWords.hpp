#pragma once

#include <optional>
#include <string>

#include "VelkCore/Features/Devices/DeviceContents.hpp"
#include "VelkCore/Features/Music/Join/JoinedLibrary.hpp"
#include "VelkCore/Support/Text/TimestampDisclosure.hpp"
#include "VelkStudio/Composition/Library/ListLines.hpp"

namespace velk {

struct SampleRecord;

// The words of the sample list's rows in one place, so the cells, their
// tool tips and what a screen reader says agree.
namespace LibraryRowWords {

// The disclosure control of a sample row.
struct Disclosure {
    bool isExpanded = false;
    bool isTimestamps = false;  // it expands matching moments, not joined parts
    std::string label;          // spoken
    std::string toolTip;
    int hidden = 0;  // moments the collapsed row hides
    std::string extraLabel;

    bool operator==(const Disclosure&) const = default;

    // Moments win over joined parts; neither gives none.
    static std::optional<Disclosure> of(const std::optional<TimestampDisclosure>& timestamps,
                                        std::optional<bool> joinedExpanded);
};

struct FolderWords {
    std::string name;
    std::string count;
    std::string state;  // "Open" or "Closed"
    bool operator==(const FolderWords&) const = default;
};
FolderWords folder(const DevicePoolFolder& folder, bool expanded);

struct PartWords {
    std::string name;
    bool inLibrary = false;
    bool operator==(const PartWords&) const = default;
};
PartWords joinedPart(const JoinedPart& part, const SampleRecord* sample);

struct TimestampWords {
    std::string text;    // "at 1:05"
    std::string spoken;  // "Play Dog bark from 1:05"
    std::string sound;   // the sound's display name
    bool operator==(const TimestampWords&) const = default;
};
TimestampWords timestamp(const TimestampLine& line);

inline constexpr const char* notInLibrary = "Not in library";
inline constexpr const char* sourceSample = "Source sample";

}  // namespace LibraryRowWords

}  // namespace velk
