#pragma once

#include <optional>
#include <string>

namespace velk {

// Which build runs on which system and machine; heads every report that
// leaves the machine.
struct SystemDescription {
    std::optional<std::string> appVersion;
    std::string systemVersion;  // "Linux 6.1.0"
    std::string macModel;       // the machine's product name, or "Unknown computer"

    bool operator==(const SystemDescription&) const = default;

    // The running build, system and machine. Never fails.
    static SystemDescription current();

    std::string appVersionText() const { return appVersion.value_or("(development build)"); }
    std::string summary() const { return "Tessmere " + appVersionText() + ", " + systemVersion + ", " + macModel; }
};

}  // namespace velk
