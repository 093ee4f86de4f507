/*
 * Gathers the facts that identify a build and its host: kernel release, product name and
 * distribution name. Each source has a fallback for when it can't be read, so a description always
 * comes out. The parsing of os-release text is separate from the reading of the file and works on
 * a string passed in.
 */
#include "VelkCore/Features/App/Diagnostics/SystemDescription.hpp"

#include <sys/utsname.h>

#include <array>
#include <fstream>
#include <sstream>
#include <string_view>

#include "VelkCore/Support/Text/UnicodeText.hpp"

namespace velk {
namespace {

// "Linux" and the first three numbers of the kernel release, always three.
std::string kernelVersion() {
    // Numbers that are absent stay 0: "6.1.0-18-amd64" gives 6.1.0, and "6.8-rc1" stops at the
    // hyphen and gives 6.8.0.
    utsname names{};
    if (uname(&names) != 0) return "Linux 0.0.0";
    const std::string release = UnicodeText::fromCChars(names.release);
    std::array<long, 3> numbers{0, 0, 0};
    std::size_t at = 0;
    for (auto& number : numbers) {
        std::size_t digits = 0;
        while (at + digits < release.size() && release[at + digits] >= '0' && release[at + digits] <= '9') ++digits;
        // Nine digits fit a 32-bit long, so this limit keeps std::stol from throwing on an
        // overlong number.
        if (digits == 0 || digits > 9) break;
        number = std::stol(release.substr(at, digits));
        at += digits;
        if (at >= release.size() || release[at] != '.') break;
        ++at;
    }
    return "Linux " + std::to_string(numbers[0]) + "." + std::to_string(numbers[1]) + "." + std::to_string(numbers[2]);
}

std::string productName() {
    std::ifstream file("/sys/class/dmi/id/product_name");
    std::string line;
    // A missing, blank or non-UTF-8 product name falls through to the fixed text below.
    if (file && std::getline(file, line)) {
        const auto trimmed = std::string(UnicodeText::trimmingWhitespacesAndNewlines(line));
        if (!trimmed.empty() && UnicodeText::isValidUTF8(trimmed)) return trimmed;
    }
    return "Unknown computer";
}

// A value as os-release writes it: bare, or in double or single quotes
// with backslash escapes inside double quotes.
std::string unquoted(std::string_view value) {
    if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'')
        return std::string(value.substr(1, value.size() - 2));
    if (value.size() < 2 || value.front() != '"' || value.back() != '"') return std::string(value);
    std::string out;
    const std::string_view inner = value.substr(1, value.size() - 2);
    for (std::size_t i = 0; i < inner.size(); ++i) {
        // A backslash is skipped and the character after it is taken as it stands, so \" yields a
        // quote. A backslash in last place has nothing to escape and is kept.
        if (inner[i] == '\\' && i + 1 < inner.size()) ++i;
        out += inner[i];
    }
    return out;
}

std::string releaseText() {
    // The first file that opens wins, even if it names no release; the two are not merged.
    for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
        std::ifstream file(path);
        if (!file) continue;
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }
    return {};
}

}  // namespace

std::string SystemDescription::systemNameFrom(std::string_view osRelease) {
    std::string pretty, name, version;
    std::size_t at = 0;
    while (at < osRelease.size()) {
        std::size_t end = osRelease.find('\n', at);
        if (end == std::string_view::npos) end = osRelease.size();
        const std::string_view line = UnicodeText::trimmingWhitespacesAndNewlines(osRelease.substr(at, end - at));
        // This can lie one past the end of the text, which ends the loop.
        at = end + 1;
        const std::size_t equals = line.find('=');
        if (line.empty() || line.front() == '#' || equals == std::string_view::npos) continue;
        const std::string_view key = line.substr(0, equals);
        const std::string value = unquoted(line.substr(equals + 1));
        // A key that occurs twice keeps its last value.
        if (key == "PRETTY_NAME") pretty = value;
        if (key == "NAME") name = value;
        if (key == "VERSION_ID") version = value;
    }
    // Without a pretty name, "Debian GNU/Linux" and "12" give "Debian GNU/Linux 12". A version
    // without a name gives an empty result.
    std::string chosen = !pretty.empty() ? pretty : version.empty() || name.empty() ? name : name + " " + version;
    // It heads reports that leave the machine: text only.
    if (!UnicodeText::isValidUTF8(chosen)) return {};
    return chosen;
}

SystemDescription SystemDescription::current() {
    std::optional<std::string> version;
    // With an empty version text the optional stays unset, and appVersionText then supplies its
    // own wording.
    if (std::string_view(TESSMERE_VERSION).size() > 0) version = TESSMERE_VERSION;
    // The values must follow the order of the fields, since several are plain strings and a swap
    // would still compile.
    return {version, kernelVersion(), productName(), systemNameFrom(releaseText())};
}

}  // namespace velk
