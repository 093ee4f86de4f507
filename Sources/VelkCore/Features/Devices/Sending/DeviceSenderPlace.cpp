// DeviceSender::place: the central writer of samples into bank channels.
// Phase one reads the card and refuses what cannot be sent; phase two stages
// every sample on the computer and checks the space; phase three writes,
// creating only where nothing was and replacing only through the set-aside
// journal, and undoes exactly its own work when anything fails.

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "VelkCore/Features/Devices/Cards/CardListing.hpp"
#include "VelkCore/Features/Devices/Cards/DeviceStick.hpp"
#include "VelkCore/Features/Devices/Drives/DeviceSendError.hpp"
#include "VelkCore/Features/Devices/Sending/BankSendChecks.hpp"
#include "VelkCore/Features/Devices/Sending/CardFilesLister.hpp"
#include "VelkCore/Features/Devices/Sending/DeviceSender.hpp"
#include "VelkCore/Features/Devices/Sending/DeviceOverwrite.hpp"
#include "VelkCore/Features/Devices/Sending/DeviceSource.hpp"
#include "VelkCore/Features/Devices/Sending/NewCardItems.hpp"
#include "VelkCore/Features/Devices/Sending/SendStaging.hpp"
#include "VelkCore/Features/Devices/Sending/SlotDestinations.hpp"
#include "VelkCore/Support/Files/Cards/CardFileManager.hpp"
#include "VelkCore/Support/Logging/Log.hpp"

namespace velk {

namespace fs = std::filesystem;

namespace {

// A bank already on the card, as phase one read it.
struct PlacedBank {
    fs::path folder;
    // Decides what happens to each sample: a filled channel is refused or goes through the
    // journal, a free one gets a plain copy. It shows the bank before this call and is not updated
    // while writing.
    std::set<std::int64_t> filled;
    // Position stands for channel here: the file at index 0 is channel 1. Stays empty for other
    // kinds of bank.
    std::vector<std::string> namedFiles;  // named-file banks, in the device's order
};

// Needs only the layout and the request, so it runs before the card is looked at. It throws at the
// first slot that is out of range or given twice; the later steps count on one sample per channel.
void placementCheckSlots(const DeviceLayout& layout, const std::vector<DevicePlacedSource>& sources) {
    const DeviceNumberRange banks = layout.bankLayout().bankNumbers;
    const std::int64_t channels = layout.slotsPerBank();
    std::set<std::pair<std::int64_t, std::int64_t>> seen;
    for (const DevicePlacedSource& placed : sources) {
        const DeviceSlot slot = placed.slot;
        if (!banks.contains(slot.bank))
            throw DeviceSendError::invalid("Choose " + layout.bankDisplayName(banks.lowerBound) + " to " +
                                             layout.bankDisplayName(banks.upperBound - 1) + ".");
        // Channels count from 1 and include the last one: with 8 to a bank, 0 and 9 are refused
        // while 1 and 8 pass.
        if (slot.channel < 1 || slot.channel > channels)
            throw DeviceSendError::invalid("A bank has channels 1 to " + std::to_string(channels) + ".");
        // The insert reports false when the pair is already in the set, which is how a repeated
        // slot shows. The same channel in two banks makes two different pairs and is allowed.
        if (!seen.emplace(slot.bank, slot.channel).second)
            throw DeviceSendError::invalid("Two samples were given channel " + std::to_string(slot.channel) +
                                             " of bank " + std::to_string(slot.bank) + ".");
    }
}

// Names a channel for an error message. The bank is left out on devices with root files, which
// have just one, and a bank without a path is called "that bank".
std::string placementChannelWords(const DeviceLayout& layout, const std::optional<std::string>& set,
                                  std::int64_t bank, std::int64_t channel) {
    const std::string words = "Channel " + std::to_string(channel);
    if (layout.bankLayout().isRootFiles) return words;
    const auto path = layout.bankPath(set, bank);
    return words + (path ? " of " + *path : std::string(" of that bank"));
}

}  // namespace

// Returns the path of every sample in the order of the sources. With overwrite off, one filled
// channel refuses the whole call before anything is written. The names in bankNames are used just
// for banks this call creates; an existing bank keeps its info file.
std::vector<fs::path> DeviceSender::place(const std::vector<DevicePlacedSource>& sources,
                                            const std::optional<std::string>& set,
                                            const std::map<std::int64_t, std::string>& bankNames,
                                            const fs::path& volume, bool overwrite, CardFileManager& files) const {
    // Phase one: checks that read the card and change nothing.
    if (sources.empty()) throw DeviceSendError::invalid("Add at least one sample.");
    BankSendChecks::requireBanks(layout_);
    const DeviceBankLayout kinds = layout_.bankLayout();
    if (set) {
        const DeviceNameReport report = layout_.checkSetName(*set, {}, std::nullopt);
        if (!report.blockers.empty()) throw DeviceSendError::invalid(report.blockers.front());
    }
    placementCheckSlots(layout_, sources);
    requireVolume(volume, files);

    CardFilesLister lister(files);
    const DeviceStick stick(layout_);
    const fs::path root = layout_.rootURL(volume);
    // Stays empty in three cases: no set was asked for, the set is not on the card yet, or the
    // device keeps root files and has no set folders.
    const std::optional<fs::path> setFolder =
        set && !kinds.isRootFiles ? stick.setURL(*set, volume, lister) : std::nullopt;
    // Several samples may share a bank. The set gives each bank number once, in rising order, so a
    // bank is read and created a single time.
    std::set<std::int64_t> distinct;
    for (const DevicePlacedSource& placed : sources) distinct.insert(placed.slot.bank);

    // A bank missing from this map is one that phase three has to create.
    std::map<std::int64_t, PlacedBank> existing;
    for (const std::int64_t number : distinct) {
        std::optional<fs::path> folder;
        if (kinds.isRootFiles) {
            // The root can stand only for bank 1 outside any set, and only when it is there as a
            // folder.
            if (!set && number == 1 && files.kind(root) == CardFileManager::Kind::folder) folder = root;
        } else if (!set || setFolder) {
            // Skipped when a set was named but has no folder yet, since no bank of that set can be
            // found then.
            folder = stick.bankURL(set, number, volume, lister);
        }
        if (!folder) continue;
        BankSendChecks::requireBankFolder(*folder, volume, layout_.bankPath(set, number).value_or("That bank"), files);
        PlacedBank bank{*folder, stick.filledSlotNumbers(*folder, lister), {}};
        if (kinds.isNamedFiles) bank.namedFiles = stick.namedFiles(*folder, lister);
        if (!overwrite) {
            for (const DevicePlacedSource& placed : sources) {
                if (placed.slot.bank == number && bank.filled.contains(placed.slot.channel))
                    throw DeviceSendError::exists(placementChannelWords(layout_, set, number, placed.slot.channel));
            }
        }
        existing.emplace(number, std::move(bank));
    }
    // A set without a folder would be a new one, so it is refused when the card already holds the
    // maximum.
    if (set && !setFolder && stick.read(volume, lister).namedSetCount() >= layout_.maxSets())
        throw DeviceSendError::tooManySets(layout_.maxSets());
    for (const std::int64_t number : distinct) {
        const auto found = existing.find(number);
        if (found != existing.end())
            BankSendChecks::requireNoSubfolders(layout_, number, found->second.folder, files, "Nothing was sent.");
        if (!kinds.isVoiceFiles) continue;
        // Starts from what the bank holds and adds what is sent. A bank with voice 1 that receives
        // voice 2 is checked as 1 and 2, while a new bank is judged by the sent voices alone.
        std::set<std::int64_t> voices = found != existing.end() ? found->second.filled : std::set<std::int64_t>{};
        for (const DevicePlacedSource& placed : sources)
            if (placed.slot.bank == number) voices.insert(placed.slot.channel);
        BankSendChecks::requireVoiceOne(voices);
    }
    if (kinds.isNamedFiles && layout_.maxTotalFiles()) {
        // The system's lister, which stays on the card's own file system.
        SystemCardLister wholeCard;
        // A sample for a filled channel takes the place of a file and does not raise the total.
        // With 100 files on the card and three samples, one of them for a filled channel, the
        // count is 100 - 1 + 3 = 102.
        std::int64_t replaced = 0;
        for (const DevicePlacedSource& placed : sources) {
            const auto found = existing.find(placed.slot.bank);
            if (found != existing.end() && found->second.filled.contains(placed.slot.channel)) ++replaced;
        }
        BankSendChecks::requireFileLimit(
            layout_, stick.audioFileCount(volume, wholeCard) - replaced + static_cast<std::int64_t>(sources.size()));
    }

    // Phase two: every sample staged on the computer, then space and folders.
    SendStaging staging(*this);
    // The requests point into sources instead of copying them, so sources must stay unchanged
    // until staging is done. The index is used as text, not the channel, because two banks may
    // both receive a sample for channel 1.
    std::vector<SendStaging::Request> requests;
    requests.reserve(sources.size());
    for (std::size_t i = 0; i < sources.size(); ++i)
        requests.push_back({&sources[i].source, sources[i].slot.channel, std::to_string(i), kinds.isFileSlots});
    const std::vector<fs::path> staged = staging.stageAll(requests);
    // Adds 4096 bytes for each distinct bank to the size of the samples, so a send to two banks
    // asks for 8192 bytes more.
    requireSpace(staging.bytes() + 4096 * static_cast<std::int64_t>(distinct.size()), volume, files);
    // The folder that new banks go into: the set's folder if it was found, otherwise the one it
    // will get, or the root when there is no set.
    fs::path parent = root;
    if (setFolder) {
        parent = *setFolder;
    } else if (set && !kinds.isRootFiles) {
        if (const auto folderName = layout_.setFolder(*set)) parent = root / *folderName;
    }
    requireRealFolders(parent, volume);

    // Phase three: writing.
    DeviceOverwrite journal(files, DeviceOverwrite::newStamp());
    // The work is recorded in two places: the journal holds what replaces something, and made
    // holds what is new. Both are declared before the try block because the handler needs them to
    // undo the work.
    NewCardItems made(files);
    SlotDestinations destinations(layout_, files);
    std::vector<fs::path> placed(sources.size());
    try {
        // A new set's folder is made first, so the bank folders below have their parent and a
        // failure removes it with the rest.
        if (set && !setFolder && !kinds.isRootFiles) made.makeFolders(parent, true);
        // Begins with the banks found in phase one and gains the new ones as they are made, so the
        // copying loop can look up either kind in the same way.
        std::map<std::int64_t, fs::path> bankFolders;
        for (const auto& [number, bank] : existing) bankFolders.emplace(number, bank.folder);
        for (const std::int64_t number : distinct) {
            if (bankFolders.contains(number)) continue;
            const fs::path folder = kinds.isRootFiles ? root : parent / layout_.bankFolder(number);
            requireRealFolders(folder, volume);
            made.makeFolders(folder, !kinds.isRootFiles);
            if (!kinds.infoFile.empty() && !kinds.isRootFiles) {
                const auto name = bankNames.find(number);
                // A bank without an entry in bankNames gets an info file made from an empty name.
                made.write(folder / kinds.infoFile,
                           DeviceLayout::infoContents(name != bankNames.end() ? name->second : std::string()));
            }
            bankFolders.emplace(number, folder);
        }
        for (std::size_t i = 0; i < sources.size(); ++i) {
            const DeviceSlot slot = sources[i].slot;
            const auto folderFound = bankFolders.find(slot.bank);
            if (folderFound == bankFolders.end())
                throw DeviceSendError::invalid("The drive's bank folder could not be prepared. Nothing was changed.");
            const fs::path& bank = folderFound->second;
            // The folders were checked earlier, but the check is repeated for each sample right
            // before its files are prepared or copied.
            requireRealFolders(bank, volume);
            const auto known = existing.find(slot.bank);
            const bool filled = known != existing.end() && known->second.filled.contains(slot.channel);
            const std::string& name = sources[i].source.name;
            if (kinds.isNamedFiles) {
                std::optional<fs::path> old;
                // Channels count from 1 and the list from 0, so channel 3 is at index 2. When the
                // list has no entry there, old stays empty and the sample is copied as a new file.
                const auto position = static_cast<std::size_t>(slot.channel - 1);
                if (filled && position < known->second.namedFiles.size()) old = bank / known->second.namedFiles[position];
                placed[i] = destinations.namedFile(bank, name, old);
                if (old) journal.prepareFile(staged[i], placed[i], {*old}, staging.readFrom(staged[i]));
                else made.copy(staging.readFrom(staged[i]), placed[i]);
            } else if (!kinds.isFileSlots) {
                const fs::path channelFolder = SlotDestinations::channelFolder(bank, slot.channel);
                // The copy takes the name of the staged file, whatever the replaced sample in that
                // folder was called.
                placed[i] = channelFolder / staged[i].filename();
                if (filled) {
                    journal.prepareChannelFolder(staged[i], channelFolder, replacedItems(bank, slot.channel, files),
                                                 staging.readFrom(staged[i]));
                } else {
                    // An empty channel folder already there stays the user's.
                    made.makeFolders(channelFolder, false);
                    made.copy(staging.readFrom(staged[i]), placed[i]);
                }
            } else {
                placed[i] = kinds.isVoiceFiles ? destinations.voiceFile(bank, slot.channel, name)
                                               : destinations.slotFile(bank, slot.channel);
                // The old items are looked up just before the journal takes them, and they may
                // have other names than the new file.
                if (filled)
                    journal.prepareFile(staged[i], placed[i], replacedItems(bank, slot.channel, files),
                                        staging.readFrom(staged[i]));
                else
                    made.copy(staging.readFrom(staged[i]), placed[i]);
            }
        }
        journal.commit();
        // The journal flushes only when it moved something; nothing set
        // aside is deleted before every new item is known to be on the card.
        if (journal.pending().empty()) made.flush(volume);
    } catch (const DeviceSendError& error) {
        // The journal is rolled back before the new items are removed, because it is the rollback
        // that tells whether an old sample is stranded. If one is, the call stops there and
        // removes nothing more.
        const std::vector<fs::path> stranded = journal.rollback();
        if (const auto sentence = DeviceOverwrite::strandedSentence(stranded, volume)) {
            // What this call made may hold the user's sample now: it stays.
            Log::squid().error("Placing samples failed and an old sample could not be put back");
            throw DeviceSendError::failed(*sentence);
        }
        // Runs once the old samples are back, and takes away the new files and folders, including
        // any bank or set folder made above.
        made.removeAll(volume);
        Log::squid().error("Placing samples failed; the card was put back as it was");
        // The exists case is kept for the caller; other errors become failed ones with the same
        // message.
        if (error.which() == DeviceSendError::Case::exists) throw;
        throw DeviceSendError::failed(error.what());
    }
    // Comes after the commit and the flush, outside the try block: from here on there is no
    // rollback, and a failed sync below is logged without failing the call.
    journal.finish();
    try {
        files.syncVolume(volume);
    } catch (const CardFileError& error) {
        // Every sample is on the card; only the clearing away may be lost.
        Log::goingPast(Log::squid(), "flushing the card after clearing away what was set aside", error);
    }
    Log::squid().info("Placed " + std::to_string(sources.size()) + " samples into bank channels");
    return placed;
}

}  // namespace velk
