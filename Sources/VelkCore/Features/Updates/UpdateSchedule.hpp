#pragma once

#include <optional>
#include <string_view>

namespace velk {

class Preferences;

// The settings keys and the rule of the automatic update checks. Dates are
// seconds since 1970.
namespace UpdateSchedule {
// On when nothing is stored.
inline constexpr std::string_view automaticCheckKey = "updates.automaticCheck";
// When the last check finished without error.
inline constexpr std::string_view lastCheckKey = "updates.lastCheck";
// When the last check started; stored, not used by the rule.
inline constexpr std::string_view lastAttemptKey = "updates.lastAttempt";
inline constexpr double checkInterval = 86'400;

bool automaticChecksEnabled(const Preferences& settings);
// Whether an automatic check is due: always at launch, else once a day
// after the last check, or at once when the clock was set back.
bool shouldCheck(double now, std::optional<double> lastCheck, std::optional<double> lastAttempt, bool onLaunch,
                 bool automatic);
}  // namespace UpdateSchedule

}  // namespace velk
