#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace velk {

class CardFileManager;
class DeviceLayout;

// Where a new sample goes inside its bank folder, for each kind of bank.
// Named-file banks keep, for the length of one send, the lower-case stems
// already taken in each bank folder, so two samples of one send never get
// the same name and a new name never lands on a file the bank holds.
class SlotDestinations {
public:
    SlotDestinations(const DeviceLayout& layout, CardFileManager& files) : layout_(layout), files_(files) {}

    // "Kick.wav", else "Kick 2.wav"…; the extension is always ".wav". The
    // file it replaces gives its name up only when no other file of the bank
    // has the same stem ("Kick.aif" beside "Kick.wav" keeps "kick" taken),
    // and only to the sample that replaces it.
    std::filesystem::path namedFile(const std::filesystem::path& bank, std::string_view sampleName,
                                    const std::optional<std::filesystem::path>& replacing);
    std::filesystem::path voiceFile(const std::filesystem::path& bank, std::int64_t channel,
                                    std::string_view sampleName) const;
    // The channel's folder of a folder-slot bank: the channel in decimal.
    static std::filesystem::path channelFolder(const std::filesystem::path& bank, std::int64_t channel);
    std::filesystem::path slotFile(const std::filesystem::path& bank, std::int64_t channel) const;

private:
    struct BankStems {
        std::set<std::string> used;             // lower case
        std::map<std::string, int> onTheCard;  // how many files have each stem
    };
    BankStems& stems(const std::filesystem::path& bank);

    const DeviceLayout& layout_;
    CardFileManager& files_;
    std::map<std::filesystem::path, BankStems> banks_;
};

}  // namespace velk
