#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace velk {

// A released build's version: three numbers and a build number, as release
// tags and the program's version texts give them. Only parsed values exist.
class ReleaseVersion {
public:
    using Numbers = std::array<std::int64_t, 3>;

    // None unless `build` is all ASCII digits (fitting 64 bits) and `version`
    // is three such numbers separated by dots.
    static std::optional<ReleaseVersion> parsed(std::optional<std::string_view> version,
                                                std::optional<std::string_view> build);
    // "v1.4.2-build.87", "1.4.2-build.87" or "v1.4.2" (build 0).
    static std::optional<ReleaseVersion> fromTag(std::string_view tag);

    // The version text as given (after a tag's "v").
    const std::string& version() const { return version_; }
    std::int64_t build() const { return build_; }
    const Numbers& numbers() const { return numbers_; }

    // The numbers, then the build; the version text plays no part
    // (01.4.2 equals 1.4.2).
    bool operator==(const ReleaseVersion& other) const {
        return numbers_ == other.numbers_ && build_ == other.build_;
    }
    std::strong_ordering operator<=>(const ReleaseVersion& other) const {
        if (const auto order = numbers_ <=> other.numbers_; order != 0) return order;
        return build_ <=> other.build_;
    }

private:
    ReleaseVersion(std::string version, std::int64_t build, Numbers numbers)
        : version_(std::move(version)), build_(build), numbers_(numbers) {}

    std::string version_;
    std::int64_t build_ = 0;
    Numbers numbers_{};
};

}  // namespace velk
