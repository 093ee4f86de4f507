#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "VelkCore/Model/Records/RecordHash.hpp"

namespace velk {

class DeviceLayout;

// One place on a card: a bank as the device numbers it and a slot of it.
struct DeviceSlot {
    std::int64_t bank = 0;
    std::int64_t channel = 0;

    bool operator==(const DeviceSlot&) const = default;
    std::size_t hashValue() const { return hashFields(bank, channel); }
};

// How the samples without a picked channel are placed.
struct DeviceChannelRule {
    // Every sample on one channel, one sample per bank from the first bank on.
    struct SameChannel {
        std::int64_t channel = 1;
        bool operator==(const SameChannel&) const = default;
    };
    // The free channels of the first bank, then wholly empty later banks.
    struct FillBanks {
        bool operator==(const FillBanks&) const = default;
    };

    std::variant<SameChannel, FillBanks> value{FillBanks{}};

    static DeviceChannelRule sameChannel(std::int64_t channel) { return {SameChannel{channel}}; }
    static DeviceChannelRule fillBanks() { return {FillBanks{}}; }
    bool operator==(const DeviceChannelRule&) const = default;
};

// A problem found while planning a send; three of the six kinds block it.
struct DevicePlanIssue {
    struct DuplicateChannel {
        std::int64_t bank = 0;
        std::int64_t channel = 0;
        bool operator==(const DuplicateChannel&) const = default;
    };
    struct ChannelTaken {
        std::int64_t bank = 0;
        std::int64_t channel = 0;
        bool operator==(const ChannelTaken&) const = default;
    };
    struct DoesNotFit {
        std::int64_t count = 0;
        bool operator==(const DoesNotFit&) const = default;
    };
    struct OverwritesChannel {
        std::int64_t bank = 0;
        std::int64_t channel = 0;
        bool operator==(const OverwritesChannel&) const = default;
    };
    struct NotEnoughBanks {
        std::int64_t missing = 0;
        std::int64_t maxBanks = 0;
        bool operator==(const NotEnoughBanks&) const = default;
    };
    struct CardLimit {
        std::int64_t count = 0;
        bool operator==(const CardLimit&) const = default;
    };

    std::variant<DuplicateChannel, ChannelTaken, DoesNotFit, OverwritesChannel, NotEnoughBanks, CardLimit> value;

    static DevicePlanIssue duplicateChannel(std::int64_t bank, std::int64_t channel) {
        return {DuplicateChannel{bank, channel}};
    }
    static DevicePlanIssue channelTaken(std::int64_t bank, std::int64_t channel) {
        return {ChannelTaken{bank, channel}};
    }
    static DevicePlanIssue doesNotFit(std::int64_t count) { return {DoesNotFit{count}}; }
    static DevicePlanIssue overwritesChannel(std::int64_t bank, std::int64_t channel) {
        return {OverwritesChannel{bank, channel}};
    }
    static DevicePlanIssue notEnoughBanks(std::int64_t missing, std::int64_t maxBanks) {
        return {NotEnoughBanks{missing, maxBanks}};
    }
    static DevicePlanIssue cardLimit(std::int64_t count) { return {CardLimit{count}}; }

    bool isBlocking() const;
    // The user sentence; the one-sample form only for a count of exactly 1.
    std::string message() const;
    // The kind's name ("duplicateChannel", ...), for reports.
    std::string_view caseName() const;

    bool operator==(const DevicePlanIssue&) const = default;
};

// Where each sample of a send goes, and what stands in the way.
struct DeviceChannelPlan {
    std::vector<std::optional<DeviceSlot>> slots;  // one per sample, in send order; none: not sent
    std::vector<DevicePlanIssue> issues;           // in the order found

    bool isBlocked() const;
    // The blocking issues, then the others, each in their order.
    std::vector<DevicePlanIssue> orderedIssues() const;

    // Places the samples: `overrides` holds the channel picked for each (none:
    // the rule places it), `filled` the channels each bank of the chosen set
    // already holds, `unusableBanks` the banks automatic filling must skip and
    // `cardRoom` how many more audio files the card takes (none: no limit).
    // Reads no files.
    static DeviceChannelPlan make(const std::vector<std::optional<std::int64_t>>& overrides,
                                  const DeviceChannelRule& rule, std::int64_t startBank,
                                  const std::map<std::int64_t, std::set<std::int64_t>>& filled,
                                  const DeviceLayout& layout, bool replacingStartBank,
                                  const std::set<std::int64_t>& unusableBanks, std::optional<std::int64_t> cardRoom);

    bool operator==(const DeviceChannelPlan&) const = default;
};

}  // namespace velk

VELK_STD_HASH(velk::DeviceSlot);
