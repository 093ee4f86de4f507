#pragma once

#include <cstdint>
#include <string_view>

namespace velk {

class Preferences;

// When the application may ask, once, whether to share labels: sharing is
// off, the question was never shown, and enough labels are there to share.
namespace ContributionPrompt {

inline constexpr std::int64_t threshold = 20;
// A flag; absent means the question was never shown.
inline constexpr std::string_view shownKey = "contribution.promptShown";

bool shouldAsk(std::int64_t eligibleCount, bool enabled, bool alreadyShown);
bool shouldAsk(std::int64_t eligibleCount, bool enabled, const Preferences& defaults);
void rememberShown(Preferences& defaults);

}  // namespace ContributionPrompt

}  // namespace velk
