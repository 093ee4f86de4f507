#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velk {

class DeviceLayout;
struct DeviceChannelPlan;

// The sentence a send sheet shows about what a send will do, and its button's
// title. Counts of samples and files are grouped for the current locale and
// lists take its list style; bank, channel and reel numbers are plain. No
// sentence when nothing would be sent.
struct DeviceSendSummary {
    static std::optional<std::string> banks(const std::optional<std::string>& set, const DeviceChannelPlan& plan,
                                            bool replacing, bool hasSets, const DeviceLayout* layout);
    static std::optional<std::string> reels(const DeviceChannelPlan& plan);
    // `plan` holds one slot per joined file expected.
    static std::optional<std::string> joined(std::int64_t sampleCount, const std::optional<std::string>& set,
                                             const DeviceChannelPlan& plan, bool hasSets);
    // `folder` holds the folder names below the pool; `title` is the pool's.
    static std::optional<std::string> pool(std::int64_t count, const std::vector<std::string>& folder, bool isNew,
                                           const std::string& title, bool atRoot,
                                           const std::optional<std::string>& set);
    static std::optional<std::string> settings(std::int64_t count, const std::string& deviceName);
    static std::string buttonTitle(std::int64_t samples, std::optional<std::int64_t> replacingBank, bool joining);

    // The numbers made unique and ascending; a run of three or more becomes
    // "first to last", shorter runs stay single numbers.
    static std::vector<std::string> numberParts(const std::vector<std::int64_t>& numbers);
    // The same over banks, each named by its folder.
    static std::vector<std::string> bankParts(const std::vector<std::int64_t>& numbers, const DeviceLayout& layout);
    static std::string banksPhrase(const std::vector<std::int64_t>& numbers);
    static std::string channelsPhrase(const std::vector<std::int64_t>& numbers);
    static std::string setPhrase(const std::optional<std::string>& set);
    // "4", "4 and 2", "4, 4 and 2".
    static std::string countsPhrase(const std::vector<std::int64_t>& counts);
    // Several banks: `banks` ascending and distinct, `counts` the samples each
    // receives.
    static std::string fillSummary(const std::optional<std::string>& set, const std::vector<std::int64_t>& banks,
                                   const std::vector<std::int64_t>& counts, std::int64_t samples, bool replacing,
                                   bool hasSets, const DeviceLayout* layout);
};

}  // namespace velk
