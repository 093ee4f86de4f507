#pragma once

#include <cstdint>
#include <optional>

#include <nlohmann/json_fwd.hpp>

namespace velk {

// A JSON integer in the 64-bit range, or a float with no fraction in it
// (16.0); nothing for anything else (16.7, 1e30, text). nlohmann's own
// conversions truncate fractions and wrap numbers out of range.
std::optional<std::int64_t> strictJsonWhole(const nlohmann::json& value);

}  // namespace velk
