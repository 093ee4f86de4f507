/*
 * Ties each way of placing samples to its stored name, its menu title and its note, and narrows
 * the choices to what a device offers. A choice is written as two separate preferences, name and
 * channel. Reading it back turns the name into a case, then checks the case and the channel
 * against the device at hand, so a choice made for one device is not forced on another that lacks
 * it.
 */
#include "VelkStudio/Composition/Values/DeviceArrangement.hpp"

#include <algorithm>

#include "VelkCore/Features/Devices/Profiles/DeviceLayout.hpp"
#include "VelkCore/Features/Devices/Profiles/DeviceProfile.hpp"
#include "VelkCore/Support/State/Preferences.hpp"
#include "VelkCore/Support/Text/NumberText.hpp"

namespace velk {

// Built once on first use, so the returned reference stays valid. from() searches this list, so a
// case left out of it could be stored but not read back.
const std::vector<DeviceArrangement::Case>& DeviceArrangement::allCases() {
    static const std::vector<Case> cases{oneBank, sameChannel, joined};
    return cases;
}

// These texts end up in the preferences; changing one makes choices stored under the old text
// unreadable.
std::string_view DeviceArrangement::rawValue(Case arrangement) {
    switch (arrangement) {
        case oneBank:
            return "oneBank";
        case sameChannel:
            return "sameChannel";
        case joined:
            return "joined";
    }
    return "oneBank";
}

// The match is exact, including upper and lower case: "joined" is found, "Joined" gives none.
std::optional<DeviceArrangement::Case> DeviceArrangement::from(std::string_view raw) {
    for (const Case arrangement : allCases())
        if (rawValue(arrangement) == raw) return arrangement;
    return std::nullopt;
}

std::string DeviceArrangement::title(Case arrangement) {
    switch (arrangement) {
        case oneBank:
            return "Fill banks in order, a channel each";
        case sameChannel:
            return "Same channel of following banks";
        case joined:
            return "Joined, one file per bank";
    }
    return {};
}

std::vector<DeviceArrangement::Case> DeviceArrangement::available(const DeviceProfile& device) {
    const DeviceBankLayout banks = DeviceLayout(device).bankLayout();
    // Tested before cues, so a device with named or voice files gets the single order even when it
    // supports cues.
    if (banks.isNamedFiles || banks.isVoiceFiles) return {oneBank};
    if (device.supportsCues()) return {oneBank, sameChannel, joined};
    return {oneBank, sameChannel};
}

std::string DeviceArrangement::note(Case arrangement, const DeviceProfile& device) {
    // For named files the note is the same whatever the case, so this comes before the switch. A
    // device without bank data reads as 0 files.
    if (DeviceLayout(device).bankLayout().isNamedFiles) {
        const std::int64_t files = device.banks ? device.banks->slotsPerBank : 0;
        return "Up to " + NumberText::integer(files) + " files, played alphabetically.";
    }
    switch (arrangement) {
        case oneBank:
            return "Fills channels in order, skipping banks that already hold samples.";
        case sameChannel:
            return "Places each sample on the same channel across following banks, overwriting existing samples.";
        case joined:
            return device.joinedArrangementNote();
    }
    return {};
}

void DeviceArrangement::remember(Case arrangement, std::int64_t channel, Preferences& preferences) {
    preferences.set(arrangementKey, std::string(rawValue(arrangement)));
    preferences.set(channelKey, channel);
}

std::optional<DeviceArrangement::Remembered> DeviceArrangement::remembered(const DeviceProfile& device,
                                                                           const Preferences& preferences) {
    const auto raw = preferences.string(arrangementKey);
    const auto arrangement = raw ? from(*raw) : std::nullopt;
    if (!arrangement) return std::nullopt;
    const std::vector<Case> offered = available(device);
    if (std::find(offered.begin(), offered.end(), *arrangement) == offered.end()) return std::nullopt;
    // A missing channel reads as 0 and then goes through the same slot test. If the slots are 1 to
    // 8, a stored 9 becomes 1 while the arrangement is kept.
    const std::int64_t stored = preferences.integer(channelKey).value_or(0);
    const bool isSlot = DeviceLayout(device).bankLayout().slotNumbers.contains(stored);
    return Remembered{*arrangement, isSlot ? stored : 1};
}

}  // namespace velk
