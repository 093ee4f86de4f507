/*
 * Reads parameters and states through the flat C interface into plain values that tests can
 * compare. Each read keeps the call's result code beside the data, and out-values start from
 * markers, so an output the call left alone can be told from one it wrote. Block supplies the
 * samples for a process call and compares them exactly afterwards.
 */
#pragma once

// What the bridge tests read back through the flat interface, for either
// plug-in standard: parameters, states and a block of samples.

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "velk_vst3.h"

namespace bridgetest {

// A stereo block of distinct, non-zero samples.
struct Block {
    std::vector<float> left, right;
    explicit Block(std::size_t frames) : left(frames), right(frames) {
        for (std::size_t i = 0; i < frames; ++i) {
            left[i] = 0.5f + static_cast<float>(i) / 1024.0f;
            right[i] = -0.25f - static_cast<float>(i) / 2048.0f;
        }
    }
    bool operator==(const Block&) const = default;
};

struct ParameterRead {
    int result = 0;
    std::uint32_t id = 0;
    std::u16string title;
    double value = -1;
    std::int32_t steps = -1;
};

inline ParameterRead readParameter(velk_vst3_effect* effect, int index) {
    ParameterRead read;
    std::uint16_t title[128];
    std::memset(title, 0xAB, sizeof title);
    read.result = velk_vst3_parameter_info(effect, index, &read.id, title, &read.value, &read.steps);
    // Reads up to the first zero unit, so a successful call must have ended the title itself; the
    // 0xAB fill holds no zero to stop at.
    if (read.result) read.title.assign(reinterpret_cast<const char16_t*>(title));
    return read;
}

struct StateRead {
    int result = 0;
    std::string bytes;
    bool nullOut = false;
};

inline StateRead readState(velk_vst3_effect* effect, int which) {
    // Neither 1 nor 99 can pass for a cleared output, so nullOut holds only if the call itself
    // wrote null and 0.
    std::uint8_t* bytes = reinterpret_cast<std::uint8_t*>(1);
    std::size_t count = 99;
    StateRead read;
    read.result = velk_vst3_state_get(effect, which, &bytes, &count);
    read.nullOut = bytes == nullptr && count == 0;
    if (bytes && read.result == 1) read.bytes.assign(reinterpret_cast<const char*>(bytes), count);
    if (read.result == 1) velk_vst3_bytes_free(bytes);
    return read;
}

inline std::map<std::uint32_t, double> parameterValues(velk_vst3_effect* effect) {
    std::map<std::uint32_t, double> values;
    for (int i = 0; i < velk_vst3_parameter_count(effect); ++i)
        if (const ParameterRead read = readParameter(effect, i); read.result) values[read.id] = read.value;
    return values;
}

}  // namespace bridgetest
