/*
 * Runs each edit of a connected card in three legs: the public method packs its arguments by value
 * into an operation, changeUsb runs that operation on a background task while holding the drive's
 * write turn, and an answer callback comes back on the main queue. The state shared between the
 * legs is kept by the main queue: running_ holds the task handles the destructor waits for,
 * inFlight_ counts edits from request to answer, and alive_ tells a late callback whether the
 * coordinator still exists. The background part works on copies and hands its result over through
 * a shared outcome. Pool deletions chain this path, each entry starting from the answer of the one
 * before.
 */
#include "VelkStudio/Coordination/Devices/CardEditsCoordinator.hpp"

#include <exception>
#include <utility>

#include "VelkCore/Features/Devices/Drives/DeviceDrive.hpp"
#include "VelkCore/Features/Devices/Drives/DeviceSendError.hpp"
#include "VelkCore/Features/Devices/Sending/LiveCardFileManager.hpp"
#include "VelkCore/Features/Library/List/Sidebar/SidebarSelection.hpp"
#include "VelkCore/Model/Records/UsbSelection.hpp"
#include "VelkCore/State/Devices/DevicesState.hpp"
#include "VelkCore/State/Library/LibraryState.hpp"
#include "VelkCore/Support/Concurrency/MainQueue.hpp"
#include "VelkCore/Support/Text/UnicodeText.hpp"
#include "VelkStudio/Coordination/Devices/CardEditsHost.hpp"
#include "VelkStudio/Coordination/Devices/DevicesCoordinator.hpp"

namespace velk {

namespace {

namespace fs = std::filesystem;

// What an edit left for the main queue: its answer or its error.
struct CardEditOutcome {
    // Means something only while error is null. A failed operation leaves it at 0, and the caller
    // then gets no answer rather than 0.
    std::int64_t value = 0;
    std::exception_ptr error;
};

CardFileManager& cardEditFiles() { return LiveCardFileManager::shared(); }

SidebarSelection cardEditSidebar(std::string drive, UsbSelection::Area area) {
    return SidebarSelection{UsbSelection{std::move(drive), std::move(area)}};
}

}  // namespace

CardEditsCoordinator::CardEditsCoordinator(CardEditsHost& host) : host_(host) {}

CardEditsCoordinator::~CardEditsCoordinator() {
    // Must come before the wait: from here on every callback still queued fails its alive check
    // and returns without touching a member.
    alive_.reset();
    // A started edit is finished, not cut off. Its task also uses the host's queue to post the
    // answer, so it has to end before the owner of that queue can go.
    for (const TaskHandle& task : running_) task.wait();
}

// With base "New" and the names "new" and "NEW 2", both "New" and "New 2" count as taken and the
// result is "New 3".
std::string CardEditsCoordinator::uniqueName(const std::string& base, const std::vector<std::string>& among) {
    const auto taken = [&](const std::string& candidate) {
        const std::string lower = UnicodeText::lowercased(candidate);
        for (const std::string& name : among)
            if (UnicodeText::lowercased(name) == lower) return true;
        return false;
    };
    // The bare name counts as the first, which is why numbering starts at 2. The loop ends because
    // the list of names is finite.
    std::string candidate = base;
    for (std::int64_t counter = 2; taken(candidate); ++counter) candidate = base + " " + std::to_string(counter);
    return candidate;
}

// When the drive is not found, `done` runs before this method returns; otherwise it runs later,
// after the drives have settled. It is not called at all once the coordinator is destroyed.
void CardEditsCoordinator::changeUsb(const std::string& driveID, Operation operation,
                                     std::function<void(std::optional<std::int64_t>)> done) {
    const std::optional<DeviceDrive> drive = host_.drives().drive(driveID);
    if (!drive) {
        done(std::nullopt);
        return;
    }
    // Counted before the turn is asked for, so hasWorkInFlight() is already true while the edit
    // waits behind another writer.
    ++inFlight_;
    // alive_ is the only lasting owner of the flag, so lock() fails as soon as the destructor
    // resets it. Callbacks must test it before they use `this`.
    const std::weak_ptr<bool> alive = alive_;
    // The volume and the manager are taken as values now, so the background task never has to look
    // into the main queue's drive list.
    const fs::path volume = drive->url();
    const DeviceManager manager(drive->device.layout());
    host_.drives().withDriveTurn(drive->drive, [this, alive, volume, manager, operation = std::move(operation),
                                                done = std::move(done)](DevicesCoordinator::DriveTurn turn) {
        if (!alive.lock()) return;
        // Finished handles are dropped whenever an edit starts, which keeps running_ from growing
        // with every edit made.
        std::erase_if(running_, [](const TaskHandle& task) { return task.isFinished(); });
        MainQueue& queue = host_.queue();
        // The task keeps its own copy of the turn, so the drive stays claimed after this callback
        // returns. The lambda is mutable because it resets that copy.
        running_.push_back(TaskHandle::run([this, alive, &queue, volume, manager, operation, done,
                                            turn](const TaskHandle&) mutable {
            // Shared by the task and the posted block: the task writes it before posting, the main
            // queue reads it afterwards, so no lock is needed.
            auto outcome = std::make_shared<CardEditOutcome>();
            try {
                // The trash is built for each edit inside the try, so a failure there is reported
                // the same way as a failure of the edit.
                outcome->value = operation(manager, volume, DeviceManager::moveToTrash(volume, cardEditFiles()));
            } catch (...) {
                // The error is kept whole and rethrown on the main queue, because the alert must
                // not be raised from the background task.
                outcome->error = std::current_exception();
            }
            // The turn goes with the edit: the next writer may start while the drives are re-read.
            turn.reset();
            queue.post([this, alive, outcome, done] {
                if (!alive.lock()) return;
                // Waiting for the drives lets `done` select a set or bank that the re-read
                // contents already hold.
                host_.drives().afterDrivesSettle([this, alive, outcome, done] {
                    // Checked again because the coordinator may have gone while the drives were
                    // settling.
                    if (!alive.lock()) return;
                    // Lowered before `done` runs, so an edit that `done` starts adds its own count
                    // and the number stays balanced.
                    --inFlight_;
                    if (!outcome->error) {
                        done(outcome->value);
                        return;
                    }
                    // Rethrowing recovers the exception so its sentence can be shown. The alert
                    // comes before `done`, which is then called with no answer, so a chain of
                    // edits can still go on.
                    try {
                        std::rethrow_exception(outcome->error);
                    } catch (const std::exception& error) {
                        host_.show(error, failureSentence);
                    }
                    done(std::nullopt);
                });
            });
        }));
    });
}

// The name is settled here from the contents last read, and the same string serves the operation,
// the selection and the rename field. A drive with no contents listed yields plain "New", and sets
// without a name are passed over.
void CardEditsCoordinator::newSet(const std::string& drive) {
    std::vector<std::string> names;
    const auto& contents = host_.devices().contents();
    if (const auto found = contents.find(drive); found != contents.end())
        for (const DeviceSet& set : found->second.sets)
            if (set.name) names.push_back(*set.name);
    const std::string name = uniqueName("New", names);
    changeUsb(
        drive,
        [name](const DeviceManager& manager, const fs::path& volume, const DeviceManager::Trash&) {
            manager.createSet(name, volume, cardEditFiles());
            return std::int64_t{0};
        },
        [this, drive, name](std::optional<std::int64_t> answer) {
            if (!answer) return;
            host_.selectSidebar(cardEditSidebar(drive, UsbSelection::Set{name}));
            host_.devices().setRenamingUsb(UsbRename{UsbRename::Set{drive, name}});
        });
}

void CardEditsCoordinator::renameSet(const std::string& drive, const std::string& from, const std::string& to) {
    // A copy, not a reference: the answer compares against the selection as it stood when the
    // rename was asked for.
    const std::optional<UsbSelection> noted = host_.library().usbSelectionValue();
    changeUsb(
        drive,
        [from, to](const DeviceManager& manager, const fs::path& volume, const DeviceManager::Trash&) {
            manager.renameSet(from, to, volume, cardEditFiles());
            return std::int64_t{0};
        },
        [this, drive, from, to, noted](std::optional<std::int64_t> answer) {
            if (!answer || !noted || noted->drive != drive) return;
            if (const auto* set = std::get_if<UsbSelection::Set>(&noted->area); set && set->name == from)
                host_.selectSidebar(cardEditSidebar(drive, UsbSelection::Set{to}));
            // Bank numbers do not change with the set's name: with bank 3 of "A" selected,
            // renaming "A" to "B" selects bank 3 of "B". A bank outside any set has no set name
            // and so never matches.
            if (const auto* bank = std::get_if<UsbSelection::Bank>(&noted->area); bank && bank->set == from)
                host_.selectSidebar(cardEditSidebar(drive, UsbSelection::Bank{to, bank->number}));
        });
}

void CardEditsCoordinator::trashSet(const std::string& drive, const std::string& name) {
    changeUsb(
        drive,
        [name](const DeviceManager& manager, const fs::path& volume, const DeviceManager::Trash& trash) {
            manager.trashSet(name, volume, trash, cardEditFiles());
            return std::int64_t{0};
        },
        [](std::optional<std::int64_t>) {});
}

// Unlike most edits, this one uses the operation's number: only the manager knows which bank it
// made, and both the selection and the rename field need it.
void CardEditsCoordinator::newBank(const std::string& drive, const std::optional<std::string>& set) {
    changeUsb(
        drive,
        [set](const DeviceManager& manager, const fs::path& volume, const DeviceManager::Trash&) {
            return manager.createBank(set, std::nullopt, "", volume, cardEditFiles());
        },
        [this, drive, set](std::optional<std::int64_t> number) {
            if (!number) return;
            // Read when the answer arrives, so a selection the user changed during the edit is the
            // one that counts.
            const std::optional<UsbSelection>& shown = host_.library().usbSelectionValue();
            const auto* shownSet = shown && shown->drive == drive ? std::get_if<UsbSelection::Set>(&shown->area)
                                                                  : nullptr;
            // shownSet is null when the sidebar shows another drive or something other than a set;
            // the new bank is selected in those cases too.
            if (!shownSet || shownSet->name != set)
                host_.selectSidebar(cardEditSidebar(drive, UsbSelection::Bank{set, *number}));
            host_.devices().setRenamingUsb(UsbRename{UsbRename::Bank{drive, set, *number}});
        });
}

void CardEditsCoordinator::renameBank(const std::string& drive, const std::optional<std::string>& set,
                                      std::int64_t number, const std::string& name) {
    // The arguments are captured by value because the operation runs after this method has
    // returned. The answer is ignored, since changeUsb has already shown any failure.
    changeUsb(
        drive,
        [set, number, name](const DeviceManager& manager, const fs::path& volume, const DeviceManager::Trash&) {
            manager.renameBank(set, number, name, volume, cardEditFiles());
            return std::int64_t{0};
        },
        [](std::optional<std::int64_t>) {});
}

void CardEditsCoordinator::duplicateBank(const std::string& drive, const std::optional<std::string>& set,
                                         std::int64_t number) {
    // The manager's number goes unused here, so the sidebar selection is not moved to the copy.
    changeUsb(
        drive,
        [set, number](const DeviceManager& manager, const fs::path& volume, const DeviceManager::Trash&) {
            return manager.duplicateBank(set, number, volume, cardEditFiles());
        },
        [](std::optional<std::int64_t>) {});
}

void CardEditsCoordinator::moveBank(const std::string& drive, const std::optional<std::string>& set,
                                    std::int64_t number, const std::optional<std::string>& toSet) {
    changeUsb(
        drive,
        [set, number, toSet](const DeviceManager& manager, const fs::path& volume, const DeviceManager::Trash&) {
            return manager.moveBank(set, number, toSet, volume, cardEditFiles());
        },
        [](std::optional<std::int64_t>) {});
}

void CardEditsCoordinator::trashBank(const std::string& drive, const std::optional<std::string>& set,
                                     std::int64_t number) {
    changeUsb(
        drive,
        [set, number](const DeviceManager& manager, const fs::path& volume, const DeviceManager::Trash& trash) {
            manager.trashBank(set, number, volume, trash, cardEditFiles());
            return std::int64_t{0};
        },
        [](std::optional<std::int64_t>) {});
}

void CardEditsCoordinator::trashUsbSample(const std::string& drive, const std::optional<std::string>& set,
                                          std::int64_t number, std::int64_t slot) {
    changeUsb(
        drive,
        [set, number, slot](const DeviceManager& manager, const fs::path& volume,
                            const DeviceManager::Trash& trash) {
            manager.trashSample(set, number, slot, volume, trash, cardEditFiles());
            return std::int64_t{0};
        },
        [](std::optional<std::int64_t>) {});
}

// Entries A/x, B/y, A/z, all without a set, become A/x, A/z, B/y: groups follow the first
// appearance of their drive and set.
void CardEditsCoordinator::trashPoolEntries(const std::vector<PoolEntry>& entries) {
    // By drive, then by set, each group in the order given.
    auto ordered = std::make_shared<std::vector<PoolEntry>>();
    for (const PoolEntry& entry : entries) {
        const auto same = [&](const PoolEntry& other) { return other.drive == entry.drive && other.set == entry.set; };
        bool placed = false;
        // A group is copied whole when its first entry is met, so any later entry that matches
        // something in `ordered` has been placed already.
        for (const PoolEntry& earlier : *ordered) placed = placed || same(earlier);
        if (placed) continue;
        for (const PoolEntry& member : entries)
            if (same(member)) ordered->push_back(member);
    }
    trashPoolEntriesFrom(std::move(ordered), 0, 0);
}

void CardEditsCoordinator::trashPoolEntriesFrom(std::shared_ptr<std::vector<PoolEntry>> entries, std::size_t next,
                                                std::int64_t skipped) {
    // Each call starts at most one edit and returns; its answer calls this method again with the
    // next index. The loop itself only steps over entries whose drive is gone.
    for (; next < entries->size(); ++next) {
        const PoolEntry& entry = (*entries)[next];
        // Looked up here although changeUsb does so too, because its empty answer would not tell a
        // missing drive from a failed edit, and only the former is counted. A drive unplugged
        // midway is noticed at its next entry.
        if (!host_.drives().drive(entry.drive)) {
            ++skipped;
            continue;
        }
        const std::weak_ptr<bool> alive = alive_;
        changeUsb(
            entry.drive,
            [path = entry.path, set = entry.set](const DeviceManager& manager, const fs::path& volume,
                                                 const DeviceManager::Trash& trash) {
                manager.trashPoolEntry(path, set, volume, trash, cardEditFiles());
                return std::int64_t{0};
            },
            [this, alive, entries, next, skipped](std::optional<std::int64_t>) {
                if (alive.lock()) trashPoolEntriesFrom(entries, next + 1, skipped);
            });
        return;
    }
    // Reached once, after the last entry or at once for an empty list. With nothing skipped the
    // status line is left as it is.
    if (skipped > 0)
        host_.setStatusMessage(std::to_string(skipped) +
                               " items could not be deleted because the drive was disconnected.");
}

}  // namespace velk
