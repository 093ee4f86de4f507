#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velk {

class Preferences;
struct DeviceProfile;

// How a bank send places its samples, as the user chose it in the send sheet.
// The last choice and its channel are remembered across runs in the
// preferences given.
struct DeviceArrangement {
    // Declared inside so the cases read DeviceArrangement::oneBank.
    enum Case { oneBank, sameChannel, joined };

    static constexpr std::string_view arrangementKey = "squid.arrangement";
    static constexpr std::string_view channelKey = "squid.arrangementChannel";

    struct Remembered {
        Case arrangement;
        std::int64_t channel = 1;
        bool operator==(const Remembered&) const = default;
    };

    // Every case, in menu order.
    static const std::vector<Case>& allCases();
    // The case's name; from() reads exactly these texts back.
    static std::string_view rawValue(Case arrangement);
    static std::optional<Case> from(std::string_view raw);

    static std::string title(Case arrangement);
    // What the device offers: one order for named-file and kit banks; the
    // joined send only where the device reads cues.
    static std::vector<Case> available(const DeviceProfile& device);
    // The sentence under the menu for this case on this device.
    static std::string note(Case arrangement, const DeviceProfile& device);
    // Stores the case and the channel (unchecked).
    static void remember(Case arrangement, std::int64_t channel, Preferences& preferences);
    // The stored choice when the device offers it, its channel when it is one
    // of the device's slots (else 1); none when nothing usable is stored.
    static std::optional<Remembered> remembered(const DeviceProfile& device, const Preferences& preferences);
};

}  // namespace velk
