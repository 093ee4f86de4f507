/*
 * Parses version texts and release tags into ReleaseVersion values. fromTag() only splits the tag
 * and hands both pieces to parsed(), so tags and plain texts obey the same number rules.
 */
#include "VelkCore/Model/Product/ReleaseVersion.hpp"

#include <algorithm>
#include <charconv>
#include <vector>

namespace velk {

namespace {

// All ASCII digits, not empty, fitting a signed 64-bit value; no signs.
std::optional<std::int64_t> releaseNumber(std::string_view text) {
    // from_chars alone would accept a leading minus and stop quietly at the first other character,
    // so the digits are checked beforehand.
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Digits can still overflow: 9223372036854775808 is one too large and gives none.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<ReleaseVersion::Numbers> versionNumbers(std::string_view text) {
    ReleaseVersion::Numbers numbers{};
    std::size_t count = 0;
    while (true) {
        const std::size_t dot = text.find('.');
        if (count == numbers.size()) return std::nullopt;
        const auto number = releaseNumber(text.substr(0, dot));
        if (!number) return std::nullopt;
        numbers[count++] = *number;
        if (dot == std::string_view::npos) break;
        text.remove_prefix(dot + 1);
    }
    if (count != numbers.size()) return std::nullopt;
    return numbers;
}

}  // namespace

std::optional<ReleaseVersion> ReleaseVersion::parsed(std::optional<std::string_view> version,
                                                     std::optional<std::string_view> build) {
    if (!version || !build) return std::nullopt;
    const auto buildNumber = releaseNumber(*build);
    if (!buildNumber) return std::nullopt;
    const auto numbers = versionNumbers(*version);
    if (!numbers) return std::nullopt;
    return ReleaseVersion(std::string(*version), *buildNumber, *numbers);
}

std::optional<ReleaseVersion> ReleaseVersion::fromTag(std::string_view tag) {
    if (tag.starts_with('v')) tag.remove_prefix(1);
    constexpr std::string_view separator = "-build.";
    const std::size_t first = tag.find(separator);
    // A tag without a build part counts as build 0, while "1.4.2-build." has an empty build and is
    // refused by parsed().
    if (first == std::string_view::npos) return parsed(tag, "0");
    const std::string_view build = tag.substr(first + separator.size());
    if (build.find(separator) != std::string_view::npos) return std::nullopt;
    return parsed(tag.substr(0, first), build);
}

}  // namespace velk
