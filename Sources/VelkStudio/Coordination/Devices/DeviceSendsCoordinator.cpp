// Running plain, joined and collection sends: sources and writers made on
// the main queue, the write off it inside the drive's turn, the answer back
// on the main queue.
#include <algorithm>
#include <exception>
#include <map>
#include <set>
#include <string>
#include <system_error>
#include <utility>
#include <variant>
#include <vector>

#include "VelkCore/Features/Devices/Drives/DeviceSendError.hpp"
#include "VelkCore/Features/Devices/Profiles/DeviceLayout.hpp"
#include "VelkCore/Features/Devices/Sending/CollectionPlan.hpp"
#include "VelkCore/Features/Devices/Sending/DeviceCollectionSender.hpp"
#include "VelkCore/Features/Devices/Sending/DeviceSendNotes.hpp"
#include "VelkCore/Features/Devices/Sending/DeviceSender.hpp"
#include "VelkCore/Features/Devices/Sending/DeviceJoinedSender.hpp"
#include "VelkCore/Features/Devices/Sending/LiveCardFileManager.hpp"
#include "VelkCore/Features/Library/List/Table/SampleTable.hpp"
#include "VelkCore/State/Devices/DevicesState.hpp"
#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Storage/Store/Areas/Collections/LibraryCollections.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/Concurrency/MainQueue.hpp"
#include "VelkCore/Support/Error.hpp"
#include "VelkStudio/Coordination/Core/CollectionsState.hpp"
#include "VelkStudio/Coordination/Devices/DeviceSendsCoordinator.hpp"
#include "VelkStudio/Coordination/Devices/DeviceSendsHost.hpp"
#include "VelkStudio/Coordination/Devices/DevicesCoordinator.hpp"

namespace fs = std::filesystem;

namespace velk {

namespace {

constexpr const char* sendDriveGone = "The drive is no longer connected.";
constexpr const char* sendNothingLeft = "Add at least one sample.";
constexpr const char* sendStoppedUnexpectedly = "The write to the drive stopped unexpectedly.";

// The sentence of the error a write is expected to throw; none when it returns.
std::optional<std::string> sendFailureOf(const std::function<void()>& write) {
    // Turns an expected failure into plain text on the background task, so only a string has to
    // cross to the main queue. Any other exception passes through to offMain, which logs it.
    try {
        write();
        return std::nullopt;
    } catch (const Error& error) {
        return std::string(error.what());
    } catch (const std::system_error& error) {
        // Uses the code's own message, which leaves out the context that what() puts around it.
        return error.code().message();
    }
}

// Several sources in one bank set the same entry: slots in banks 2, 2 and 3 with the name "Kit"
// give 2 and 3, both "Kit".
std::map<std::int64_t, std::string> sendBankNames(const std::vector<DevicePlacedSource>& placed,
                                                 const std::string& name) {
    std::map<std::int64_t, std::string> names;
    for (const DevicePlacedSource& source : placed) names[source.slot.bank] = name;
    return names;
}

// A bank plan's write: the first bank anew when asked, then the rest placed.
void sendBanksWrite(const DeviceSender& sender, const DevicePlanCases::Banks& plan,
                const std::vector<DevicePlacedSource>& placed, std::int64_t bankSize, const fs::path& volume) {
    CardFileManager& files = LiveCardFileManager::shared();
    // Without a replacement all banks, the first included, go through one place() call, and
    // `overwrite` travels with it.
    if (!plan.replace) {
        sender.place(placed, plan.set, sendBankNames(placed, plan.bankName), volume, plan.overwrite, files);
        return;
    }
    // Starts with every slot empty, so the request describes the whole bank and not just the slots
    // that get a sample. With 16 slots per bank, first bank 2 and samples at 2/15, 2/16 and 3/1,
    // the request fills indexes 14 and 15 and 3/1 goes to `rest`.
    DeviceBankRequest first{plan.set, plan.firstBank, plan.bankName,
                            std::vector<std::optional<DeviceSource>>(static_cast<std::size_t>(bankSize)), true};
    std::vector<DevicePlacedSource> rest;
    for (const DevicePlacedSource& source : placed) {
        if (source.slot.bank != plan.firstBank) {
            // Channels count from 1 and the vector from 0. The range check keeps the index inside
            // the vector, also when bankSize is 0.
            rest.push_back(source);
        } else if (source.slot.channel >= 1 && source.slot.channel <= bankSize) {
            first.slots[static_cast<std::size_t>(source.slot.channel - 1)] = source.source;
        }
    }
    sender.sendBank(first, volume, files);
    if (rest.empty()) return;
    // By now the first bank has been replaced, so a failure here is reworded to say what did
    // change. A failure of sendBank above reaches the caller in its own words.
    if (const auto reason = sendFailureOf([&] {
            sender.place(rest, plan.set, sendBankNames(rest, plan.bankName), volume, plan.overwrite, files);
        }))
        throw DeviceSendError::failed("Bank " + std::to_string(plan.firstBank) +
                                        " was replaced, but the following banks were not written. " + *reason);
}

}  // namespace

DeviceSendsCoordinator::DeviceSendsCoordinator(DeviceSendsHost& host) : host_(host) {}

DeviceSendsCoordinator::~DeviceSendsCoordinator() {
    // Reset before the wait, so answers posted by the last writes find the flag gone and are
    // dropped. The writes themselves run to their end.
    alive_.reset();
    for (const TaskHandle& task : running_) task.wait();
}

// Runs `work` on a background task and then `done` on the main queue, whether or not `work` threw.
// `done` is skipped only when the coordinator has been destroyed meanwhile.
void DeviceSendsCoordinator::offMain(std::function<void()> work, std::function<void()> done) {
    std::erase_if(running_, [](const TaskHandle& task) { return task.isFinished(); });
    ++inFlight_;
    // The queue is fetched on the main queue and captured by reference, so the task does not go
    // through host_ to post its result.
    MainQueue& queue = host_.queue();
    std::weak_ptr<bool> alive = alive_;
    running_.push_back(TaskHandle::run([&queue, alive, this, work = std::move(work), done = std::move(done)](
                                           const TaskHandle&) {
        try {
            work();
        } catch (...) {
            // An unforeseen failure still ends the work, so a drive's job never stays running.
            BackgroundTask::logFailure(std::current_exception());
        }
        queue.post([alive, this, done] {
            if (!alive.lock()) return;
            // Lowered before `done`, so work that `done` starts is counted on its own.
            --inFlight_;
            done();
        });
    }));
}

void DeviceSendsCoordinator::writeInTurn(const UsbDrive& drive, std::function<void()> write,
                                          std::function<void(Failure)> done) {
    // Covers the wait for the drive's turn; offMain counts the write itself.
    ++inFlight_;
    std::weak_ptr<bool> alive = alive_;
    host_.drives().withDriveTurn(drive, [this, alive, write = std::move(write),
                                         done = std::move(done)](DevicesCoordinator::DriveTurn turn) {
        if (!alive.lock()) return;
        // offMain raises the count again within this same callback, so work that goes from waiting
        // to writing never looks finished in between.
        --inFlight_;
        // Shared because the task fills it and `done` reads it later. The post between the two
        // orders the accesses.
        auto failure = std::make_shared<Failure>();
        // The turn goes with the write and is given up once it returned.
        offMain([write, failure, turn]() mutable {
                    // Stays only when the write ended in a way nobody expected.
                    *failure = sendStoppedUnexpectedly;
                    *failure = sendFailureOf(write);
                    // Given up before the answer is posted, so another writer may already have the
                    // drive while this send's `done` is still queued.
                    turn.reset();
                },
                [done, failure] { done(*failure); });
    });
}

// Files cached from this drive may have been replaced by the write, so they are forgotten before
// the drives are read again.
void DeviceSendsCoordinator::afterWrite(const DeviceDrive& drive) {
    host_.forgetCachedFiles(drive.rootURL().string());
    host_.drives().refreshUsbDrives(false);
}

void DeviceSendsCoordinator::showNotes(const DeviceSendNotes& notes) {
    // Without a summary the status line keeps whatever it showed.
    if (const auto summary = notes.summary()) host_.setStatusMessage(*summary);
}

// ---- Plain sends ------------------------------------------------------------

void DeviceSendsCoordinator::sendToDevice(const DevicePlan& plan, const std::string& driveID, Answer answer) {
    // Joined plans leave here first, which leaves only the pool and bank cases for the code below.
    if (const auto* joined = std::get_if<DevicePlanCases::Joined>(&plan)) {
        sendJoinedToDevice(*joined, driveID, std::move(answer));
        return;
    }
    const auto drive = host_.drives().drive(driveID);
    // A refusal answers before this method returns, and no turn is taken.
    if (!drive) {
        answer(sendDriveGone);
        return;
    }
    // Holds one entry per item, empty where no source could be made, so that index i still belongs
    // to slot i of a bank plan.
    std::vector<std::optional<DeviceSource>> sources;
    for (const std::int64_t id : host_.devices().sendItems()) sources.push_back(deviceSource(id, drive->device));
    if (std::none_of(sources.begin(), sources.end(), [](const auto& source) { return source.has_value(); })) {
        answer(sendNothingLeft);
        return;
    }
    // The sender writes its notes during the background write through this shared object; the
    // answer reads them once the write has ended.
    auto notes = std::make_shared<DeviceSendNotes>();
    const DeviceSender sender(DeviceLayout(drive->device), notes);
    const fs::path volume = drive->url();
    std::function<void()> write;
    if (const auto* pool = std::get_if<DevicePlanCases::Pool>(&plan)) {
        // A pool has no slots to line up with, so the gaps can be closed here.
        std::vector<DeviceSource> present;
        for (auto& source : sources)
            if (source) present.push_back(std::move(*source));
        write = [sender, present = std::move(present), pool = *pool, volume] {
            sender.sendToPool(present, pool.set, pool.subfolder, volume, LiveCardFileManager::shared());
        };
    } else {
        const auto& banks = std::get<DevicePlanCases::Banks>(plan);
        std::vector<DevicePlacedSource> placed;
        // With sources a, none, c and slots 1/1, 1/2, 1/3, a goes to 1/1 and c to 1/3; c does not
        // move up. The shorter of the two lists sets the end.
        for (std::size_t i = 0; i < std::min(sources.size(), banks.slots.size()); ++i)
            if (sources[i] && banks.slots[i]) placed.push_back({*sources[i], *banks.slots[i]});
        const std::int64_t bankSize = drive->device.banks ? drive->device.banks->slotsPerBank : 0;
        // Everything the write needs is captured by value, so changes to the send list or the
        // drive list while it waits for its turn do not reach it.
        write = [sender, banks, placed = std::move(placed), bankSize, volume] {
            sendBanksWrite(sender, banks, placed, bankSize, volume);
        };
    }
    writeInTurn(drive->drive, std::move(write), [this, drive = *drive, notes, answer](Failure failure) {
        // Done after a failure too, since a bank send can fail after its first bank has been
        // replaced. The notes are shown for a complete write only.
        afterWrite(drive);
        if (!failure) showNotes(*notes);
        answer(failure);
    });
}

// ---- Joined sends -----------------------------------------------------------

void DeviceSendsCoordinator::sendJoinedToDevice(const DevicePlanCases::Joined& plan, const std::string& driveID,
                                                 Answer answer) {
    const auto drive = host_.drives().drive(driveID);
    if (!drive) {
        answer(sendDriveGone);
        return;
    }
    // Joining puts several samples into one file and relies on cue points to tell them apart, so a
    // device without them is refused before any source is made.
    if (!drive->device.cues) {
        answer(drive->device.name + " does not read cue points, so samples cannot be joined for it.");
        return;
    }
    std::vector<JoinSource> sources = deviceJoinSources();
    if (sources.empty()) {
        answer(sendNothingLeft);
        return;
    }
    // A set, so repeated categories collapse into one. Samples with no category add nothing.
    std::set<std::string> categories;
    for (const std::int64_t id : host_.devices().sendItems())
        if (const SampleRecord* record = host_.samples()[id])
            if (auto category = record->effectiveCategory()) categories.insert(std::move(*category));

    auto notes = std::make_shared<DeviceSendNotes>();
    const DeviceJoinedSender sender(DeviceLayout(drive->device), notes);
    DeviceJoinedSender::Request request;
    request.name = plan.name;
    request.channel = plan.channel;
    request.set = plan.set;
    request.firstBank = plan.firstBank;
    request.bankName = plan.bankName;
    // Two kicks and an uncategorised sample give one category, which is used; a kick and a snare
    // give two, and the request's category keeps its default.
    if (categories.size() == 1) request.category = *categories.begin();
    // Read now on the main queue, so the send keeps the setting it was started with.
    request.matchLevels = host_.devices().deviceMatchLevels();
    auto write = [sender, sources = std::move(sources), request, volume = drive->url()] {
        sender.send(sources, request, volume, LiveCardFileManager::shared());
    };
    writeInTurn(drive->drive, std::move(write), [this, drive = *drive, notes, answer](Failure failure) {
        if (failure) {
            answer("Could not join and send the samples: " + *failure +
                   " Your library files were only read, never changed.");
            return;
        }
        afterWrite(drive);
        showNotes(*notes);
        answer(std::nullopt);
    });
}

std::vector<JoinSource> DeviceSendsCoordinator::deviceJoinSources() const {
    std::vector<JoinSource> sources;
    // Keeps the order of the send list. An id with no loaded sample is passed over, so the result
    // can be shorter than the list or empty.
    for (const std::int64_t id : host_.devices().sendItems())
        if (const SampleRecord* record = host_.samples()[id])
            sources.emplace_back(record->url(), clampedTrim(*record), record->name, record->id);
    return sources;
}

std::int64_t DeviceSendsCoordinator::deviceJoinEstimate(const DeviceProfile& device) const {
    if (!device.cues) return 0;
    // Lengths come from the same records and clamped trims that deviceJoinSources uses, so the
    // estimate covers the samples that would be joined.
    std::vector<double> seconds;
    for (const std::int64_t id : host_.devices().sendItems())
        if (const SampleRecord* record = host_.samples()[id])
            seconds.push_back(JoinSource(record->url(), clampedTrim(*record)).estimatedSeconds(record->duration));
    // The device's own limit on length applies when it has one, else JoinSettings::maximumSeconds.
    const JoinSettings settings{device.audio.maxSeconds.value_or(JoinSettings::maximumSeconds),
                                device.cues->silenceSeconds, device.cues->maxPerFile, device.audio.mono};
    return JoinPlanner::estimatedFileCount(seconds, settings);
}

// ---- Collection sends -------------------------------------------------------

std::optional<DeviceSendsCoordinator::CollectionInput> DeviceSendsCoordinator::deviceCollectionInput(
        std::int64_t id) const {
    // Kept in a local because `found` points into it; it has to live until the input has been
    // built.
    const std::vector<CollectionNode> tree = host_.collections().tree();
    const CollectionNode* found = nullptr;
    for (const CollectionNode& node : tree)
        if (node.id() == id) {
            found = &node;
            break;
        }
    // The inner break leaves only the children's loop, so the check of `found` at the top is what
    // ends the outer one. The search covers top-level collections and their direct children.
    for (const CollectionNode& node : tree) {
        if (found) break;
        if (!node.children) continue;  // a childless collection: look on
        for (const CollectionNode& child : *node.children)
            if (child.id() == id) {
                found = &child;
                break;
            }
    }
    if (!found) return std::nullopt;
    // Returns only members that are loaded as samples, in the store's order. Without an open store
    // the list is empty.
    const auto membersOf = [this](std::int64_t collection) {
        std::vector<std::int64_t> ids;
        LibraryStore* store = host_.store();
        if (!store) return ids;
        try {
            for (const std::int64_t member : store->collections().collectionMembers(collection))
                if (host_.samples()[member]) ids.push_back(member);
        } catch (const DBError&) {
            ids.clear();  // an unreadable list sends nothing rather than part of it
        }
        return ids;
    };
    // The collection's own members and those of each child stay in separate lists; a child without
    // usable members is still listed by name.
    CollectionInput input{found->record.name, membersOf(found->id()), {}};
    if (found->children)
        for (const CollectionNode& child : *found->children)
            input.children.push_back({child.record.name, membersOf(child.id())});
    return input;
}

void DeviceSendsCoordinator::sendCollectionToDevice(const DeviceCollectionPlan& plan, const std::string& driveID,
                                                     Answer answer) {
    const auto drive = host_.drives().drive(driveID);
    if (!drive) {
        answer(sendDriveGone);
        return;
    }
    // Keyed by id, so a sample the plan uses in several places is prepared once. A sample for
    // which no source can be made has no entry in the map.
    std::map<std::int64_t, DeviceSource> sources;
    for (const std::int64_t id : plan.sampleIDs())
        if (auto source = deviceSource(id, drive->device)) sources.emplace(id, std::move(*source));
    auto notes = std::make_shared<DeviceSendNotes>();
    const DeviceCollectionSender sender(DeviceLayout(drive->device), notes);
    auto write = [sender, plan, sources = std::move(sources), volume = drive->url()] {
        sender.send(plan, sources, volume, LiveCardFileManager::shared());
    };
    writeInTurn(drive->drive, std::move(write), [this, drive = *drive, notes, answer](Failure failure) {
        // A failed collection send answers here, before the cache is cleared, the drives are
        // refreshed or notes are shown.
        if (failure) {
            answer("Could not send the collection: " + *failure + " The folder that was already there was not changed.");
            return;
        }
        afterWrite(drive);
        showNotes(*notes);
        answer(std::nullopt);
    });
}

}  // namespace velk
