#pragma once

#include <optional>
#include <string>
#include <vector>

// The first rhythm of a track added without a groove, by its sound's category.
namespace velk::DrumStarter {

// Exactly 16 steps; all off without a category.
std::vector<bool> hits(const std::optional<std::string>& category);

}  // namespace velk::DrumStarter
