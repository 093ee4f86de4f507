#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "VelkStudio/Composition/Devices/BankCardValues.hpp"

namespace velk {

// The library record in each slot of each bank of a set view, by bank number.
using SlotMap = std::unordered_map<std::int64_t, BankSamples>;

// What the set view shows, as values: its header, its cards' inputs and its
// empty state, worked out from the drive, its contents and the records.
namespace DeviceSetViewValues {

inline constexpr const char* newBankTitle = "New Bank";
inline constexpr const char* sendTitle = "Send Samples…";

// The drive's device layout; without a drive, the first built-in profile's.
DeviceLayout layout(const std::optional<DeviceDrive>& drive);

// Which record lies in which slot. Named-file banks match "bank folder/file"
// against the records' paths ignoring case (the last bank of a number wins);
// other devices place each record where its path says, the first record of
// a slot winning. Pool records and other paths are left out.
SlotMap slotMap(const std::vector<SampleRecord>& records, const DeviceContents* contents, const DeviceLayout& layout);

struct Header {
    std::string title;                      // "Reels", the set's title, or "Set" for a set not on the card
    std::optional<std::string> bank;        // the one bank shown, after a chevron
    std::string driveLine;                  // "on CARD", "on USB drive"
    std::string driveAccessibleName;        // "CARD", "USB drive"
    bool showsNewBank = false;
    bool newBankEnabled = false;
    std::string sendHelp;
    bool operator==(const Header&) const = default;
};

struct EmptyState {
    std::string title;
    std::string text;
    bool showsNewBank = false;  // never disabled
    bool operator==(const EmptyState&) const = default;
};

// Everything the view shows of one set (or bank) of a drive.
struct Shown {
    Header header;
    std::vector<BankCardInputs> cards;  // in the drive's order
    std::optional<EmptyState> empty;    // none while there are cards
};

// `records` are the selected area's records, as the devices area answers them.
Shown shown(const std::optional<DeviceDrive>& drive, const DeviceContents* contents,
            const std::optional<std::string>& setName, const std::optional<std::int64_t>& onlyBank,
            const std::vector<SampleRecord>& records);

Header header(const std::optional<DeviceDrive>& drive, const DeviceContents* contents, const DeviceLayout& layout,
              const std::optional<std::string>& setName, const std::optional<std::int64_t>& onlyBank);
EmptyState emptyState(const DeviceLayout& layout);

// "Send Samples…": the action's targets to the set (a new bank of it) or the one bank.
DeviceSendRequest send(const std::string& drive, const std::optional<std::string>& setName,
                         const std::optional<std::int64_t>& onlyBank, std::vector<std::int64_t> ids);

}  // namespace DeviceSetViewValues

}  // namespace velk
