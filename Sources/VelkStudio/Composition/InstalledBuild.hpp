#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace velk {

// What kind of build is running, from its version texts: a release carries
// a three-number version and an all-digit build number.
struct InstalledBuild {
    struct Version {
        std::int64_t major = 0, minor = 0, patch = 0;
        std::int64_t build = 0;
        bool operator==(const Version&) const = default;
    };
    struct Development {
        std::string shortVersion;
        bool operator==(const Development&) const = default;
    };
    struct Unbundled {
        bool operator==(const Unbundled&) const = default;
    };
    std::variant<Version, Development, Unbundled> kind = Unbundled{};

    static InstalledBuild classify(std::string_view shortVersion, std::string_view buildNumber);
    // This program, from the version and build number it was compiled with.
    static InstalledBuild current();

    bool isRelease() const { return std::holds_alternative<Version>(kind); }
    std::optional<Version> releaseVersion() const;
    bool operator==(const InstalledBuild&) const = default;
};

}  // namespace velk
