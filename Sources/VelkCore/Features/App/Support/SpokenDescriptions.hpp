#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace velk::SpokenDescriptions {

// The sound map read aloud: how many dots show in how many groups, and the
// focused sample with its group.
std::string soundMap(std::int64_t shown, std::int64_t total, std::int64_t groups,
                     const std::optional<std::string>& selected, const std::optional<std::string>& group);

}  // namespace velk::SpokenDescriptions
