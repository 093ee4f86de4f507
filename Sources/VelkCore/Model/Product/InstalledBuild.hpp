#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "VelkCore/Model/Product/ReleaseVersion.hpp"

namespace velk {

// What kind of build is running, from its version texts: a release carries
// a three-number version and an all-digit build number.
struct InstalledBuild {
    struct Development {
        std::string shortVersion;
        bool operator==(const Development&) const = default;
    };
    struct Unbundled {
        bool operator==(const Unbundled&) const = default;
    };
    std::variant<ReleaseVersion, Development, Unbundled> kind = Unbundled{};
    // Built to replace itself with newer releases (VELK_SELF_UPDATE): the
    // packer's builds. Copies installed by a package manager or built from
    // source leave updating to whoever put them there.
    bool selfUpdating = false;

    // No short version, or an empty one: unbundled, whatever the build.
    static InstalledBuild classify(std::optional<std::string_view> shortVersion,
                                   std::optional<std::string_view> buildNumber);
    // This program, from the version and build number it was compiled with.
    static InstalledBuild current();

    bool isRelease() const { return std::holds_alternative<ReleaseVersion>(kind); }
    // Whether this copy may look for and install updates of itself.
    bool updatesItself() const { return selfUpdating && isRelease(); }
    std::optional<ReleaseVersion> releaseVersion() const;
    bool operator==(const InstalledBuild&) const = default;
};

}  // namespace velk
