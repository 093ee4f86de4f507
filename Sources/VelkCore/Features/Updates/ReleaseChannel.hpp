#pragma once

#include <optional>
#include <string_view>

namespace velk {

class Preferences;

// Which builds a user is offered: public releases, or test releases too.
enum class ReleaseChannel { stable, beta };

namespace ReleaseChannels {
// The settings key of the chosen channel's raw value.
inline constexpr std::string_view storageKey = "updates.channel";
// The order of the settings' channel picker.
inline constexpr ReleaseChannel allCases[] = {ReleaseChannel::stable, ReleaseChannel::beta};
std::string_view rawValue(ReleaseChannel channel);
std::optional<ReleaseChannel> fromRawValue(std::string_view raw);
// The stored channel; stable when none or an unknown text is stored.
ReleaseChannel load(const Preferences& settings);
}  // namespace ReleaseChannels

}  // namespace velk
