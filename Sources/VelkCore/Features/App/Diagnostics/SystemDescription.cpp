#include "VelkCore/Features/App/Diagnostics/SystemDescription.hpp"

#include <sys/utsname.h>

#include <array>
#include <fstream>

#include "VelkCore/Support/Text/UnicodeText.hpp"

namespace velk {
namespace {

// "Linux" and the first three numbers of the kernel release, always three.
std::string kernelVersion() {
    utsname names{};
    if (uname(&names) != 0) return "Linux 0.0.0";
    const std::string release = UnicodeText::fromCChars(names.release);
    std::array<long, 3> numbers{0, 0, 0};
    std::size_t at = 0;
    for (auto& number : numbers) {
        std::size_t digits = 0;
        while (at + digits < release.size() && release[at + digits] >= '0' && release[at + digits] <= '9') ++digits;
        if (digits == 0 || digits > 9) break;
        number = std::stol(release.substr(at, digits));
        at += digits;
        if (at >= release.size() || release[at] != '.') break;
        ++at;
    }
    return "Linux " + std::to_string(numbers[0]) + "." + std::to_string(numbers[1]) + "." + std::to_string(numbers[2]);
}

std::string machineModel() {
    std::ifstream file("/sys/devices/virtual/dmi/id/product_name");
    std::string line;
    if (file && std::getline(file, line)) {
        const auto trimmed = std::string(UnicodeText::trimmingWhitespacesAndNewlines(line));
        if (!trimmed.empty() && UnicodeText::isValidUTF8(trimmed)) return trimmed;
    }
    return "Unknown computer";
}

}  // namespace

SystemDescription SystemDescription::current() {
    std::optional<std::string> version;
    if (std::string_view(TESSMERE_VERSION).size() > 0) version = TESSMERE_VERSION;
    return {version, kernelVersion(), machineModel()};
}

}  // namespace velk
