#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "VelkCore/Features/Devices/Profiles/DeviceProfile.hpp"

namespace velk {

class Preferences;

// The samplers the user owns, kept in the settings as a sorted list of ids.
namespace DeviceOwnership {

inline constexpr std::string_view preferenceKey = "devices.owned";

// Anything but a list of texts under the key loads as no devices.
std::set<std::string> load(const Preferences& preferences);
void save(const std::set<std::string>& owned, Preferences& preferences);
// In the given order, the profiles with per-sample settings that are owned or
// connected now.
std::vector<DeviceProfile> showingSettings(const std::vector<DeviceProfile>& profiles,
                                           const std::set<std::string>& owned, const std::set<std::string>& connected);

}  // namespace DeviceOwnership
}  // namespace velk
