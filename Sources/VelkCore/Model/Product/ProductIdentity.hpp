#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velk {

class ReleaseVersion;

// One installable application: its file name and its identifier.
struct AppIdentity {
    std::string fileName;
    std::string bundleIdentifier;

    // A Linux application is its program file: no bundle folder around it.
    std::string appFolderName() const { return fileName; }
    std::string executableName() const { return fileName; }
    // "Tessmere-1.4.2-build.87-linux-x86_64.zip": the release archive of
    // `version` for the machine this program was built for.
    std::string releaseAssetName(const ReleaseVersion& version) const;

    bool operator==(const AppIdentity&) const = default;
};

// The product's fixed names.
namespace ProductIdentity {
inline constexpr std::string_view name = "Tessmere";
inline constexpr std::string_view id = "tessmere";
inline constexpr std::string_view urlScheme = "tessmere";
inline constexpr std::string_view dataFolderName = "Tessmere";
// The machine the program was built for, as `uname -m` names it.
std::string_view machine();
const AppIdentity& current();
// Earlier identities whose settings may be taken over: none.
const std::vector<AppIdentity>& predecessors();
// Later identities an update may install: none.
const std::vector<AppIdentity>& successors();
// current(), then successors().
std::vector<AppIdentity> installable();
}  // namespace ProductIdentity

}  // namespace velk
