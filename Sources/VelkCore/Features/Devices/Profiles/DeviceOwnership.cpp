#include "VelkCore/Features/Devices/Profiles/DeviceOwnership.hpp"

#include "VelkCore/Support/State/Preferences.hpp"

namespace velk {

std::set<std::string> DeviceOwnership::load(const Preferences& preferences) {
    const auto ids = preferences.strings(preferenceKey);
    if (!ids) return {};
    return std::set<std::string>(ids->begin(), ids->end());
}

void DeviceOwnership::save(const std::set<std::string>& owned, Preferences& preferences) {
    // A std::set is already in ascending byte order, so the stored list never
    // depends on the order the user ticked the devices in.
    preferences.set(preferenceKey, std::vector<std::string>(owned.begin(), owned.end()));
}

std::vector<DeviceProfile> DeviceOwnership::showingSettings(const std::vector<DeviceProfile>& profiles,
                                                            const std::set<std::string>& owned,
                                                            const std::set<std::string>& connected) {
    std::vector<DeviceProfile> shown;
    for (const DeviceProfile& profile : profiles)
        if (profile.sampleParameters && (owned.contains(profile.id) || connected.contains(profile.id)))
            shown.push_back(profile);
    return shown;
}

}  // namespace velk
