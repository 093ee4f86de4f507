/*
 * Copies the stored settings of the first predecessor that has some into the current preferences,
 * then records that this was done.
 */
#include "VelkStudio/Composition/PreferencesMigration.hpp"

namespace velk {

std::optional<PreferencesMigration::Domain> PreferencesMigration::earlierSettings(const AppIdentity& earlier) {
    return JSONFilePreferences::read(JSONFilePreferences::fileIn(earlier.fileName));
}

std::optional<std::string> PreferencesMigration::run(Preferences& into, const std::vector<AppIdentity>& predecessors,
                                                     const DomainReader& domain) {
    if (predecessors.empty() || into.contains(migratedKey)) return std::nullopt;
    for (const auto& identity : predecessors) {
        const auto values = domain(identity);
        // An empty domain counts like a missing one, so the next predecessor is tried.
        if (!values || values->empty()) continue;
        for (const auto& [key, value] : *values) {
            if (!into.contains(key)) into.set(key, value);
        }
        // Written after the copy, so a run cut short starts over.
        into.set(migratedKey, true);
        return identity.bundleIdentifier;
    }
    return std::nullopt;
}

}  // namespace velk
