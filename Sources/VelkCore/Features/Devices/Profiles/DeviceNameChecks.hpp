#pragma once

#include <string>
#include <vector>

namespace velk {

// What a device will make of a proposed set or bank name: blockers forbid it,
// warnings explain what the module shows; the text itself is never changed.
struct DeviceNameReport {
    std::vector<std::string> warnings;
    std::vector<std::string> blockers;
    std::string rule;  // the device's naming rule in one sentence

    bool isBlocked() const { return !blockers.empty(); }
    bool isClean() const { return blockers.empty() && warnings.empty(); }
    // Blockers then warnings, one a line, an empty line and the rule; the
    // rule alone for a clean report.
    std::string message() const;

    bool operator==(const DeviceNameReport&) const = default;
};

}  // namespace velk
