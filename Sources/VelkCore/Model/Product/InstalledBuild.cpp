/*
 * Sorts the running program into release, development or unbundled from its version texts, with
 * the macros below as fallbacks when the build defines none.
 */
#include "VelkCore/Model/Product/InstalledBuild.hpp"

#ifndef VELK_BUILD_NUMBER
#define VELK_BUILD_NUMBER ""
#endif
#ifndef VELK_SELF_UPDATE
#define VELK_SELF_UPDATE 0
#endif

namespace velk {

InstalledBuild InstalledBuild::classify(std::optional<std::string_view> shortVersion,
                                        std::optional<std::string_view> buildNumber) {
    if (!shortVersion || shortVersion->empty()) return {Unbundled{}};
    // A short version that does not parse together with its build number, such as "1.4", makes a
    // development build that keeps the text.
    if (auto release = ReleaseVersion::parsed(shortVersion, buildNumber)) return {*release};
    return {Development{std::string(*shortVersion)}};
}

InstalledBuild InstalledBuild::current() {
    InstalledBuild build = classify(TESSMERE_VERSION, VELK_BUILD_NUMBER);
    build.selfUpdating = VELK_SELF_UPDATE != 0;
    return build;
}

std::optional<ReleaseVersion> InstalledBuild::releaseVersion() const {
    if (const auto* version = std::get_if<ReleaseVersion>(&kind)) return *version;
    return std::nullopt;
}

}  // namespace velk
