#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velk {

// Which build runs on which system and machine; heads every report that
// leaves the machine.
struct SystemDescription {
    std::optional<std::string> appVersion;
    std::string systemVersion;  // "Linux 6.1.0"
    std::string machineModel;   // the machine's product name, or "Unknown computer"
    std::string systemName{};   // the release's name from os-release, "Debian GNU/Linux 12 (bookworm)"; may be empty

    bool operator==(const SystemDescription&) const = default;

    // The running build, system and machine. Never fails.
    static SystemDescription current();
    // The release's name in an os-release file's text: PRETTY_NAME, else NAME
    // and VERSION_ID; empty when it names none.
    static std::string systemNameFrom(std::string_view osRelease);

    std::string appVersionText() const { return appVersion.value_or("(development build)"); }
    // The release and the kernel: "Debian GNU/Linux 12 (bookworm), Linux 6.1.0".
    std::string systemText() const { return systemName.empty() ? systemVersion : systemName + ", " + systemVersion; }
    std::string summary() const { return "Tessmere " + appVersionText() + ", " + systemVersion + ", " + machineModel; }
};

}  // namespace velk
