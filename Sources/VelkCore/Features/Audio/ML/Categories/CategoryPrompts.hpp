#pragma once

#include <string_view>
#include <vector>

#include "VelkCore/Features/Audio/ML/Categories/Categorizer.hpp"

namespace velk {

// What each category is called when the listening model's text encoder
// makes its row of a prompt matrix. Each prompt is spoken after "the sound
// of ". Chosen by measuring categories on labelled recordings kept apart
// from those the benchmark reports.
namespace CategoryPrompts {

// Changes whenever a prompt does, so matrices cached for the old prompts are
// not reused.
inline constexpr std::string_view version = "category-prompts-v5";

// One entry per classified category, in the head's order.
const std::vector<Categorizer::PromptCategory>& all();

}  // namespace CategoryPrompts

}  // namespace velk
