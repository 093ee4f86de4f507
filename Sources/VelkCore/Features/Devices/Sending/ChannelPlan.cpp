/*
 * Works out which bank and channel each sample of a send gets, without touching the card. make()
 * cleans the channels set by hand, then follows one of two rules: one bank per sample on the same
 * channel, or filling the free channels of the start bank and then empty banks after it. A plan's
 * slots line up with the samples by index, and an empty slot means the sample has no place.
 * Problems are collected as issues, and the blocking ones decide whether the plan as a whole is
 * blocked.
 */
#include "VelkCore/Features/Devices/Sending/ChannelPlan.hpp"

#include <algorithm>

#include "VelkCore/Features/Devices/Profiles/DeviceLayout.hpp"
#include "VelkCore/Support/DataStructures/Overloaded.hpp"
#include "VelkCore/Support/Text/NumberText.hpp"

namespace velk {
namespace {

using Overrides = std::vector<std::optional<std::int64_t>>;
using FilledChannels = std::map<std::int64_t, std::set<std::int64_t>>;

std::string planNumber(std::int64_t n) { return NumberText::integer(n); }

// Null means the map has no entry for the bank. The pointer leads into the map, so it must not
// outlive it.
const std::set<std::int64_t>* filledChannels(const FilledChannels& filled, std::int64_t bank) {
    const auto found = filled.find(bank);
    return found == filled.end() ? nullptr : &found->second;
}

// Both ranges leave out their upper bound. maxBanks only feeds the wording of an issue and limits
// nothing itself.
struct PlanRanges {
    DeviceNumberRange banks;
    DeviceNumberRange channels;
    std::int64_t maxBanks = 0;
};

DeviceChannelPlan sameChannelPlan(const Overrides& cleaned, std::int64_t channel, std::int64_t startBank,
                                  const FilledChannels& filled, const PlanRanges& ranges) {
    // A rule channel outside the layout's range falls back to channel 1.
    const std::int64_t ruleChannel = ranges.channels.contains(channel) ? channel : 1;
    DeviceChannelPlan plan;
    plan.slots.resize(cleaned.size());
    std::int64_t bank = startBank;
    std::int64_t missing = 0;
    for (std::size_t i = 0; i < cleaned.size(); ++i) {
        const std::int64_t chosen = cleaned[i].value_or(ruleChannel);
        // The bank number stops rising here, so every later sample is counted as missing too. With
        // start bank 98 and an upper bound of 100, three samples get 98, 99 and no slot.
        if (bank >= ranges.banks.upperBound) {
            ++missing;
            continue;
        }
        // Only a warning: the slot is still given, and the sample there will be overwritten.
        if (const auto* taken = filledChannels(filled, bank); taken && taken->contains(chosen))
            plan.issues.push_back(DevicePlanIssue::overwritesChannel(bank, chosen));
        plan.slots[i] = DeviceSlot{bank, chosen};
        ++bank;
    }
    if (missing > 0) plan.issues.push_back(DevicePlanIssue::notEnoughBanks(missing, ranges.maxBanks));
    return plan;
}

// The free places automatic samples take, in order; only as many as needed.
std::vector<DeviceSlot> fillCandidates(std::int64_t startBank, const std::set<std::int64_t>& taken,
                                       const std::set<std::int64_t>& used, const FilledChannels& filled,
                                       const std::set<std::int64_t>& unusableBanks, const PlanRanges& ranges,
                                       std::size_t needed) {
    std::vector<DeviceSlot> candidates;
    for (std::int64_t c = ranges.channels.lowerBound; c < ranges.channels.upperBound; ++c) {
        if (candidates.size() >= needed) return candidates;
        // With channels 1 to 4, channel 1 taken on the card and 3 set by hand, the start bank
        // offers 2 and 4, in that order.
        if (!taken.contains(c) && !used.contains(c)) candidates.push_back({startBank, c});
    }
    for (std::int64_t bank = std::max(startBank + 1, ranges.banks.lowerBound); bank < ranges.banks.upperBound; ++bank) {
        if (candidates.size() >= needed) return candidates;
        if (unusableBanks.contains(bank)) continue;
        // Banks after the start bank are used only when empty; one that holds a single sample is
        // skipped whole.
        if (const auto* holds = filledChannels(filled, bank); holds && !holds->empty()) continue;
        // Adds a whole bank at once, so the list can end up longer than needed; the caller takes
        // places from the front and ignores the rest.
        for (std::int64_t c = ranges.channels.lowerBound; c < ranges.channels.upperBound; ++c)
            candidates.push_back({bank, c});
    }
    return candidates;
}

// Runs twice over the samples: first those with a channel set by hand, then the automatic ones,
// which take what is left. An automatic sample therefore never takes a channel that a later sample
// has set.
DeviceChannelPlan fillBanksPlan(const Overrides& cleaned, std::int64_t startBank, const FilledChannels& filled,
                                const PlanRanges& ranges, bool replacingStartBank,
                                const std::set<std::int64_t>& unusableBanks, std::optional<std::int64_t> cardRoom) {
    DeviceChannelPlan plan;
    plan.slots.resize(cleaned.size());
    std::set<std::int64_t> taken;
    // When the start bank is being replaced, its present samples do not count and all its channels
    // are open.
    if (!replacingStartBank) {
        if (const auto* holds = filledChannels(filled, startBank)) taken = *holds;
    }
    std::set<std::int64_t> used;
    std::int64_t placed = 0;
    std::size_t automatic = 0;
    for (std::size_t i = 0; i < cleaned.size(); ++i) {
        if (!cleaned[i]) {
            ++automatic;
            continue;
        }
        const std::int64_t channel = *cleaned[i];
        plan.slots[i] = DeviceSlot{startBank, channel};
        ++placed;
        // The card's own samples are tested first, so two samples set to one taken channel give
        // two taken issues and no duplicate issue. The slots stay filled in either case.
        if (taken.contains(channel)) {
            plan.issues.push_back(DevicePlanIssue::channelTaken(startBank, channel));
        } else if (!used.insert(channel).second) {
            plan.issues.push_back(DevicePlanIssue::duplicateChannel(startBank, channel));
        }
    }
    // An upside-down range counts as zero channels; without the max, the negative difference would
    // turn into a huge unsigned number.
    const auto channelCount =
        static_cast<std::size_t>(std::max<std::int64_t>(0, ranges.channels.upperBound - ranges.channels.lowerBound));
    // The sheet refuses both of these with its own sentence.
    if (!replacingStartBank && taken.size() >= channelCount) return plan;
    // Both early returns keep the slots set by hand and leave the automatic ones empty, with no
    // issue added for them.
    if (unusableBanks.contains(startBank)) return plan;

    const std::vector<DeviceSlot> candidates =
        fillCandidates(startBank, taken, used, filled, unusableBanks, ranges, automatic);
    std::size_t next = 0;
    std::int64_t overLimit = 0;
    std::int64_t notFitting = 0;
    for (std::size_t i = 0; i < cleaned.size(); ++i) {
        if (cleaned[i]) continue;
        // Samples set by hand have already used up room. With room for 3, two set by hand and two
        // automatic, the first automatic one is placed and the second counts against the card
        // limit.
        if (cardRoom && placed >= *cardRoom) {
            ++overLimit;
        } else if (next < candidates.size()) {
            plan.slots[i] = candidates[next++];
            ++placed;
        } else {
            ++notFitting;
        }
    }
    if (overLimit > 0) plan.issues.push_back(DevicePlanIssue::cardLimit(overLimit));
    if (notFitting > 0) plan.issues.push_back(DevicePlanIssue::doesNotFit(notFitting));
    return plan;
}

}  // namespace

// These three stop the send; the others are warnings about samples that are left out or
// overwritten.
bool DevicePlanIssue::isBlocking() const {
    return std::holds_alternative<DuplicateChannel>(value) || std::holds_alternative<ChannelTaken>(value) ||
           std::holds_alternative<NotEnoughBanks>(value);
}

std::string DevicePlanIssue::message() const {
    return std::visit(
        Overloaded{
            [](const DuplicateChannel& issue) {
                return "Two samples are set to channel " + planNumber(issue.channel) + " of bank " +
                       planNumber(issue.bank) + ". Give each sample its own channel.";
            },
            [](const ChannelTaken& issue) {
                return "Channel " + planNumber(issue.channel) + " of bank " + planNumber(issue.bank) +
                       " already holds a sample. Pick another channel; nothing is overwritten.";
            },
            [](const DoesNotFit& issue) {
                // The explicit std::string is needed because both returns of a lambda must have
                // the same type.
                if (issue.count == 1) return std::string("1 sample does not fit in the banks left and is not sent.");
                return planNumber(issue.count) + " samples do not fit in the banks left and are not sent.";
            },
            [](const OverwritesChannel& issue) {
                return "Bank " + planNumber(issue.bank) + ": channel " + planNumber(issue.channel) +
                       " already holds a sample and will be overwritten.";
            },
            [](const NotEnoughBanks& issue) {
                const std::string start = "There are only " + planNumber(issue.maxBanks) + " banks here, so ";
                if (issue.missing == 1) return start + "1 sample does not fit. Nothing was sent.";
                return start + planNumber(issue.missing) + " samples do not fit. Nothing was sent.";
            },
            [](const CardLimit& issue) {
                const std::string start = "The card holds as many audio files as it reads, so ";
                if (issue.count == 1) return start + "1 sample is not sent.";
                return start + planNumber(issue.count) + " samples are not sent.";
            },
        },
        value);
}

std::string_view DevicePlanIssue::caseName() const {
    // The order must match the alternatives of `value`, since index() picks the name; a new
    // alternative needs its name in the same position.
    static constexpr std::string_view names[] = {"duplicateChannel",  "channelTaken",   "doesNotFit",
                                                 "overwritesChannel", "notEnoughBanks", "cardLimit"};
    return names[value.index()];
}

bool DeviceChannelPlan::isBlocked() const {
    return std::any_of(issues.begin(), issues.end(), [](const DevicePlanIssue& issue) { return issue.isBlocking(); });
}

std::vector<DevicePlanIssue> DeviceChannelPlan::orderedIssues() const {
    std::vector<DevicePlanIssue> ordered = issues;
    // Blocking issues move to the front and each group keeps its order: a misfit followed by a
    // taken channel comes out the other way round. The plan's own list is left as it was.
    std::stable_partition(ordered.begin(), ordered.end(),
                          [](const DevicePlanIssue& issue) { return issue.isBlocking(); });
    return ordered;
}

DeviceChannelPlan DeviceChannelPlan::make(const std::vector<std::optional<std::int64_t>>& overrides,
                                          const DeviceChannelRule& rule, std::int64_t startBank,
                                          const std::map<std::int64_t, std::set<std::int64_t>>& filled,
                                          const DeviceLayout& layout, bool replacingStartBank,
                                          const std::set<std::int64_t>& unusableBanks,
                                          std::optional<std::int64_t> cardRoom) {
    const DeviceBankLayout bankLayout = layout.bankLayout();
    const PlanRanges ranges{bankLayout.bankNumbers, bankLayout.slotNumbers, layout.maxBanksPerSet()};

    Overrides cleaned;
    cleaned.reserve(overrides.size());
    for (const auto& channel : overrides)
        cleaned.push_back(channel && ranges.channels.contains(*channel) ? channel : std::nullopt);

    // From a start bank outside the range nothing can be placed: all slots stay empty and the
    // issue counts every sample.
    if (!ranges.banks.contains(startBank)) {
        DeviceChannelPlan plan;
        plan.slots.resize(overrides.size());
        plan.issues.push_back(
            DevicePlanIssue::notEnoughBanks(static_cast<std::int64_t>(overrides.size()), ranges.maxBanks));
        return plan;
    }
    // This rule gives one bank to each sample; replacingStartBank, unusableBanks and cardRoom play
    // a part only in the filling rule below.
    if (const auto* same = std::get_if<DeviceChannelRule::SameChannel>(&rule.value))
        return sameChannelPlan(cleaned, same->channel, startBank, filled, ranges);
    return fillBanksPlan(cleaned, startBank, filled, ranges, replacingStartBank, unusableBanks, cardRoom);
}

}  // namespace velk
