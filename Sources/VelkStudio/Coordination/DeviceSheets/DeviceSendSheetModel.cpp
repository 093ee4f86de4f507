/*
 * Holds the choices of the send sheet and turns them into a plan for the device. The fields are
 * what the user chose; the device, its contents, the layout and the set are gathered by facts(),
 * and bank figures and the channel plan are kept on top of that until a field or a device value
 * changes. configure() fills the fields from the target the sheet was opened for, and the smaller
 * choosing methods put them right again when a drive, set or bank no longer fits. send() fixes the
 * plan at the press and finished() takes the answer.
 */
#include "VelkStudio/Coordination/DeviceSheets/DeviceSendSheetModel.hpp"

#include <algorithm>

#include "VelkCore/Features/Devices/Cards/DevicePlaces.hpp"
#include "VelkCore/State/Devices/DevicesState.hpp"
#include "VelkCore/Support/Concurrency/MainQueue.hpp"
#include "VelkCore/Support/State/Preferences.hpp"
#include "VelkStudio/Composition/Values/DeviceLastDestination.hpp"
#include "VelkStudio/Coordination/DeviceSheets/DeviceSheetPaths.hpp"

namespace velk {

namespace {

namespace C = DeviceSheetChoices;
namespace Paths = DeviceSheetPaths;

// Lists a folder before its children, so the first path is always a top folder. Each folder brings
// its own full path, and none has to be built up on the way down.
void walkPoolFolders(const std::vector<DevicePoolFolder>& folders, std::vector<std::vector<std::string>>& paths) {
    for (const DevicePoolFolder& folder : folders) {
        paths.push_back(folder.path);
        walkPoolFolders(folder.children, paths);
    }
}

// One lasting empty value, so contents() can return a reference, and the same address each time,
// when there is no drive or its contents are not known.
const DeviceContents& noContents() {
    static const DeviceContents empty;
    return empty;
}

}  // namespace

DeviceSendSheetModel::DeviceSendSheetModel(std::shared_ptr<DeviceSheetHost> host, std::function<void()> dismiss)
    : host_(std::move(host)), dismiss_(std::move(dismiss)) {}

// ---- Derived values -----------------------------------------------------------

const DeviceProfile& DeviceSendSheetModel::device() const { return deviceInPlace(); }

// The same choice as connectedProfiles().front(), without copying every
// connected profile on each read.
const DeviceProfile& DeviceSendSheetModel::deviceInPlace() const {
    const DevicesState& devices = host_->devices();
    // A send in preparation fixes the device, whatever is plugged in.
    if (devices.sendSession()) return devices.sendSession()->device();
    const auto& present = devices.drives();
    // Registry order decides, not the order of the drives: with profiles A, B and drives of B, A,
    // the answer is A. The default device stands in when nothing is connected, so there is always
    // a profile to lay out.
    for (const DeviceProfile& profile : devices.registry().profiles)
        for (const DeviceDrive& each : present)
            if (each.device.id == profile.id) return profile;
    return DeviceProfile::defaultDevice();
}

std::vector<DeviceDrive> DeviceSendSheetModel::drives() const {
    const std::string& id = deviceInPlace().id;
    std::vector<DeviceDrive> listed;
    for (const DeviceDrive& drive : host_->devices().drives())
        if (drive.device.id == id) listed.push_back(drive);
    return listed;
}

// The chosen ID may belong to a drive that has gone, so a set ID does not promise a drive.
std::optional<DeviceDrive> DeviceSendSheetModel::drive() const {
    if (!fields.driveID) return std::nullopt;
    return host_->devices().drive(*fields.driveID);
}

// The layout is owned by keptFacts_, which is why the reference survives the temporary Facts. It
// lasts until the facts are rebuilt, so it should not be held across a change of device, drive or
// set.
const DeviceLayout& DeviceSendSheetModel::layout() const { return *facts().madeLayout; }

const DeviceContents& DeviceSendSheetModel::contents() const {
    if (!fields.driveID) return noContents();
    const auto& all = host_->devices().contents();
    const auto found = all.find(*fields.driveID);
    return found == all.end() ? noContents() : found->second;
}

std::optional<std::string> DeviceSendSheetModel::chosenSet() const {
    return std::visit(
            [&](const auto& choice) -> std::optional<std::string> {
                using Kind = std::decay_t<decltype(choice)>;
                // A new set answers with the typed name, even an empty one, and the default set
                // with no name. If the typed name is already on the drive, the set lookup finds
                // that set.
                if constexpr (std::is_same_v<Kind, C::DefaultSet>) return std::nullopt;
                else if constexpr (std::is_same_v<Kind, C::NewSet>) return fields.newSetName;
                else return choice.name;
            },
            fields.setChoice);
}

// The device and the contents are looked up on every read, so a view
// tracking its reads still follows them; only the layout and the set
// lookup (a case-blind compare of every set name) are kept.
DeviceSendSheetModel::Facts DeviceSendSheetModel::facts() const {
    const DeviceProfile& profile = deviceInPlace();
    const DeviceContents& read = contents();
    std::optional<std::string> set = chosenSet();
    // The addresses tell another device or drive from the one before, and the watch tells when a
    // value changed in place at the same address. The chosen set is compared by name because it
    // comes from the fields, which the watch does not follow.
    const bool current = keptFacts_ && keptFacts_->watch.isActive() && keptFacts_->device == &profile &&
                         keptFacts_->contents == &read && keptFacts_->chosenSet == set;
    if (!current) {
        KeptFacts made;
        // The reads inside the tracked closure exist only to be noted by the watch; their results
        // are not needed. Without them a change of the device state would leave old facts in use.
        made.watch = Observation::track(
                [&] {
                    (void)deviceInPlace();
                    (void)contents();
                },
                [] {});
        made.device = &profile;
        made.contents = &read;
        made.chosenSet = set;
        made.layout = std::make_shared<const DeviceLayout>(profile);
        made.set = read.set(set);
        keptFacts_ = std::move(made);
    }
    return Facts{profile, keptFacts_->layout, *keptFacts_->layout, &read, std::move(set), keptFacts_->set};
}

std::vector<DevicePoolFolder> DeviceSendSheetModel::poolFolders(const Facts& facts) const {
    // Where each set has its own pool, an unknown set, such as one still to be made, has no
    // folders yet; it must not fall back to the folders of the drive.
    if (facts.layout.poolLayout().poolIsPerSet) return facts.set ? facts.set->poolFolders : std::vector<DevicePoolFolder>{};
    return facts.contents->poolFolders;
}

std::vector<DevicePoolFolder> DeviceSendSheetModel::poolFolders() const { return poolFolders(facts()); }

std::vector<std::vector<std::string>> DeviceSendSheetModel::poolFolderPaths() const {
    std::vector<std::vector<std::string>> paths;
    walkPoolFolders(poolFolders(), paths);
    return paths;
}

// Checks the typed name against the named sets on the drive; an unnamed set cannot clash and is
// left out.
DeviceNameReport DeviceSendSheetModel::setReport() const {
    std::vector<std::string> existing;
    for (const DeviceSet& set : contents().sets)
        if (set.name) existing.push_back(*set.name);
    return layout().checkSetName(fields.newSetName, existing, std::nullopt);
}

// Finds a bank only if it is already in the chosen set; a set that is not on the drive has none.
std::optional<DeviceBank> DeviceSendSheetModel::existingBank(const Facts& facts, std::int64_t number) const {
    if (!facts.set) return std::nullopt;
    for (const DeviceBank& bank : facts.set->banks)
        if (bank.number == number) return bank;
    return std::nullopt;
}

std::optional<DeviceBank> DeviceSendSheetModel::existingBank(std::int64_t number) const {
    return existingBank(facts(), number);
}

std::optional<DeviceBank> DeviceSendSheetModel::existingBank() const { return existingBank(fields.bankNumber); }

// True for every arrangement other than one bank, the joined one included, so joining() has to be
// asked first where the two are treated differently.
bool DeviceSendSheetModel::followingBanks(const Facts& facts) const {
    return !fields.toPool && !facts.layout.bankLayout().isRootFiles && fields.arrangement != DeviceArrangement::oneBank;
}

bool DeviceSendSheetModel::followingBanks() const { return followingBanks(facts()); }

bool DeviceSendSheetModel::joining() const {
    return !fields.toPool && !layout().bankLayout().isRootFiles && fields.arrangement == DeviceArrangement::joined;
}

// Samples go in beside what the bank already holds: the bank exists, the send stays in it and the
// user did not ask to replace it.
bool DeviceSendSheetModel::adding() const {
    const Facts known = facts();
    return !fields.toPool && !followingBanks(known) && existingBank(known, fields.bankNumber) && !fields.replace;
}

// Every value kept here is read again on each read of the sheet, so a
// view tracking its reads still follows the same device values.
DeviceSendSheetModel::Kept& DeviceSendSheetModel::kept() const {
    (void)facts();
    // All fields are compared, so an edit to any one of them drops the whole entry, the channel
    // plan with it.
    if (kept_ && kept_->watch.isActive() && kept_->fields == fields) return *kept_;
    Kept made;
    made.fields = fields;
    made.watch = Observation::track(
            [&] {
                // facts() is read again inside the tracking so that the device values used here
                // belong to this entry's own watch.
                const Facts read = facts();
                // Two folders reading as one number on a hand-edited card: the first stays.
                if (read.set)
                    for (const DeviceBank& bank : read.set->banks) made.filled.emplace(bank.number, bank.filled);
                // Only where banks hold named files does a bank with subfolders count as unusable.
                if (read.layout.bankLayout().isNamedFiles && read.set)
                    for (const DeviceBank& bank : read.set->banks)
                        if (bank.hasSubfolders) made.unusable.insert(bank.number);
                // Works out how many more files the card can take. With a limit of 100 and 90
                // used, 10 are left; replacing a bank that holds 6 gives those back and makes 16.
                // A card over its limit reads as 0, not less. For a device without a limit the
                // room stays unset, which is not the same as 0.
                if (read.device.banks && read.device.banks->maxTotalFiles) {
                    std::int64_t used = 0;
                    for (const DeviceSet& set : read.contents->sets)
                        for (const DeviceBank& bank : set.banks) used += bank.filledSlots();
                    std::int64_t givenBack = 0;
                    // Files are given back only when one bank is replaced; a send that follows on
                    // through banks replaces nothing.
                    if (fields.replace && !followingBanks(read))
                        if (const auto bank = existingBank(read, fields.bankNumber)) givenBack = bank->filledSlots();
                    made.room = std::max<std::int64_t>(0, *read.device.banks->maxTotalFiles - used + givenBack);
                }
            },
            [] {});
    kept_ = std::move(made);
    return *kept_;
}

const std::map<std::int64_t, std::set<std::int64_t>>& DeviceSendSheetModel::filledBanks() const {
    return kept().filled;
}

const std::set<std::int64_t>& DeviceSendSheetModel::unusableBanks() const { return kept().unusable; }

std::optional<std::int64_t> DeviceSendSheetModel::cardRoom() const { return kept().room; }

// Gives one entry for each slot the plan must find: the channel the user picked, or none where the
// plan may choose.
std::vector<std::optional<std::int64_t>> DeviceSendSheetModel::planOverrides(const Facts& known) const {
    std::vector<std::optional<std::int64_t>> overrides;
    if (!fields.toPool && !known.layout.bankLayout().isRootFiles && fields.arrangement == DeviceArrangement::joined) {
        // A joined send asks for as many slots as the host estimates, with no picks. The floor of
        // 0 guards the cast, since a negative estimate would become an enormous size.
        overrides.resize(static_cast<std::size_t>(std::max<std::int64_t>(0, host_->deviceJoinEstimate(known.device))));
    } else {
        const DevicesState& devices = host_->devices();
        const auto channels = devices.sendChannels();
        for (const std::int64_t id : devices.sendItems()) {
            const auto picked = channels.find(id);
            overrides.push_back(picked == channels.end() ? std::nullopt : std::optional(picked->second));
        }
    }
    return overrides;
}

const DeviceChannelPlan& DeviceSendSheetModel::channelPlan() const { return planInPlace(); }

const DeviceChannelPlan& DeviceSendSheetModel::planInPlace() const {
    Kept& made = kept();
    const Facts known = facts();
    std::vector<std::optional<std::int64_t>> overrides = planOverrides(known);
    // The entry already covers fields and device values, so the overrides are the one input left
    // to compare. Swapping two samples without picks gives equal overrides and rightly the same
    // plan, because slots go by position and not by sample.
    if (made.plan && made.planOverrides == overrides) return *made.plan;
    const bool following = followingBanks(known);
    const DeviceChannelRule rule =
            following ? DeviceChannelRule::sameChannel(fields.standardChannel) : DeviceChannelRule::fillBanks();
    // Replacing is masked when the send follows on through banks, so a tick left over from the
    // one-bank arrangement has no effect. plan() masks it the same way, and the two must stay
    // alike.
    made.plan = DeviceChannelPlan::make(overrides, rule, fields.bankNumber, made.filled, known.layout,
                                        fields.replace && !following, made.unusable, made.room);
    made.planOverrides = std::move(overrides);
    return *made.plan;
}

// Banks the plan uses less those the set already has: slots in 4 and 5 with bank 4 on the drive
// leave 5. If the set is not there yet, every bank used is new.
std::set<std::int64_t> DeviceSendSheetModel::createdBanks() const {
    const Facts known = facts();
    std::set<std::int64_t> created;
    for (const auto& slot : planInPlace().slots)
        if (slot) created.insert(slot->bank);
    if (known.set)
        for (const DeviceBank& bank : known.set->banks) created.erase(bank.number);
    return created;
}

bool DeviceSendSheetModel::tooManySets() const {
    if (!std::holds_alternative<C::NewSet>(fields.setChoice)) return false;
    const DeviceProfile& profile = deviceInPlace();
    // A profile without banks allows 0 sets, so a new set is always one too many there. With a
    // limit of 4, three named sets leave room and four do not.
    const std::int64_t maxSets = profile.banks ? profile.banks->maxSets : 0;
    return contents().namedSetCount() >= maxSets;
}

std::vector<std::string> DeviceSendSheetModel::typedPoolFolder() const {
    std::vector<std::string> names;
    // Trims spaces and tabs from each piece and drops pieces with nothing else in them: " Drums "
    // becomes "Drums", and a piece of two spaces disappears. Spaces inside a name stay.
    for (const std::string& piece : Paths::slashPieces(fields.newPoolFolder)) {
        const std::size_t first = piece.find_first_not_of(" \t");
        if (first == std::string::npos) continue;
        const std::size_t last = piece.find_last_not_of(" \t");
        names.push_back(piece.substr(first, last - first + 1));
    }
    return names;
}

std::string DeviceSendSheetModel::poolSubfolder() const {
    if (const auto* existing = std::get_if<C::ExistingFolder>(&fields.poolChoice)) return existing->path;
    if (std::holds_alternative<C::PoolTop>(fields.poolChoice)) return {};
    // A typed folder goes through the layout's own path rules, so the text here can differ from
    // what was typed. An existing folder's path is passed on as it is.
    return Paths::pathText(layout().poolPath(fields.newPoolFolder));
}

// ---- Actions ------------------------------------------------------------------

const DevicePoolFolder* DeviceSendSheetModel::findPoolFolder(const Facts& known,
                                                               const std::vector<std::string>& path) const {
    if (known.layout.poolLayout().poolIsPerSet) return known.set ? known.set->poolFolder(path) : nullptr;
    return known.contents->poolFolder(path);
}

// Order matters here. The drive comes first because contents and facts are read through it, the
// set comes before the pool folder because the folder may be looked up inside that set, and the
// pinned bank is stored before pickFreeBank reads it.
void DeviceSendSheetModel::configure() {
    const DeviceTarget target = host_->deviceTarget();
    if (target.drive) {
        fields.driveID = target.drive;
    } else {
        const auto listed = drives();
        fields.driveID = listed.empty() ? std::nullopt : std::optional(listed.front().id());
    }
    const DeviceProfile profile = device();
    const DeviceLayout made = profile.layout();
    fields.bankNumber = made.bankLayout().bankNumbers.lowerBound;
    keepKitText();
    // A device without banks starts on the pool even if the target did not ask for it. The next
    // line has the last word: without pool support the send is never to the pool.
    fields.toPool = target.pool || !profile.supportsBanks();
    if (!profile.supportsPool()) fields.toPool = false;

    const DeviceContents& read = contents();
    // The target's set is taken only if it is on the drive. Failing that, a device with a pool in
    // each set needs a real set to look in, so its first one is chosen if it has a name.
    if (target.set && read.set(target.set)) {
        fields.setChoice = C::NamedSet{*target.set};
    } else if (made.poolLayout().poolIsPerSet && !read.sets.empty() && read.sets.front().name) {
        fields.setChoice = C::NamedSet{*read.sets.front().name};
    } else {
        fields.setChoice = C::DefaultSet{};
    }

    const auto pieces = Paths::slashPieces(target.poolFolder);
    if (pieces.empty()) {
        fields.poolChoice = C::PoolTop{};
    } else if (const DevicePoolFolder* found = findPoolFolder(facts(), pieces)) {
        fields.poolChoice = C::ExistingFolder{Paths::pathText(found->path)};
    } else {
        // The folder asked for is not there, so its path is offered as a new one to make.
        fields.poolChoice = C::NewFolder{};
        fields.newPoolFolder = Paths::pathText(pieces);
    }
    chooseAFolderIfPoolIsRoot();

    fields.pinnedBank = target.bank;
    // Remembered choices replace the arrangement and channel together; with nothing remembered
    // both keep the values they had.
    if (const auto remembered = DeviceArrangement::remembered(profile, host_->preferences())) {
        fields.arrangement = remembered->arrangement;
        fields.standardChannel = remembered->channel;
    }
    pickFreeBank();
}

// Measures the loose files on the chosen drive, for layouts that limit the total bytes. The figure
// is 0 until the answer comes.
void DeviceSendSheetModel::readStickBytes() {
    const auto chosen = drive();
    const std::shared_ptr<const DeviceLayout> made = facts().madeLayout;
    if (!made->poolLayout().maxTotalBytes || !chosen) {
        // The running job is cancelled before the figure is cleared, so the count of an earlier
        // drive is not left to fill it in again.
        stickJob_.cancel();
        fields.stickBytes = 0;
        return;
    }
    // The figure of the drive chosen before is no answer for this one.
    fields.stickBytes = 0;
    std::shared_ptr<DeviceSheetHost> host = host_;
    // The counting closure works on captured copies and shares ownership of the layout, so the
    // layout stays valid even if the facts are rebuilt meanwhile. The fields are written in the
    // second closure only.
    stickJob_.start(
            host_->queue(),
            [host, made, volume = chosen->url()](const TaskHandle&) { return host->looseFileBytes(*made, volume); },
            [this](std::int64_t bytes) {
                fields.stickBytes = bytes;
                notify();
            });
}

void DeviceSendSheetModel::chooseSetIfNeeded() {
    const Facts known = facts();
    if (!known.layout.poolLayout().poolIsPerSet) return;
    // A choice stands only when it has a name and that set is on the drive. Otherwise the first
    // set is taken by name, or the default set if there is none or it has no name.
    if (known.chosenSet && known.set) return;
    const auto& sets = known.contents->sets;
    if (!sets.empty() && sets.front().name) fields.setChoice = C::NamedSet{*sets.front().name};
    else fields.setChoice = C::DefaultSet{};
}

void DeviceSendSheetModel::pickFreeBank() {
    // A wish to replace was made for the bank chosen before and must not carry over to another
    // one.
    fields.replace = false;
    const Facts known = facts();
    // The pinned bank is kept if it exists and has at least one free slot, even though it is
    // partly filled. A full one is passed over for the search below.
    if (fields.pinnedBank)
        if (const auto pinned = existingBank(known, *fields.pinnedBank); pinned && pinned->freeSlots() >= 1) {
            fields.bankNumber = *fields.pinnedBank;
            keepKitText();
            return;
        }
    // A number with no bank behind it is already free, so the present choice stays.
    if (!existingBank(known, fields.bankNumber)) return;
    const auto free = known.contents->freeBankNumbers(known.chosenSet, known.layout);
    // When no bank is free the number stays on the filled bank; as replacing is off by now, the
    // send would add to it.
    if (free.empty()) return;
    fields.bankNumber = free.front();
    keepKitText();
}

// Checks an existing folder again after the drive or set may have changed. One that can no longer
// be found falls back to the top, and the last step moves on from there where the top is not
// allowed.
void DeviceSendSheetModel::keepPoolChoice() {
    const auto* existing = std::get_if<C::ExistingFolder>(&fields.poolChoice);
    if (!existing) return;
    const Facts known = facts();
    if (known.layout.poolLayout().poolIsPerSet && !known.set) {
        fields.poolChoice = C::PoolTop{};
    } else if (!findPoolFolder(known, Paths::slashPieces(existing->path))) {
        fields.poolChoice = C::PoolTop{};
    }
    chooseAFolderIfPoolIsRoot();
}

void DeviceSendSheetModel::chooseAFolderIfPoolIsRoot() {
    const Facts known = facts();
    const DeviceLayout& made = known.layout;
    // Where the pool lies at the root and is not made of loose files, the top cannot be the place
    // to send to. The first folder listed is taken instead, or a new one if there are none. Any
    // other choice is left alone.
    if (!made.poolLayout().poolAtRoot || made.poolIsLooseFiles()) return;
    if (!std::holds_alternative<C::PoolTop>(fields.poolChoice)) return;
    const auto paths = poolFolderPaths();
    if (paths.empty()) fields.poolChoice = C::NewFolder{};
    else fields.poolChoice = C::ExistingFolder{Paths::pathText(paths.front())};
}

void DeviceSendSheetModel::keepKitText() {
    const Facts known = facts();
    const DeviceLayout& made = known.layout;
    if (!made.usesLetterNumberBanks()) return;
    // Text that already reads as the chosen bank is kept as the user wrote it; it is rewritten
    // only when it stands for another bank or for none.
    if (made.bankNumber(fields.kitText) == fields.bankNumber) return;
    fields.kitText = made.bankFolder(fields.bankNumber);
}

// The pool is asked about first, since the bank fields keep their values while it is chosen.
// Joined comes before the general bank case because followingBanks() is true for it too.
DevicePlan DeviceSendSheetModel::plan() const {
    const auto set = chosenSet();
    if (fields.toPool) return DevicePlanCases::Pool{set, poolSubfolder()};
    if (joining())
        return DevicePlanCases::Joined{set, fields.bankNumber, fields.standardChannel, fields.bankName, fields.joinName};
    const bool following = followingBanks();
    return DevicePlanCases::Banks{set, fields.bankNumber, fields.bankName, channelPlan().slots,
                                  fields.replace && !following, following};
}

void DeviceSendSheetModel::send() {
    if (!fields.driveID) return;
    // The plan and drive are copied before the fields change, so later edits in the sheet cannot
    // alter what is sent or what is remembered.
    const DevicePlan planned = plan();
    const std::string driveID = *fields.driveID;
    fields.busy = true;
    fields.problem.reset();
    // Each send has its own number. An answer is taken as the sheet's own only while its number is
    // still the latest, so the answer to an older send cannot end the busy state of a newer one.
    const std::int64_t sendID = ++sendCount_;
    // What a success leaves to remember, fixed at the press: the sheet may be gone by then.
    const std::optional<DeviceArrangement::Remembered> arrangement =
            fields.toPool ? std::nullopt
                          : std::optional(DeviceArrangement::Remembered{fields.arrangement, fields.standardChannel});
    std::weak_ptr<DeviceSendSheetModel> sheet = weak_from_this();
    std::shared_ptr<DeviceSheetHost> host = host_;
    host_->sendToDevice(planned, driveID,
                        [sheet, host, planned, driveID, sendID, arrangement](std::optional<std::string> failure) {
                            const auto alive = sheet.lock();
                            const bool current = alive && alive->sendCount_ == sendID;
                            if (!failure) {
                                // The destination and arrangement are saved whether or not the
                                // sheet is still open, which is why they were captured with the
                                // preferences reached through the host.
                                DeviceLastDestination::after(planned, driveID).save(host->preferences());
                                if (arrangement)
                                    DeviceArrangement::remember(arrangement->arrangement, arrangement->channel,
                                                                host->preferences());
                            }
                            // An answer with no sheet waiting for it matters only if it is a
                            // failure, which the host then shows.
                            if (current) alive->finished(sendID, std::move(failure));
                            else if (failure) host->showFailure(*failure);
                        });
}

void DeviceSendSheetModel::finished(std::int64_t, std::optional<std::string> failure) {
    fields.busy = false;
    if (failure) {
        fields.problem = std::move(failure);
        // The summary is kept with the problem, so a later edit can be checked against the send
        // that failed.
        problemSummary_ = summary();
        notify();
        return;
    }
    // Listeners hear that the send ended before the sheet is dismissed. The caller's locked
    // pointer keeps this object alive through both calls.
    notify();
    if (dismiss_) dismiss_();
}

}  // namespace velk
