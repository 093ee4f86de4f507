/*
 * Turns a release channel into its stored text and back. Reading compares against the texts that
 * rawValue() gives, so the two directions cannot drift apart.
 */
#include "VelkCore/Features/Updates/ReleaseChannel.hpp"

#include "VelkCore/Support/State/Preferences.hpp"

namespace velk::ReleaseChannels {

std::string_view rawValue(ReleaseChannel channel) {
    switch (channel) {
        case ReleaseChannel::stable: return "stable";
        case ReleaseChannel::beta: return "beta";
    }
    // A value outside the enumerators, possible through a cast, reads as stable.
    return "stable";
}

std::optional<ReleaseChannel> fromRawValue(std::string_view raw) {
    for (const auto channel : allCases) {
        if (rawValue(channel) == raw) return channel;
    }
    return std::nullopt;
}

ReleaseChannel load(const Preferences& settings) {
    const auto stored = settings.string(storageKey);
    return stored ? fromRawValue(*stored).value_or(ReleaseChannel::stable) : ReleaseChannel::stable;
}

}  // namespace velk::ReleaseChannels
