#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "VelkCore/Model/Records/SampleParameterValues.hpp"

namespace velk {

struct SampleParameterSpec;

// The payload of the Squid Salmple's "busy" RIFF chunk (the bytes after the
// chunk's 8-byte header): the sampler's per-sample playback settings and cue
// sets. Reads versions 115 and later, writes version 119. Fields are read and
// written only for the ids the given table holds.
struct SquidBusyChunk {
    static constexpr std::string_view chunkID = "busy";
    static constexpr std::size_t size = 1936;     // a version-119 payload, and every new one
    static constexpr std::size_t size186 = 1848;  // the smallest payload of versions 115 to 118
    static constexpr int currentVersion = 119;
    static constexpr int oldestReadableVersion = 115;
    static constexpr std::size_t maxCueSets = 64;

    struct Reading {
        int version = 0;
        bool hasPitch = false;  // version 119 and later
        SampleParameterValues values;

        const SampleParameterValues& parameterValues() const { return values; }
        bool operator==(const Reading&) const = default;
    };

    // The settings of a payload; nothing when it is not one this code reads.
    static std::optional<Reading> decode(std::span<const std::uint8_t> payload, const SampleParameterSpec& spec);

    // A whole version-119 payload for a sample of `frames` frames with cue
    // markers at the given frames. `channel` is the Squid channel (1 to 8)
    // the sample goes to, absent when unknown. Every parameter of the table
    // is written, its default where no value is stored.
    static std::vector<std::uint8_t> encode(const SampleParameterValues& values, std::optional<std::int64_t> channel,
                                            std::int64_t frames, const std::vector<std::int64_t>& markers,
                                            const SampleParameterSpec& spec);

    // The payload with the stored values written in and every other byte
    // kept; nothing unless it is a version-119 (or later) payload of at least
    // `size` bytes.
    static std::optional<std::vector<std::uint8_t>> patch(std::span<const std::uint8_t> payload,
                                                          const SampleParameterValues& values,
                                                          std::optional<std::int64_t> channel,
                                                          const SampleParameterSpec& spec);

    // The speed word the sampler keeps on channels 6 and above (it reads as 50).
    static constexpr std::uint16_t fixedSpeedWord = 32750;
    // The first channel on which the speed is fixed.
    static constexpr std::int64_t firstFixedSpeedChannel = 6;

private:
    struct CueSet {
        std::int64_t start = 0;
        std::int64_t end = 0;
        std::int64_t loop = 0;
    };

    static void write(const SampleParameterValues& values, std::span<std::uint8_t> into,
                      std::optional<std::int64_t> channel, const SampleParameterSpec& spec, bool all);
    static std::vector<CueSet> cueSets(std::int64_t frames, const std::vector<std::int64_t>& markers);
};

}  // namespace velk
