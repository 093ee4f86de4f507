/*
 * Holds the application's one current identity and two empty lists of other identities, and copies
 * settings from the first listed predecessor that has any.
 */
#include "VelkStudio/Composition/ProductIdentity.hpp"


namespace velk {

namespace ProductIdentity {

const AppIdentity& current() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const AppIdentity identity{"Tessmere", "org.tessmere.Tessmere"};
    return identity;
}

const std::vector<AppIdentity>& predecessors() {
    static const std::vector<AppIdentity> none;
    return none;
}

const std::vector<AppIdentity>& successors() {
    static const std::vector<AppIdentity> none;
    return none;
}

std::vector<AppIdentity> installable() {
    // The current identity comes first, the successors after it.
    std::vector<AppIdentity> identities{current()};
    identities.insert(identities.end(), successors().begin(), successors().end());
    return identities;
}

}  // namespace ProductIdentity

std::optional<std::string> PreferencesMigration::run(Preferences& into, const std::vector<AppIdentity>& predecessors,
                                                     const DomainReader& domain) {
    // A done key that reads as false or gives no boolean does not stop the copy.
    if (predecessors.empty() || into.boolValue(migratedKey).value_or(false)) return std::nullopt;
    for (const auto& identity : predecessors) {
        const auto values = domain(identity.bundleIdentifier);
        if (!values || values->empty()) continue;
        for (const auto& [key, value] : *values) {
            if (!into.contains(key)) into.set(key, value);
        }
        into.set(migratedKey, true);
        return identity.bundleIdentifier;
    }
    return std::nullopt;
}

}  // namespace velk
