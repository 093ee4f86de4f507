/*
 * Reads the automatic check setting and decides from the times passed in whether a check is due.
 */
#include "VelkCore/Features/Updates/UpdateSchedule.hpp"

#include "VelkCore/Support/State/Preferences.hpp"

namespace velk::UpdateSchedule {

bool automaticChecksEnabled(const Preferences& settings) { return settings.boolValue(automaticCheckKey).value_or(true); }

bool shouldCheck(double now, std::optional<double> lastCheck, std::optional<double> lastAttempt, bool onLaunch,
                 bool automatic) {
    (void)lastAttempt;
    if (!automatic) return false;
    if (onLaunch || !lastCheck) return true;
    const double since = now - *lastCheck;
    // After a check at 1,000, the next is due from 87,400 on.
    return since >= checkInterval || since < 0;
}

}  // namespace velk::UpdateSchedule
