// DeviceSender::add: samples into the free channels of a bank already on
// the card. Nothing the bank holds is replaced or moved; a failure removes
// exactly the files and channel folders this call made.

#include <set>
#include <string>
#include <vector>

#include "VelkCore/Features/Devices/Cards/CardListing.hpp"
#include "VelkCore/Features/Devices/Cards/DeviceStick.hpp"
#include "VelkCore/Features/Devices/Drives/DeviceSendError.hpp"
#include "VelkCore/Features/Devices/Sending/BankSendChecks.hpp"
#include "VelkCore/Features/Devices/Sending/CardFilesLister.hpp"
#include "VelkCore/Features/Devices/Sending/DeviceSender.hpp"
#include "VelkCore/Features/Devices/Sending/DeviceSource.hpp"
#include "VelkCore/Features/Devices/Sending/NewCardItems.hpp"
#include "VelkCore/Features/Devices/Sending/SendStaging.hpp"
#include "VelkCore/Features/Devices/Sending/SlotDestinations.hpp"
#include "VelkCore/Support/Files/Cards/CardFileManager.hpp"
#include "VelkCore/Support/Logging/Log.hpp"

namespace velk {

namespace fs = std::filesystem;

// Runs in three steps: pick the free channels, stage the samples on the computer, then copy them
// to the card. The checks and the staging come first, so a refusal there leaves nothing to undo.
// The result holds the channel numbers in the order of the sources: entry i is where sources[i]
// went. It can be shorter than the sources, so a caller must compare the two sizes to learn
// whether the bank had room for them all.
std::vector<std::int64_t> DeviceSender::add(const std::vector<DeviceSource>& sources,
                                              const std::optional<std::string>& set, std::int64_t number,
                                              const fs::path& volume, CardFileManager& files) const {
    if (sources.empty()) throw DeviceSendError::invalid("Add at least one sample.");
    BankSendChecks::requireBanks(layout_);
    const DeviceBankLayout kinds = layout_.bankLayout();
    requireVolume(volume, files);

    CardFilesLister lister(files);
    const DeviceStick stick(layout_);
    const std::string shown = layout_.bankPath(set, number).value_or("That bank");
    const auto found = stick.bankURL(set, number, volume, lister);
    if (!found || files.kind(*found) == CardFileManager::Kind::missing) throw DeviceSendError::missing(shown);
    const fs::path bank = *found;
    // The bank folder itself is checked too: on a card that holds links, one
    // would take the new files off the card.
    BankSendChecks::requireBankFolder(bank, volume, shown, files);

    const std::set<std::int64_t> filled = stick.filledSlotNumbers(bank, lister);
    std::vector<std::int64_t> channels;
    // Walks up from channel 1, skips what is filled and stops once there is a channel for each
    // source. With channels 1 and 3 filled and three sources it picks 2, 4 and 5. If the bank runs
    // out first, the later sources get no channel and are left out.
    for (std::int64_t channel = 1; channel <= layout_.slotsPerBank() && channels.size() < sources.size(); ++channel)
        if (!filled.contains(channel)) channels.push_back(channel);
    if (channels.empty()) throw DeviceSendError::invalid("This bank has no free channel.");

    BankSendChecks::requireNoSubfolders(layout_, number, bank, files, "Nothing was added.");
    // The system's lister, which stays on the card's own file system.
    SystemCardLister wholeCard;
    if (kinds.isNamedFiles)
        BankSendChecks::requireFileLimit(layout_,
                                         stick.audioFileCount(volume, wholeCard) + static_cast<std::int64_t>(channels.size()));
    // The rule is checked on the bank as it will be afterwards, so the voices already there count
    // together with the new ones.
    if (kinds.isVoiceFiles) {
        std::set<std::int64_t> voices = filled;
        voices.insert(channels.begin(), channels.end());
        BankSendChecks::requireVoiceOne(voices);
    }

    SendStaging staging(*this);
    std::vector<fs::path> staged;
    // The loop runs over channels, not sources, because there may be fewer channels. The same
    // index i ties together sources, channels and staged from here to the end of the copying.
    for (std::size_t i = 0; i < channels.size(); ++i)
        staged.push_back(staging.stage(sources[i], channels[i], std::to_string(channels[i]), kinds.isFileSlots));
    requireSpace(staging.bytes(), volume, files);

    // Created outside the try block so that the handler can still reach the record of what was
    // made and take it back.
    NewCardItems made(files);
    SlotDestinations destinations(layout_, files);
    try {
        for (std::size_t i = 0; i < channels.size(); ++i) {
            const std::int64_t channel = channels[i];
            if (kinds.isNamedFiles) {
                made.copy(staging.readFrom(staged[i]), destinations.namedFile(bank, sources[i].name, std::nullopt));
            } else if (kinds.isVoiceFiles) {
                made.copy(staging.readFrom(staged[i]), destinations.voiceFile(bank, channel, sources[i].name));
            } else if (!kinds.isFileSlots) {
                const fs::path channelFolder = SlotDestinations::channelFolder(bank, channel);
                made.makeFolders(channelFolder, false);
                made.copy(staging.readFrom(staged[i]), channelFolder / staged[i].filename());
            } else {
                made.copy(staging.readFrom(staged[i]), destinations.slotFile(bank, channel));
            }
        }
        // The flush belongs inside the try block: an error it raises as a DeviceSendError then
        // removes the new files, instead of reporting samples as added that may not have reached
        // the card.
        made.flush(volume);
    } catch (const DeviceSendError& error) {
        made.removeAll(volume);
        Log::squid().error("Adding to a bank failed; the new files were removed");
        // An exists error keeps its case for the caller; every other one is passed on as a failed
        // error with its message.
        if (error.which() == DeviceSendError::Case::exists) throw;
        throw DeviceSendError::failed(error.what());
    }
    Log::squid().info("Added " + std::to_string(channels.size()) + " samples to a bank");
    return channels;
}

}  // namespace velk
