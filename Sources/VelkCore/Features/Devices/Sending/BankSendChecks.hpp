#pragma once

#include <cstdint>
#include <filesystem>
#include <set>
#include <string_view>

namespace velk {

class CardFileManager;
class DeviceLayout;

// The checks placing and adding share, each refusing with
// DeviceSendError::invalid before anything is written.
namespace BankSendChecks {

// A layout with banks of at least one channel.
void requireBanks(const DeviceLayout& layout);
// Named-file and voice banks hold no folder the app does not manage;
// `ending` closes the sentence ("Nothing was sent.").
void requireNoSubfolders(const DeviceLayout& layout, std::int64_t number, const std::filesystem::path& bank,
                         CardFileManager& files, std::string_view ending);
// A kit opens only with a voice 1 sample.
void requireVoiceOne(const std::set<std::int64_t>& channels);
// The card's audio file limit, with `total` the count after the send.
void requireFileLimit(const DeviceLayout& layout, std::int64_t total);
// The bank folder is a folder of the card itself, not a link or a file.
void requireBankFolder(const std::filesystem::path& bank, const std::filesystem::path& volume, std::string_view shown,
                       CardFileManager& files);

}  // namespace BankSendChecks

}  // namespace velk
