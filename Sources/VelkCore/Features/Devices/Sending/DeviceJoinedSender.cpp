/*
 * Turns samples into cued files and puts one in each bank on a single channel. The request is
 * checked first, then the samples are joined in a work folder on the computer, because the number
 * of joined files decides how many banks are needed. That number and the channels already filled
 * on the card go into a plan, and a blocking issue ends the send before the card is written to.
 * The writing is left to DeviceSender, which gets the same layout and notes.
 */
#include "VelkCore/Features/Devices/Sending/DeviceJoinedSender.hpp"

#include <map>
#include <set>
#include <system_error>
#include <utility>

#include "VelkCore/Features/Devices/Cards/DeviceStick.hpp"
#include "VelkCore/Features/Devices/DeviceContents.hpp"
#include "VelkCore/Features/Devices/Drives/DeviceSendError.hpp"
#include "VelkCore/Features/Devices/Sending/CardFilesLister.hpp"
#include "VelkCore/Features/Devices/Sending/DeviceSender.hpp"
#include "VelkCore/Features/Devices/Sending/DeviceSource.hpp"
#include "VelkCore/Features/Music/Join/JoinExporter.hpp"
#include "VelkCore/Support/Files/TempDirectory.hpp"
#include "VelkCore/Support/Text/Plural.hpp"
#include "VelkCore/Support/Text/RandomUUID.hpp"

namespace velk {

namespace fs = std::filesystem;

namespace {

// The joining's work folder, removed with this value.
struct JoinWorkFolder {
    fs::path path;
    ~JoinWorkFolder() {
        std::error_code ignored;
        // The error code form keeps a failed removal from throwing out of the destructor, which
        // would end the program.
        fs::remove_all(path, ignored);
    }
};

}  // namespace

DeviceJoinedSender::DeviceJoinedSender(DeviceLayout layout, std::shared_ptr<DeviceSendNotes> notes)
    : layout_(std::move(layout)), notes_(std::move(notes)) {}

std::vector<DeviceSlot> DeviceJoinedSender::send(const std::vector<JoinSource>& sources, const Request& request,
                                                 const fs::path& volume, CardFileManager& files) const {
    if (sources.empty()) throw DeviceSendError::invalid("Add at least one sample.");
    if (!layout_.bankLayout().slotNumbers.contains(request.channel))
        throw DeviceSendError::invalid("A bank has channels 1 to " + std::to_string(layout_.slotsPerBank()) + ".");
    const std::optional<JoinSettings> settings = layout_.joinSettings();
    if (!settings)
        throw DeviceSendError::invalid(layout_.name() +
                                         " does not read cue points, so samples cannot be joined for it.");

    // Must live until the send returns, since placing reads the joined files from this folder. The
    // random part of the name keeps two joins under one root apart.
    const JoinWorkFolder work{request.workFolder.value_or(TempDirectory::root()) /
                              ("velk-squid-join-" + randomUUIDString())};
    const std::vector<JoinedOutput> joined =
        JoinExporter::exportWithRegions(sources, *settings, request.name, work.path, request.matchLevels);

    CardFilesLister lister(files);
    // Filled channels by bank number. It stays empty when the card has no such set, so the plan
    // then sees no channel as taken.
    std::map<std::int64_t, std::set<std::int64_t>> filled;
    const DeviceContents contents = DeviceStick(layout_).read(volume, lister);
    if (const DeviceSet* set = contents.set(request.set)) {
        for (const DeviceBank& bank : set->banks) filled[bank.number] = bank.filled;
    }
    const DeviceChannelPlan plan =
        DeviceChannelPlan::make(std::vector<std::optional<std::int64_t>>(joined.size()),
                                DeviceChannelRule::sameChannel(request.channel), request.firstBank, filled, layout_,
                                false, {}, std::nullopt);
    // Issues that do not block are passed over; the first that does ends the send while the card
    // has only been read.
    for (const DevicePlanIssue& issue : plan.issues) {
        if (!issue.isBlocking()) continue;
        throw DeviceSendError::invalid(
            "Joining makes " +
            Plural::count(static_cast<std::int64_t>(joined.size()), "%lld file", "%lld files") + ". " +
            issue.message());
    }

    std::vector<DevicePlacedSource> placed;
    std::vector<DeviceSlot> slots;
    std::map<std::int64_t, std::string> bankNames;
    for (std::size_t i = 0; i < joined.size(); ++i) {
        const DeviceSlot slot = plan.slots[i].value_or(DeviceSlot{});
        DeviceSource source;
        source.file = joined[i].url;
        source.name = joined[i].url.stem().string();
        source.category = request.category;
        source.keepAudio = true;
        placed.push_back({std::move(source), slot});
        slots.push_back(slot);
        bankNames[slot.bank] = request.bankName;
    }
    // The true lets a filled channel be replaced instead of refusing the send. If placing throws,
    // no slots are answered.
    DeviceSender(layout_, notes_).place(placed, request.set, bankNames, volume, true, files);
    return slots;
}

}  // namespace velk
