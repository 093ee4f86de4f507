// The send sheet's item list: its rows as drawn from the channel plan, and
// the edits of the send being prepared.
#include "VelkStudio/Coordination/DeviceSheets/DeviceSendSheetModel.hpp"

#include <cmath>

#include "VelkCore/Features/Devices/Sending/SendTarget.hpp"
#include "VelkCore/Model/Editing/SampleEdit.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/State/Devices/DevicesState.hpp"
#include "VelkCore/Support/Text/Plural.hpp"

namespace velk {

namespace {

using Tone = DeviceSendItemRow::ChannelTone;

// Tells whether an issue concerns this exact bank and channel. The flag picks the family asked
// about: with it, duplicate and taken channels match; without it, only overwritten ones do. Other
// kinds of issue never mark a row.
bool issueNames(const DevicePlanIssue& issue, const DeviceSlot& slot, bool conflicts) {
    return std::visit(
            [&](const auto& kind) {
                using Kind = std::decay_t<decltype(kind)>;
                if constexpr (std::is_same_v<Kind, DevicePlanIssue::DuplicateChannel> ||
                              std::is_same_v<Kind, DevicePlanIssue::ChannelTaken>)
                    return conflicts && kind.bank == slot.bank && kind.channel == slot.channel;
                else if constexpr (std::is_same_v<Kind, DevicePlanIssue::OverwritesChannel>)
                    return !conflicts && kind.bank == slot.bank && kind.channel == slot.channel;
                else return false;
            },
            issue.value);
}

}  // namespace

// Builds everything the list draws in one pass from the session's items and the channel plan.
// Three cases shape the rows: a send to the pool has no channels, a joined send numbers its rows,
// and a send to banks shows the channel of each sample unless the banks hold named files.
DeviceSendItemsShown DeviceSendSheetModel::items() const {
    const Facts known = facts();
    const DeviceBankLayout banks = known.layout.bankLayout();
    const DevicesState& devices = host_->devices();
    const std::vector<std::int64_t> ids = devices.sendItems();
    const auto picks = devices.sendChannels();
    const bool joined = joining();
    const bool toBanks = !fields.toPool && !joined;
    const bool placesChannels = toBanks && !banks.isNamedFiles;
    static const DeviceChannelPlan noPlan;
    // A pool send gets an empty plan, so none of the slot and issue code below has anything to
    // work on. The plan is held by reference and must not be rebuilt while this loop runs.
    const DeviceChannelPlan& plan = fields.toPool ? noPlan : planInPlace();

    DeviceSendItemsShown shown;
    shown.reels = banks.isRootFiles;
    std::set<std::int64_t> planned;
    for (const auto& slot : plan.slots)
        if (slot) planned.insert(slot->bank);
    // Slots in banks 3 and 4 give every placed row a bank label; slots all in bank 3 give none,
    // since the label would say the same on each row.
    const bool multipleBanks = planned.size() > 1;
    const std::optional<double> longest = known.layout.maxSeconds();

    std::int64_t found = 0;
    for (std::size_t index = 0; index < ids.size(); ++index) {
        DeviceSendItemRow row;
        row.id = ids[index];
        // A sample can be in the send and no longer have a record. Its row stays, marked missing,
        // so that the user can see and remove it, but it is left out of the count.
        const SampleRecord* record = host_->sampleRecord(row.id);
        row.missing = record == nullptr;
        row.name = record ? record->name : std::string("Missing sample");
        if (record) ++found;
        // Positions count from 1: the row at index 0 is shown as 1.
        if (joined) row.position = static_cast<std::int64_t>(index) + 1;
        // Plan slots stand in the same order as the session's items, so the index joins them. The
        // bound matters when the plan has fewer slots than there are items.
        if (placesChannels && index < plan.slots.size()) row.slot = plan.slots[index];
        // A row without a slot where channels are placed means the plan found no room for it; in
        // the pool and joined cases a missing slot is normal and says nothing.
        row.notSent = placesChannels && !row.slot;
        if (const auto pick = picks.find(row.id); pick != picks.end()) row.picked = pick->second;
        row.hasMenu = placesChannels;
        row.channelText = row.slot ? std::to_string(row.slot->channel) : std::string("\u2013");
        row.channelTone = row.picked ? Tone::picked : Tone::automatic;
        if (row.slot) {
            // All issues are gone through because one slot may be named by several. A conflict
            // outranks an overwrite, and both replace the picked or automatic tone set above.
            bool conflict = false;
            bool overwrite = false;
            for (const DevicePlanIssue& issue : plan.issues) {
                conflict = conflict || issueNames(issue, *row.slot, true);
                overwrite = overwrite || issueNames(issue, *row.slot, false);
            }
            if (conflict) row.channelTone = Tone::conflict;
            else if (overwrite) row.channelTone = Tone::overwrite;
            if (placesChannels && multipleBanks) row.bankLabel = row.slot->bank;
        }
        // Warns about samples the device would cut. With a limit of 10.7 seconds, a sample of 12
        // seconds reads "cut at 10 s", as the limit is rounded down; one of exactly 10.7 gets no
        // note. A trim that holds for the sample's length also leaves the note out.
        if (record && longest && record->duration > *longest) {
            const auto trim = host_->trim(row.id);
            if (!trim || !trim->clamped(record->duration))
                row.lengthNote = "cut at " + std::to_string(static_cast<std::int64_t>(std::floor(*longest))) + " s";
        }
        shown.rows.push_back(std::move(row));
    }

    // Counts the samples that were found, so five rows with one missing read as four samples.
    shown.count = Plural::count(found, "%lld sample", "%lld samples");
    if (!ids.empty()) {
        if (fields.toPool || joined || banks.isNamedFiles) shown.hint = "Drag to reorder";
        else if (banks.isRootFiles) shown.hint = "Click a reel to change; drag to reorder";
        else shown.hint = "Click a channel to change; drag to reorder";
    }
    shown.emptyText = "Drag samples here or add below";
    if (!fields.toPool) shown.issues = plan.orderedIssues();
    // The list gives up height when there are issues to show beside it.
    shown.listHeight = !fields.toPool && !plan.issues.empty() ? 112 : 200;
    if (banks.isRootFiles) shown.menuHelp = "Reel on the module. Choose another, or Automatic to follow the order.";
    else if (multipleBanks)
        shown.menuHelp = "Channel on the first bank. Choose another, or Automatic to follow the order.";
    else shown.menuHelp = "Channel on the module. Choose another, or Automatic to follow the order.";
    if (placesChannels) {
        shown.automaticTitle = banks.isRootFiles ? "Automatic Reels" : "Automatic Channels";
        shown.automaticHelp = banks.isRootFiles
                                      ? "Forgets the reels you picked and places the samples in list order again."
                                      : "Forgets the channels you picked and places the samples in list order again.";
        // With nothing picked, every channel already follows the order and there is nothing to
        // forget.
        shown.automaticEnabled = !picks.empty();
    }
    return shown;
}

// The road for every edit of the send in this file. The session is copied, changed and stored back
// whole, so the device state sees one finished change rather than steps of it. Without a session
// the change is not run.
void DeviceSendSheetModel::editSession(const std::function<void(DeviceSendSession&)>& change) {
    DevicesState& devices = host_->devices();
    std::optional<DeviceSendSession> session = devices.sendSession();
    if (!session) return;
    change(*session);
    devices.setSendSession(std::move(session));
    // Comes after the session is stored, because it must judge the problem against the edited
    // send, not the one before.
    keepProblemWhileSummaryHolds();
}

void DeviceSendSheetModel::moveItems(const std::set<std::int64_t>& offsets, std::int64_t toOffset) {
    editSession([&](DeviceSendSession& session) { session.move(offsets, toOffset); });
}

// An empty list returns before the session is touched, so adding nothing does not count as an
// edit.
void DeviceSendSheetModel::addItems(const std::vector<std::int64_t>& ids) {
    if (ids.empty()) return;
    editSession([&](DeviceSendSession& session) { session.add(ids); });
}

// The session is checked before the host is asked for library samples, so files dropped with no
// send in preparation cause no lookup at all. Files that give no samples end in addItems as an
// empty list.
void DeviceSendSheetModel::dropFiles(const std::vector<std::filesystem::path>& files) {
    if (!host_->devices().sendSession()) return;
    addItems(host_->librarySamples(files));
}

void DeviceSendSheetModel::addSelected() { addItems(host_->actionTargets()); }

void DeviceSendSheetModel::addFromDrums() { addItems(host_->drumTrackSamples()); }

// Reads the same list that addSelected hands on, so the two agree on whether there is anything to
// add.
bool DeviceSendSheetModel::canAddSelected() const { return !host_->actionTargets().empty(); }

bool DeviceSendSheetModel::canAddFromDrums() const { return !host_->drumTrackSamples().empty(); }

void DeviceSendSheetModel::removeItem(std::int64_t id) {
    editSession([&](DeviceSendSession& session) { session.remove(id); });
}

void DeviceSendSheetModel::pickChannel(std::optional<std::int64_t> channel, std::int64_t id) {
    editSession([&](DeviceSendSession& session) { session.setChannel(channel, id); });
}

void DeviceSendSheetModel::useAutomaticChannels() {
    editSession([](DeviceSendSession& session) { session.useAutomaticChannels(); });
}

}  // namespace velk
