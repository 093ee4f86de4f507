#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "VelkCore/Model/Product/ProductIdentity.hpp"
#include "VelkCore/Support/State/Preferences.hpp"

namespace velk {

// Takes over the settings of an earlier identity of the product, once.
namespace PreferencesMigration {
inline constexpr std::string_view migratedKey = "identity.preferencesMigrated";
// Another product's stored settings, by identifier; none when it has none.
using Domain = std::map<std::string, PreferenceValue, std::less<>>;
using DomainReader = std::function<std::optional<Domain>(const AppIdentity& earlier)>;
// The earlier identity's settings, read only: Linux keeps them by folder, so
// the "preferences.json" in the settings folder of its file name. None when
// missing or undecodable; the file is left as it was.
std::optional<Domain> earlierSettings(const AppIdentity& earlier);
// The identifier copied from, or none. Keys already set are kept; the done
// key counts by its presence, whatever it holds. With no earlier identities
// (this product has none) nothing is read or recorded.
std::optional<std::string> run(Preferences& into, const std::vector<AppIdentity>& predecessors,
                               const DomainReader& domain = earlierSettings);
}  // namespace PreferencesMigration

}  // namespace velk
