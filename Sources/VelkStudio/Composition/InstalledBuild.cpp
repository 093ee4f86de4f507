/*
 * Sorts a build into unbundled, development or release from two texts. classify splits the version
 * at its dots and turns each part into a number through digitsValue; current feeds it the
 * compile-time values, and releaseVersion hands out the numbers for a release alone.
 */
#include "VelkStudio/Composition/InstalledBuild.hpp"

#include <algorithm>
#include <vector>

#include "VelkCore/Support/Text/NumberText.hpp"

#ifndef VELK_BUILD_NUMBER
#define VELK_BUILD_NUMBER ""
#endif

namespace velk {

namespace {

// Empty text fails, so a missing part, as in "1..2" or "1.2.", makes the whole version invalid.
bool allDigits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<std::int64_t> digitsValue(std::string_view text) {
    if (!allDigits(text)) return std::nullopt;
    return NumberText::parseInt(text);
}

}  // namespace

InstalledBuild InstalledBuild::classify(std::string_view shortVersion, std::string_view buildNumber) {
    if (shortVersion.empty()) return {Unbundled{}};
    std::vector<std::int64_t> numbers;
    std::string_view rest = shortVersion;
    bool valid = true;
    while (valid) {
        const std::size_t dot = rest.find('.');
        const auto number = digitsValue(rest.substr(0, dot));
        valid = number.has_value();
        if (valid) numbers.push_back(*number);
        if (dot == std::string_view::npos) break;
        rest.remove_prefix(dot + 1);
    }
    const auto build = digitsValue(buildNumber);
    // Version "1.4.2" with build "310" gives Version{1, 4, 2, 310}; "1.4" or "1.4.2b" becomes
    // Development with its text kept.
    if (valid && numbers.size() == 3 && build) return {Version{numbers[0], numbers[1], numbers[2], *build}};
    return {Development{std::string(shortVersion)}};
}

InstalledBuild InstalledBuild::current() { return classify(TESSMERE_VERSION, VELK_BUILD_NUMBER); }

std::optional<InstalledBuild::Version> InstalledBuild::releaseVersion() const {
    if (const auto* version = std::get_if<Version>(&kind)) return *version;
    return std::nullopt;
}

}  // namespace velk
