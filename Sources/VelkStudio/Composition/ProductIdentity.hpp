#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "VelkCore/Support/State/Preferences.hpp"

namespace velk {

// One installable application: its file name and its identifier.
struct AppIdentity {
    std::string fileName;
    std::string bundleIdentifier;

    std::string appFolderName() const { return fileName + ".app"; }
    std::string executableName() const { return fileName; }
    bool operator==(const AppIdentity&) const = default;
};

// The product's fixed names.
namespace ProductIdentity {
inline constexpr std::string_view name = "Tessmere";
inline constexpr std::string_view id = "tessmere";
inline constexpr std::string_view urlScheme = "tessmere";
inline constexpr std::string_view dataFolderName = "Tessmere";
const AppIdentity& current();
// Earlier identities whose settings may be taken over: none.
const std::vector<AppIdentity>& predecessors();
const std::vector<AppIdentity>& successors();
std::vector<AppIdentity> installable();
}  // namespace ProductIdentity

// Takes over the settings of an earlier identity of the product, once.
namespace PreferencesMigration {
inline constexpr std::string_view migratedKey = "identity.preferencesMigrated";
// Another product's stored settings, by identifier; none when it has none.
using Domain = std::map<std::string, PreferenceValue, std::less<>>;
using DomainReader = std::function<std::optional<Domain>(const std::string& bundleIdentifier)>;
// The identifier copied from, or none. Keys already set are kept. With no
// earlier identities (this product has none) nothing is read or recorded.
std::optional<std::string> run(Preferences& into, const std::vector<AppIdentity>& predecessors,
                               const DomainReader& domain);
}  // namespace PreferencesMigration

}  // namespace velk
