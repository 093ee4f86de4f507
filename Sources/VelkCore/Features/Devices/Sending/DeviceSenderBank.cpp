// DeviceSender::sendBank: one whole bank written over whatever bank had
// its place. Checks and staging change nothing on the card; an old bank of
// folders or slot files is set aside whole, the new one made and read back
// after a flush, and only then does the old one go to the Trash under its
// own name and path. Banks of named or voice files are replaced file by
// file through the set-aside journal; reel devices go to `place`.

#include <fstream>
#include <iterator>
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
#include "VelkCore/Support/Files/Cards/CardFileManager.hpp"
#include "VelkCore/Support/Files/FreedesktopTrash.hpp"
#include "VelkCore/Support/Logging/Log.hpp"
#include "VelkCore/Support/Text/RandomUUID.hpp"
#include "VelkCore/Support/Text/UnicodeText.hpp"

namespace velk {

namespace fs = std::filesystem;

namespace {

// One sample between staging and writing. Gaps in the request are dropped when the list is built,
// so an entry's position in the list is not its channel; slot holds that number, counted from 1.
struct StagedSlot {
    std::int64_t slot = 0;
    fs::path file;      // the staged path, which names the copy
    fs::path readFrom;  // where its bytes are read
    // Becomes part of the file name on the card for named and voice files. Banks of channel
    // folders or slot files do not use it.
    std::string name;
};

// sendBank recognises a failed read-back by comparing the error's text with this constant, so it
// has to be thrown exactly as it stands, with nothing added.
constexpr const char* bankReadBackFailure = "The new bank did not read back as it was written";

// A move the layer reported as failed may still have happened.
bool bankMoved(CardFileManager& files, const fs::path& from, const fs::path& to) {
    try {
        files.moveItem(from, to);
        return true;
    } catch (const CardFileError& error) {
        Log::goingPast(Log::squid(), "moving a bank on the card", error);
        // Both halves are needed: the source must be gone and something must stand at the
        // destination. If either fails, the move counts as not made and the caller reports where
        // the old bank is.
        return files.kind(from) == CardFileManager::Kind::missing && files.kind(to) != CardFileManager::Kind::missing;
    }
}

// The audio files a named-file or voice bank holds now.
std::vector<fs::path> bankOldAudioFiles(const DeviceLayout& layout, const fs::path& bank, CardFileManager& files) {
    std::vector<fs::path> old;
    CardFilesLister lister(files);
    if (layout.bankLayout().isNamedFiles) {
        // Named files are listed by DeviceStick, and the names come back relative to the bank, so
        // the folder is put in front.
        for (const std::string& name : DeviceStick(layout).namedFiles(bank, lister)) old.push_back(bank / name);
        return old;
    }
    // For voice banks a file counts as audio when the layout can read a slot from its name. Other
    // files are left off the list and so are not replaced.
    const auto listed = files.contents(bank);
    if (!listed) return old;
    for (const std::string& name : *listed)
        if (layout.fileSlot(name)) old.push_back(bank / name);
    return old;
}

// A bank of named or voice files: written in place, replacing its audio
// files through the journal, or copied into a bank that is new.
void bankWriteNamed(const DeviceLayout& layout, const std::vector<StagedSlot>& staged, const fs::path& bank,
                    bool replacing, NewCardItems& made, CardFileManager& files, const fs::path& volume) {
    const bool voices = layout.bankLayout().isVoiceFiles;
    // Passed to uniqueStem for every sample of this bank, so that two samples whose cleaned names
    // are the same do not end up at one destination.
    std::set<std::string> used;
    // Listed before anything is written, so the new files cannot turn up among the old ones.
    const std::vector<fs::path> old = replacing ? bankOldAudioFiles(layout, bank, files) : std::vector<fs::path>{};
    std::vector<fs::path> destinations;
    // Works out every destination first. destinations[i] belongs to staged[i], and both branches
    // below rely on that order.
    for (const StagedSlot& sample : staged) {
        const std::string name = voices ? layout.slotFileName(sample.slot, sample.name)
                                        : DeviceSender::uniqueStem(layout.cleanFileStem(sample.name, "Sample"), used) +
                                              ".wav";
        destinations.push_back(bank / name);
    }
    // A new bank has nothing to set aside, so plain copies are enough. They are recorded in made,
    // which lets sendBank remove them if a later copy or the flush fails.
    if (!replacing) {
        for (std::size_t i = 0; i < staged.size(); ++i) made.copy(staged[i].readFrom, destinations[i]);
        made.flush(volume);
        return;
    }
    DeviceOverwrite journal(files, DeviceOverwrite::newStamp());
    try {
        // The whole list of old files goes with the first sample and the others get an empty list,
        // so no old file is handed to the journal twice. With three samples the calls receive old,
        // nothing and nothing. The old files therefore need not match the new ones in number or
        // name.
        for (std::size_t i = 0; i < staged.size(); ++i)
            journal.prepareFile(staged[i].file, destinations[i], i == 0 ? old : std::vector<fs::path>{},
                                staged[i].readFrom);
        journal.commit();
    } catch (const DeviceSendError&) {
        // Rollback returns the old files it could not put back. If that gives a sentence, it
        // replaces the first error, since where the user's samples are now matters more than why
        // the write failed. Otherwise the first error goes on unchanged.
        const std::vector<fs::path> stranded = journal.rollback();
        if (const auto sentence = DeviceOverwrite::strandedSentence(stranded, volume))
            throw DeviceSendError::failed(*sentence);
        throw;
    }
    // Reached only after a commit that did not throw. Before this point the journal can still roll
    // back.
    journal.finish();
}

// Reads in binary so the bytes compare exactly with what was written. A file that cannot be opened
// or read gives no value, which differs from an empty file, whose result is an empty string.
std::optional<std::string> bankReadText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return text;
}

}  // namespace

// The order is what protects the old bank: request checks, staging, space, checks of the place on
// the card, and setting aside last. Until then a throw needs no undoing. Returns the bank's
// folder, or the layout's root folder on devices that keep their samples as root files. Without
// replaceExisting, a bank that is already there is refused.
fs::path DeviceSender::sendBank(const DeviceBankRequest& request, const fs::path& volume,
                                    CardFileManager& files) const {
    // Request checks: nothing on the card is read yet.
    const DeviceBankLayout kinds = layout_.bankLayout();
    if (request.set) {
        // Only the first blocker is reported, even when the name has several.
        const DeviceNameReport report = layout_.checkSetName(*request.set, {}, std::nullopt);
        if (!report.blockers.empty()) throw DeviceSendError::invalid(report.blockers.front());
    }
    BankSendChecks::requireBanks(layout_);
    const std::optional<std::string> bankPath = layout_.bankPath(request.set, request.number);
    // The range excludes its upper bound, so the last bank that can be chosen is upperBound - 1,
    // and the message names that one.
    if (!bankPath || !kinds.bankNumbers.contains(request.number))
        throw DeviceSendError::invalid("Choose " + layout_.bankDisplayName(kinds.bankNumbers.lowerBound) + " to " +
                                         layout_.bankDisplayName(kinds.bankNumbers.upperBound - 1) + ".");
    // Empty positions count too, because a position stands for a channel. Samples at the first and
    // ninth position make a request of nine slots, not two.
    if (static_cast<std::int64_t>(request.slots.size()) > layout_.slotsPerBank())
        throw DeviceSendError::invalid("A bank holds " + std::to_string(layout_.slotsPerBank()) + " samples.");
    // A request may have slots and still be empty in every one of them, so the size alone does not
    // show that there is something to send.
    bool anySample = false;
    for (const auto& slot : request.slots) anySample = anySample || slot.has_value();
    if (!anySample) throw DeviceSendError::invalid("Add at least one sample.");
    requireVolume(volume, files);

    if (kinds.isRootFiles) {
        std::vector<DevicePlacedSource> placed;
        // Root files form a single bank, number 1. Positions turn into channels counted from 1:
        // samples at index 0 and 2 go to channels 1 and 3, and the gap is not sent.
        for (std::size_t i = 0; i < request.slots.size(); ++i)
            if (request.slots[i]) placed.push_back({*request.slots[i], {1, static_cast<std::int64_t>(i) + 1}});
        place(placed, std::nullopt, {}, volume, request.replaceExisting, files);
        return layout_.rootURL(volume);
    }

    // Staging on the computer.
    const bool inPlace = kinds.isNamedFiles || kinds.isVoiceFiles;
    // The staged bytes are read again when the bank is compared after the flush, so staging has to
    // live until the end of the writing.
    SendStaging staging(*this);
    std::vector<StagedSlot> staged;
    // Empty positions are skipped but still use up their number: a sample, a gap and a sample give
    // slots 1 and 3.
    for (std::size_t i = 0; i < request.slots.size(); ++i) {
        if (!request.slots[i]) continue;
        const auto n = static_cast<std::int64_t>(i) + 1;
        // Slot files and named files are always ".wav" on the card.
        const fs::path file = staging.stage(*request.slots[i], n, std::to_string(n), inPlace || kinds.isFileSlots);
        staged.push_back({n, file, staging.readFrom(file), request.slots[i]->name});
    }
    // Asks for the full size of the new bank and takes nothing off for the old one, because a bank
    // set aside stays on the card while the new one is written.
    requireSpace(staging.bytes(), volume, files);

    // Where the bank goes, and what is there now.
    CardFilesLister lister(files);
    const DeviceStick stick(layout_);
    const fs::path root = layout_.rootURL(volume);
    std::optional<fs::path> setFolder;
    if (request.set) {
        setFolder = stick.setURL(*request.set, volume, lister);
        // The limit matters only when this send would add a set. A set that is already on the card
        // can be written to even when the card is at its maximum.
        if (!setFolder && stick.read(volume, lister).namedSetCount() >= layout_.maxSets())
            throw DeviceSendError::tooManySets(layout_.maxSets());
    }
    fs::path bank;
    // An existing folder is used under the path it was found at. Only when none is found is the
    // path built from the layout, inside the set's folder if there is one, or inside the folder
    // the set would get.
    if (const auto found = stick.bankURL(request.set, request.number, volume, lister)) {
        bank = *found;
    } else {
        fs::path parent = root;
        if (setFolder) parent = *setFolder;
        else if (request.set) parent = root / layout_.setFolder(*request.set).value_or(std::string());
        bank = parent / layout_.bankFolder(request.number);
    }
    // Checked for a found path and a built one alike, before the bank is looked at, moved or
    // written.
    requireRealFolders(bank, volume);
    const bool existed = files.kind(bank) != CardFileManager::Kind::missing;
    if (existed) {
        if (!request.replaceExisting) throw DeviceSendError::bankExists(*bankPath);
        BankSendChecks::requireBankFolder(bank, volume, *bankPath, files);
        if (inPlace && stick.hasSubfolders(bank, lister))
            throw DeviceSendError::invalid(*bankPath +
                                             " holds a subfolder, which the app does not manage for this device. "
                                             "Nothing was changed.");
    }
    if (kinds.isNamedFiles && layout_.maxTotalFiles()) {
        // The system's lister, which stays on the card's own file system.
        SystemCardLister wholeCard;
        // The old bank's audio files are taken off because they will be replaced. With 100 files
        // on the card, 10 of them in this bank and 12 samples sent, the count checked is 100 - 10
        // + 12 = 102.
        const std::int64_t replaced = existed ? stick.audioFileCountIn(bank, wholeCard) : 0;
        BankSendChecks::requireFileLimit(
            layout_, stick.audioFileCount(volume, wholeCard) - replaced + static_cast<std::int64_t>(staged.size()));
    }
    if (kinds.isVoiceFiles) {
        std::set<std::int64_t> voices = existed ? std::set<std::int64_t>{} : stick.filledSlotNumbers(bank, lister);
        for (const StagedSlot& sample : staged) voices.insert(sample.slot);
        BankSendChecks::requireVoiceOne(voices);
    }

    // Setting the old bank aside is the last step before writing.
    std::optional<fs::path> aside;
    // Banks written in place are left where they are, since bankWriteNamed sets their audio files
    // aside one by one.
    if (existed && !inPlace) {
        // The random part keeps the name clear of a folder that an earlier send may have left
        // behind.
        const fs::path candidate = root / (".velk-old-" + randomUUIDString());
        try {
            files.moveItem(bank, candidate);
        } catch (const CardFileError& error) {
            // A move reported as failed that still happened counts as made.
            if (files.kind(bank) != CardFileManager::Kind::missing ||
                files.kind(candidate) == CardFileManager::Kind::missing)
                throw DeviceSendError::failed("Could not set the old " + *bankPath + " aside (" + error.what() +
                                                "). Nothing was changed.");
        }
        // From here on, a value in aside means the old bank is away from its place. The failure
        // handling below uses it to choose between removing the new bank and putting the old one
        // back.
        aside = candidate;
    }

    NewCardItems made(files);
    // Two layers: the inner handler undoes the work and words the message, and the outer one
    // settles which case the caller sees.
    try {
        try {
            if (inPlace) {
                if (!existed) made.makeFolders(bank, true);
                bankWriteNamed(layout_, staged, bank, existed, made, files, volume);
            } else {
                made.makeFolders(bank, true);
                std::vector<std::pair<fs::path, fs::path>> written;
                for (const StagedSlot& sample : staged) {
                    if (kinds.isFileSlots) {
                        const fs::path to = bank / layout_.slotFileName(sample.slot);
                        // The copy is compared later, after the flush, so its source and
                        // destination are kept in written for that loop.
                        made.copyUnread(sample.readFrom, to);
                        written.emplace_back(sample.readFrom, to);
                    } else {
                        const fs::path folder = bank / std::to_string(sample.slot);
                        made.makeFolders(folder, true);
                        // The name comes from the staged path, not from readFrom, which may be a
                        // different file that merely supplies the bytes.
                        const fs::path to = folder / sample.file.filename();
                        made.copyUnread(sample.readFrom, to);
                        written.emplace_back(sample.readFrom, to);
                    }
                }
                // Kept in a variable because the same text is compared with the file after the
                // flush.
                const std::string info = DeviceLayout::infoContents(request.name);
                if (!kinds.infoFile.empty()) made.write(bank / kinds.infoFile, info);
                // Read back from the card once everything is flushed to it.
                made.flush(volume);
                for (const auto& [from, to] : written) {
                    bool equal = false;
                    // An error while comparing leaves equal false, so a file that cannot be read
                    // back fails the bank just as a differing one does.
                    try {
                        equal = files.contentsEqual(from, to);
                    } catch (const CardFileError& error) {
                        Log::goingPast(Log::squid(), "reading a new bank back", error);
                    }
                    if (!equal) throw DeviceSendError::failed(bankReadBackFailure);
                }
                // A file that could not be read gives no value, which never equals the text, so
                // this also fails the bank.
                if (!kinds.infoFile.empty() && bankReadText(bank / kinds.infoFile) != info)
                    throw DeviceSendError::failed(bankReadBackFailure);
            }
            if (aside) {
                try {
                    // The folder now has its set-aside name, so the bank's own name and path are
                    // passed along with it.
                    FreedesktopTrash::trash(*aside, bank.filename().string(), bank, volume, files);
                } catch (const TrashError& error) {
                    // Turned into a DeviceSendError so that the handler below catches it: if the
                    // old bank cannot go to the Trash, the new one is removed and the old one is
                    // put back.
                    throw DeviceSendError::failed(error.what());
                }
            }
        } catch (const DeviceSendError& error) {
            const std::string what = error.what();
            const bool readBack = what == bankReadBackFailure;
            if (!aside) {
                // A bank replaced in place has already been rolled back by the journal in
                // bankWriteNamed. In the other cases nothing was there before, so what this call
                // made is removed.
                if (!(existed && inPlace)) made.removeAll(volume);
                Log::squid().error("Writing a bank failed; the partial bank was removed");
                if (readBack) throw DeviceSendError::failed(what + ", so it was removed.");
                throw;
            }
            made.removeAll(volume);
            // The old bank returns only to an empty place. If parts of the new bank could not be
            // removed, it stays under its set-aside name and the message says where to find it.
            if (files.kind(bank) == CardFileManager::Kind::missing && bankMoved(files, *aside, bank)) {
                try {
                    // A failed flush here is only logged, because the old bank is already back and
                    // the error to report is the one that stopped the write.
                    files.syncVolume(volume);
                } catch (const CardFileError& flushError) {
                    Log::goingPast(Log::squid(), "flushing the card after putting the old bank back", flushError);
                }
                Log::squid().error("Writing a bank failed; the old bank was put back");
                throw DeviceSendError::failed("The new bank could not be written, so the old one was put back. " +
                                                (readBack ? what + ", so the old one was put back." : what));
            }
            Log::squid().error("Writing a bank failed and the old bank is at " + aside->string());
            throw DeviceSendError::failed(
                "The new bank could not be written, and the old one could not be put back. It is in " +
                aside->filename().string() + " on the stick.");
        }
    } catch (const DeviceSendError& error) {
        // An exists error passes unchanged; the others leave as failed errors carrying the message
        // worded above.
        if (error.which() == DeviceSendError::Case::exists) throw;
        throw DeviceSendError::failed(error.what());
    }
    try {
        files.syncVolume(volume);
    } catch (const CardFileError& error) {
        // The bank is on the card; only the move to the Trash may be lost.
        Log::goingPast(Log::squid(), "flushing the card after moving the old bank to the Trash", error);
    }
    Log::squid().info("Wrote a bank of " + std::to_string(staged.size()) + " samples");
    return bank;
}

}  // namespace velk
