/*
 * Guards that stop a send by throwing DeviceSendError; a guard that returns has found nothing to
 * refuse. They keep no state and write nothing, so a caller can run those it needs in front of its
 * first write. Some judge numbers the caller has already worked out, such as the file total after
 * the send, while others look at the bank folder on the card.
 */
#include "VelkCore/Features/Devices/Sending/BankSendChecks.hpp"

#include <string>

#include "VelkCore/Features/Devices/Cards/DeviceStick.hpp"
#include "VelkCore/Features/Devices/Drives/DeviceSendError.hpp"
#include "VelkCore/Features/Devices/Profiles/DeviceLayout.hpp"
#include "VelkCore/Features/Devices/Sending/CardFilesLister.hpp"
#include "VelkCore/Features/Devices/Sending/DeviceSender.hpp"
#include "VelkCore/Support/Files/Cards/CardFileManager.hpp"

namespace velk::BankSendChecks {

namespace fs = std::filesystem;

void requireBanks(const DeviceLayout& layout) {
    if (!layout.supportsBanks() || layout.slotsPerBank() < 1 || layout.bankLayout().bankNumbers.isEmpty())
        throw DeviceSendError::invalid("This device has no banks.");
}

void requireNoSubfolders(const DeviceLayout& layout, std::int64_t number, const fs::path& bank, CardFileManager& files,
                         std::string_view ending) {
    // Banks of the other kinds pass without a look at the card.
    const DeviceBankLayout kinds = layout.bankLayout();
    if (!kinds.isNamedFiles && !kinds.isVoiceFiles) return;
    CardFilesLister lister(files);
    if (DeviceStick(layout).hasSubfolders(bank, lister))
        throw DeviceSendError::invalid(layout.bankDisplayName(number) +
                                         " holds a subfolder, which the app does not manage for this device. " +
                                         std::string(ending));
}

void requireVoiceOne(const std::set<std::int64_t>& channels) {
    if (!channels.contains(1))
        throw DeviceSendError::invalid(
            "A kit needs a voice 1 sample, or the module will not open it. Add one on voice 1.");
}

// An absent limit lets any total through, and the limit itself still fits: with a limit of 100, a
// total of 100 passes and 101 is refused.
void requireFileLimit(const DeviceLayout& layout, std::int64_t total) {
    const auto limit = layout.maxTotalFiles();
    if (!limit || total <= *limit) return;
    throw DeviceSendError::invalid(layout.shortName() + " reads at most " + std::to_string(*limit) +
                                     " audio files on a card, and this send would make " + std::to_string(total) +
                                     ". Send fewer.");
}

void requireBankFolder(const fs::path& bank, const fs::path& volume, std::string_view shown, CardFileManager& files) {
    const CardFileManager::Kind kind = files.kind(bank);
    // Writing through a link would put the samples wherever it leads.
    if (kind == CardFileManager::Kind::link) {
        throw DeviceSendError::invalid(
            "A folder on this drive points somewhere else on this computer, so nothing was written. Format the "
            "drive or choose another one.");
    }
    if (kind != CardFileManager::Kind::folder) throw DeviceSendError::exists(std::string(shown));
    // The kind above covers only the bank itself; this call also gets the volume, so it can judge
    // the path between the two.
    DeviceSender::requireRealFolders(bank, volume);
}

}  // namespace velk::BankSendChecks
