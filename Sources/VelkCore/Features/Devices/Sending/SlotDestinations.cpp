/*
 * Works out paths for new samples in a bank folder and finds the items a send would replace there.
 * Named-file banks need memory: the first request for a bank reads its file names into a cached
 * set of stems, and later requests check and update that set. The other paths are built afresh
 * from the channel, with or without the sample's name. DeviceSender::replacedItems uses the same
 * channelFolder, so both sides agree on what a channel's folder is called.
 */
#include "VelkCore/Features/Devices/Sending/SlotDestinations.hpp"

#include <vector>

#include "VelkCore/Features/Devices/Cards/DeviceStick.hpp"
#include "VelkCore/Features/Devices/Profiles/DeviceLayout.hpp"
#include "VelkCore/Features/Devices/Sending/CardFilesLister.hpp"
#include "VelkCore/Features/Devices/Sending/DeviceSender.hpp"
#include "VelkCore/Support/Files/Cards/CardFileManager.hpp"
#include "VelkCore/Support/Text/NumberText.hpp"
#include "VelkCore/Support/Text/UnicodeText.hpp"

namespace velk {

namespace fs = std::filesystem;

namespace {

// The name without its extension (from the last full stop on), lower case.
std::string destinationStem(const std::string& name) {
    // Only the last extension goes, so "Kick.v2.WAV" gives "kick.v2".
    const std::size_t dot = name.rfind('.');
    return UnicodeText::lowercased(dot == std::string::npos ? name : name.substr(0, dot));
}

}  // namespace

// Reads a bank once and answers from the cache afterwards. The returned reference stays valid
// while other banks are added, because std::map does not move its entries.
SlotDestinations::BankStems& SlotDestinations::stems(const fs::path& bank) {
    const auto found = banks_.find(bank);
    if (found != banks_.end()) return found->second;
    BankStems made;
    for (const std::string& name : DeviceSender::existingNames(bank, files_)) {
        const std::string stem = destinationStem(name);
        made.used.insert(stem);
        ++made.onTheCard[stem];
    }
    return banks_.emplace(bank, std::move(made)).first->second;
}

fs::path SlotDestinations::namedFile(const fs::path& bank, std::string_view sampleName,
                                     const std::optional<fs::path>& replacing) {
    BankStems& taken = stems(bank);
    // A working copy, so a stem freed below is open to this one call while the stored set still
    // holds it.
    std::set<std::string> available = taken.used;
    std::optional<std::string> freed;
    if (replacing) {
        const std::string stem = destinationStem(replacing->filename().string());
        const auto count = taken.onTheCard.find(stem);
        if (count != taken.onTheCard.end() && count->second == 1) {
            available.erase(stem);
            freed = stem;
        }
    }
    const std::string stem = DeviceSender::uniqueStem(layout_.cleanFileStem(sampleName, "Sample"), available);
    // The old file keeps its name until the commit moves it aside, so no
    // other sample of this send may take it meanwhile.
    taken.used = std::move(available);
    if (freed) taken.used.insert(*freed);
    return bank / (stem + ".wav");
}

fs::path SlotDestinations::voiceFile(const fs::path& bank, std::int64_t channel, std::string_view sampleName) const {
    return bank / layout_.slotFileName(channel, sampleName);
}

fs::path SlotDestinations::channelFolder(const fs::path& bank, std::int64_t channel) {
    return bank / NumberText::integer(channel);
}

fs::path SlotDestinations::slotFile(const fs::path& bank, std::int64_t channel) const {
    return bank / layout_.slotFileName(channel);
}

// Gathers what holds the channel now, by the kind of bank: a position in the list of named files,
// files whose names map to the slot, or a folder plus loose files. An empty result means there is
// nothing to replace.
std::vector<fs::path> DeviceSender::replacedItems(const fs::path& bank, std::int64_t channel,
                                                    CardFileManager& files) const {
    const DeviceBankLayout kinds = layout_.bankLayout();
    std::vector<fs::path> items;
    if (kinds.isNamedFiles) {
        CardFilesLister lister(files);
        const std::vector<std::string> named = DeviceStick(layout_).namedFiles(bank, lister);
        // Channels count from 1 and the list from 0: with three files, channel 3 is named[2] and
        // channel 4 replaces nothing.
        if (channel >= 1 && channel <= static_cast<std::int64_t>(named.size()))
            items.push_back(bank / named[static_cast<std::size_t>(channel - 1)]);
        return items;
    }
    // A missing listing is treated as an empty bank.
    const std::vector<std::string> listed = files.contents(bank).value_or(std::vector<std::string>{});
    if (kinds.isFileSlots) {
        for (const std::string& name : listed)
            if (layout_.fileSlot(name) == channel) items.push_back(bank / name);
        return items;
    }
    const fs::path folder = SlotDestinations::channelFolder(bank, channel);
    // A folder and loose files can exist together, so this does not return early; the folder comes
    // first.
    if (files.kind(folder) != CardFileManager::Kind::missing) items.push_back(folder);
    // The loose "Chan-N.wav" files of the older firmware count as the channel.
    for (const std::string& name : listed)
        if (layout_.legacySlot(name) == channel) items.push_back(bank / name);
    return items;
}

}  // namespace velk
