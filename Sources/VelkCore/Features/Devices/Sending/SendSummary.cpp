/*
 * Turns a channel plan, or plain counts and names, into the English sentences that describe a
 * send, and into its button title. The functions share no state. Those that take a plan drop its
 * empty slots first and return nothing if none is filled. `banks` then chooses between the wording
 * for one bank, for several banks with their counts, and for one sample per bank. Lists of bank,
 * channel and reel numbers go through `runParts`, which sorts them, removes duplicates and
 * shortens runs, so their order and repeats do not matter.
 */
#include "VelkCore/Features/Devices/Sending/SendSummary.hpp"

#include <algorithm>
#include <functional>
#include <map>
#include <set>

#include "VelkCore/Features/Devices/Profiles/DeviceLayout.hpp"
#include "VelkCore/Features/Devices/Sending/ChannelPlan.hpp"
#include "VelkCore/Support/Text/Joined.hpp"
#include "VelkCore/Support/Text/NumberText.hpp"
#include "VelkCore/Support/Text/Plural.hpp"

namespace velk {
namespace {

std::string summaryNumber(std::int64_t n) { return NumberText::integer(n); }

std::string summarySamples(std::int64_t n) { return Plural::count(n, "%lld sample", "%lld samples"); }

std::vector<DeviceSlot> placedSlots(const DeviceChannelPlan& plan) {
    std::vector<DeviceSlot> placed;
    // A slot without a value is a place in the plan that receives no sample, so it must not count
    // towards the totals.
    for (const auto& slot : plan.slots)
        if (slot) placed.push_back(*slot);
    return placed;
}

std::vector<std::int64_t> distinctSorted(const std::vector<std::int64_t>& numbers) {
    const std::set<std::int64_t> unique(numbers.begin(), numbers.end());
    return {unique.begin(), unique.end()};
}

// Shortens runs of consecutive numbers and lets `name` word each number. With plain numbers, 6, 1,
// 2, 3, 5, 6 sorts to 1, 2, 3, 5, 6 and gives "1 to 3", "5", "6". An empty input gives no parts.
std::vector<std::string> runParts(const std::vector<std::int64_t>& numbers,
                                  const std::function<std::string(std::int64_t)>& name) {
    // The run test below compares each number with its neighbour plus one, so it needs ascending
    // order, and a duplicate would break a run in two.
    const std::vector<std::int64_t> sorted = distinctSorted(numbers);
    std::vector<std::string> parts;
    for (std::size_t start = 0; start < sorted.size();) {
        std::size_t end = start + 1;
        while (end < sorted.size() && sorted[end] == sorted[end - 1] + 1) ++end;
        // `end` is one past the run, so `end - start` is its length. Two neighbours stay separate
        // because "5 to 6" would be no shorter than naming both.
        if (end - start >= 3) {
            parts.push_back(name(sorted[start]) + " to " + name(sorted[end - 1]));
        } else {
            for (std::size_t i = start; i < end; ++i) parts.push_back(name(sorted[i]));
        }
        start = end;
    }
    return parts;
}

std::string countedPhrase(const std::vector<std::int64_t>& numbers, const std::string& one, const std::string& many) {
    // The singular follows the distinct numbers, not the length of the list: three samples all on
    // channel 2 give "channel 2".
    const bool single = distinctSorted(numbers).size() == 1;
    return (single ? one : many) + localizedList(DeviceSendSummary::numberParts(numbers));
}

std::vector<std::int64_t> slotBanks(const std::vector<DeviceSlot>& slots) {
    std::vector<std::int64_t> banks;
    for (const DeviceSlot& slot : slots) banks.push_back(slot.bank);
    return banks;
}

std::vector<std::int64_t> slotChannels(const std::vector<DeviceSlot>& slots) {
    std::vector<std::int64_t> channels;
    for (const DeviceSlot& slot : slots) channels.push_back(slot.channel);
    return channels;
}

// One bank: the sentence of a single bank, by the kind of its slots.
std::string oneBankSentence(const std::optional<std::string>& set, std::int64_t bank, const std::string& samples,
                            const std::string& channels, bool replacing, bool hasSets, const DeviceLayout* layout) {
    // A null layout gets default kinds and falls through to the plain "bank 3" wording at the end.
    // The set is mentioned only there; the named-file and voice-file sentences use the layout's
    // display name instead.
    const DeviceBankLayout kinds = layout ? layout->bankLayout() : DeviceBankLayout{};
    if (layout && kinds.isNamedFiles) {
        const std::string name = layout->bankDisplayName(bank);
        if (replacing) return "Replaces " + name + " with " + samples + ", played in alphabetical order.";
        return "Sends " + samples + " to " + name + ", played in alphabetical order.";
    }
    if (layout && kinds.isVoiceFiles) {
        const std::string name = layout->bankDisplayName(bank);
        if (replacing) return "Replaces " + name + " with " + samples + ", on " + channels + ".";
        return "Sends " + samples + " to " + name + ", on " + channels + ".";
    }
    const std::string place =
        "bank " + summaryNumber(bank) + (hasSets ? " of " + DeviceSendSummary::setPhrase(set) : std::string());
    if (replacing) return "Replaces " + place + " with " + samples + ", on " + channels + ".";
    return "Sends " + samples + " to " + place + ", on " + channels + ".";
}

}  // namespace

std::vector<std::string> DeviceSendSummary::numberParts(const std::vector<std::int64_t>& numbers) {
    return runParts(numbers, summaryNumber);
}

std::vector<std::string> DeviceSendSummary::bankParts(const std::vector<std::int64_t>& numbers,
                                                      const DeviceLayout& layout) {
    // Runs are found on the bank numbers, and only the ends of a run are turned into folder names,
    // so the names themselves need not be consecutive.
    return runParts(numbers, [&](std::int64_t n) { return layout.bankFolder(n); });
}

std::string DeviceSendSummary::banksPhrase(const std::vector<std::int64_t>& numbers) {
    return countedPhrase(numbers, "bank ", "banks ");
}

std::string DeviceSendSummary::channelsPhrase(const std::vector<std::int64_t>& numbers) {
    return countedPhrase(numbers, "channel ", "channels ");
}

std::string DeviceSendSummary::setPhrase(const std::optional<std::string>& set) {
    return set ? "set " + *set : std::string("the default set");
}

std::string DeviceSendSummary::countsPhrase(const std::vector<std::int64_t>& counts) {
    std::string phrase;
    for (std::size_t i = 0; i < counts.size(); ++i) {
        // The last count is joined with " and ", earlier ones with a comma: 4, 4, 2 passes through
        // "4", "4, 4" and ends as "4, 4 and 2". Repeats are kept, since each count belongs to the
        // bank at the same position.
        if (i > 0) phrase += i + 1 == counts.size() ? " and " : ", ";
        phrase += summaryNumber(counts[i]);
    }
    return phrase;
}

std::string DeviceSendSummary::fillSummary(const std::optional<std::string>& set,
                                           const std::vector<std::int64_t>& banks,
                                           const std::vector<std::int64_t>& counts, std::int64_t samples,
                                           bool replacing, bool hasSets, const DeviceLayout* layout) {
    const std::string sends = "Sends " + summarySamples(samples) + " to ";
    const std::string each = " (" + countsPhrase(counts) + " in each)";
    // Only the first bank is named as replaced. The 0 merely keeps `front()` from being called on
    // an empty list.
    const std::int64_t first = banks.empty() ? 0 : banks.front();
    const DeviceBankLayout kinds = layout ? layout->bankLayout() : DeviceBankLayout{};
    if (layout && kinds.isNamedFiles) {
        const std::string sentence =
            sends + "banks " + localizedList(bankParts(banks, *layout)) + each + ", played in alphabetical order";
        if (replacing) return sentence + "; the old files in bank " + layout->bankFolder(first) + " are replaced.";
        return sentence + ".";
    }
    if (layout && kinds.isVoiceFiles) {
        const std::string sentence = sends + "kits " + localizedList(bankParts(banks, *layout)) + each;
        if (replacing) return sentence + "; the old files in " + layout->bankDisplayName(first) + " are replaced.";
        return sentence + ".";
    }
    // Banks 3 and 4 with counts 4 and 2, replacing and without sets, read in English "Sends 6
    // samples to banks 3 and 4 (4 and 2 in each); the old bank 3 goes to the Trash."
    const std::string sentence =
        sends + banksPhrase(banks) + (hasSets ? " of " + setPhrase(set) : std::string()) + each;
    if (replacing) return sentence + "; the old bank " + summaryNumber(first) + " goes to the Trash.";
    return sentence + ".";
}

std::optional<std::string> DeviceSendSummary::banks(const std::optional<std::string>& set,
                                                    const DeviceChannelPlan& plan, bool replacing, bool hasSets,
                                                    const DeviceLayout* layout) {
    const std::vector<DeviceSlot> placed = placedSlots(plan);
    if (placed.empty()) return std::nullopt;
    const auto count = static_cast<std::int64_t>(placed.size());
    const std::string samples = summarySamples(count);
    // The map is ordered by bank, so the two lists built from it below come out ascending,
    // distinct and matched by position, as `fillSummary` expects.
    std::map<std::int64_t, std::int64_t> perBank;
    for (const DeviceSlot& slot : placed) ++perBank[slot.bank];
    const std::vector<std::int64_t> channels = slotChannels(placed);

    // A single bank is handled first because its sentence can name the channels; `fillSummary`
    // gives only counts.
    if (perBank.size() == 1)
        return oneBankSentence(set, perBank.begin()->first, samples, channelsPhrase(channels), replacing, hasSets,
                               layout);

    const DeviceBankLayout kinds = layout ? layout->bankLayout() : DeviceBankLayout{};
    const bool severalInABank =
        std::any_of(perBank.begin(), perBank.end(), [](const auto& bank) { return bank.second >= 2; });
    std::vector<std::int64_t> banks;
    std::vector<std::int64_t> counts;
    for (const auto& [bank, n] : perBank) {
        banks.push_back(bank);
        counts.push_back(n);
    }
    // Named-file and voice-file layouts go this way even with one sample per bank, because the
    // sentences below word banks by plain number and know nothing of folder names.
    if ((layout && (kinds.isNamedFiles || kinds.isVoiceFiles)) || severalInABank)
        return fillSummary(set, banks, counts, count, replacing, hasSets, layout);

    const std::string ofSet = hasSets ? " of " + setPhrase(set) : std::string();
    // From here each bank receives exactly one sample. If they share a channel it is named, as in
    // "Sends 3 samples to channel 5 of banks 1 to 3, one per bank."; otherwise the channels are
    // left out.
    if (distinctSorted(channels).size() == 1)
        return "Sends " + samples + " to channel " + summaryNumber(channels.front()) + " of " + banksPhrase(banks) +
               ofSet + ", one per bank.";
    return "Sends " + samples + " to " + banksPhrase(banks) + ofSet + ", one per bank.";
}

std::optional<std::string> DeviceSendSummary::reels(const DeviceChannelPlan& plan) {
    const std::vector<DeviceSlot> placed = placedSlots(plan);
    if (placed.empty()) return std::nullopt;
    const std::string samples = summarySamples(static_cast<std::int64_t>(placed.size()));
    // A reel is the slot's channel number; the slot's bank plays no part in this sentence.
    const std::vector<std::int64_t> reelNumbers = slotChannels(placed);
    if (distinctSorted(reelNumbers).size() == 1)
        return "Sends " + samples + " to reel " + summaryNumber(reelNumbers.front()) + ".";
    return "Sends " + samples + " to reels " + localizedList(numberParts(reelNumbers)) + ".";
}

std::optional<std::string> DeviceSendSummary::joined(std::int64_t sampleCount, const std::optional<std::string>& set,
                                                     const DeviceChannelPlan& plan, bool hasSets) {
    const std::vector<DeviceSlot> placed = placedSlots(plan);
    if (sampleCount < 1 || placed.empty()) return std::nullopt;
    // The file count takes in all slots of the plan, while the channel and banks below come from
    // the filled ones. The channel is that of the first filled slot, so the sentence fits a plan
    // that keeps to one channel.
    const std::string files = Plural::count(static_cast<std::int64_t>(plan.slots.size()), "%lld file", "%lld files");
    const std::string sentence = "Joins " + summarySamples(sampleCount) + " into about " + files + ", on channel " +
                                 summaryNumber(placed.front().channel) + " of " + banksPhrase(slotBanks(placed));
    if (hasSets) return sentence + " of " + setPhrase(set) + ".";
    return sentence + ".";
}

std::optional<std::string> DeviceSendSummary::pool(std::int64_t count, const std::vector<std::string>& folder,
                                                   bool isNew, const std::string& title, bool atRoot,
                                                   const std::optional<std::string>& set) {
    if (count < 1) return std::nullopt;
    const std::string sends = "Sends " + summarySamples(count) + " to ";
    if (!folder.empty()) {
        std::vector<std::string> parts;
        // At the root the path starts with the folder names alone. Otherwise set "A", title "Pool"
        // and folders "Drums", "Kicks" give "A / Pool / Drums / Kicks", without the set if there
        // is none.
        if (!atRoot) {
            if (set) parts.push_back(*set);
            parts.push_back(title);
        }
        parts.insert(parts.end(), folder.begin(), folder.end());
        // The `velk::` is needed: inside this struct a bare `joined` would find the member
        // function of that name instead of the text helper.
        return sends + (isNew ? "a new folder, " : "") + velk::joined(parts, " / ") + ".";
    }
    if (set) return sends + *set + " / " + title + ".";
    if (atRoot) return sends + "the top of the drive.";
    return sends + "the " + title + ".";
}

std::optional<std::string> DeviceSendSummary::settings(std::int64_t count, const std::string& deviceName) {
    if (count < 1) return std::nullopt;
    // One sample has its own sentence because the verb changes along with the noun.
    if (count == 1) return "1 sample carries the " + deviceName + " settings you chose.";
    return summaryNumber(count) + " samples carry the " + deviceName + " settings you chose.";
}

std::string DeviceSendSummary::buttonTitle(std::int64_t samples, std::optional<std::int64_t> replacingBank,
                                           bool joining) {
    // The order of the tests decides the title. Without samples it is a bare "Send", whatever else
    // is set. A bank to replace comes next and hides both the count and the joining, so 8 samples
    // joined over bank 5 read "Replace Bank 5"; without that bank they read "Join and Send 8
    // Samples".
    if (samples < 1) return "Send";
    if (replacingBank) return "Replace Bank " + summaryNumber(*replacingBank);
    const std::string count = Plural::count(samples, "%lld Sample", "%lld Samples");
    return (joining ? "Join and Send " : "Send ") + count;
}

}  // namespace velk
