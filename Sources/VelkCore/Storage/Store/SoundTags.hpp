#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "VelkCore/Model/Records/IndexRecords.hpp"
#include "VelkCore/Support/Error.hpp"

namespace velk {

// A span of a recording the user tagged with a sound by hand.
struct SoundTag {
    // The shortest span a tag may have, in seconds.
    static constexpr double minimumLength = 0.1;
    // A span sized to the shortest length from a start like 5 s measures a
    // hair under it in binary (5.1 - 5); it still counts.
    static constexpr bool isLongEnough(double length) { return length >= minimumLength - 1e-9; }

    std::int64_t id;
    std::int64_t sampleID;
    std::string sound;  // a name of the segment vocabulary
    double start;
    double end;

    TimeSpan span() const { return TimeSpan{start, end}; }
    bool operator==(const SoundTag&) const = default;
};

// One place where a sound occurs in a recording; carries the id of the
// user's tag when the place is one.
struct SoundStamp {
    TimeSpan span;
    std::optional<std::int64_t> tagID{};

    bool operator==(const SoundStamp&) const = default;
};

// Why a sound tag was refused.
class FieldTagError : public Error {
public:
    enum class Kind { unknownSound, spanTooShort, noDuration };

    // "\"<sound>\" is not a sound category."
    static FieldTagError unknownSound(const std::string& sound);
    // "A tag needs a start and an end, at least 0.100000 seconds apart."
    static FieldTagError spanTooShort();
    // "The recording's length is not known yet."
    static FieldTagError noDuration();

    Kind kind() const noexcept { return kind_; }
    // The name refused by unknownSound; empty otherwise.
    const std::string& sound() const noexcept { return sound_; }

private:
    FieldTagError(Kind kind, std::string sound, const std::string& description)
        : Error(description), kind_(kind), sound_(std::move(sound)) {}
    Kind kind_;
    std::string sound_;
};

}  // namespace velk
