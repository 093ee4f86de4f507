#pragma once

#include <cstdint>

// The tag that comes first in every module and effect record, VST3 and CLAP
// alike, so a handle tells which standard it belongs to.
namespace VelkHost {

inline constexpr std::uint32_t vst3Tag = 0x56535433;  // "VST3"
inline constexpr std::uint32_t clapTag = 0x434C4150;  // "CLAP"

// The tag of a handle of either standard.
inline std::uint32_t tagOf(const void* handle) { return *static_cast<const std::uint32_t*>(handle); }

}  // namespace VelkHost
