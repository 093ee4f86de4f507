#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VelkCore/Features/Devices/Sending/CardEdits/DeviceManager.hpp"
#include "VelkCore/Support/Concurrency/BackgroundTask.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"

namespace velk {

class CardEditsHost;

// The edits the device views make on a connected card, each through one
// change routine: the drive is looked up on the main queue, the edit runs
// off it inside the drive's write turn (after any send or job on that drive,
// and never beside another edit), then the drives are re-read and, once
// they settled, a failure is shown and the sidebar follows the edit. A
// drive gone before the edit starts ends it silently. Every method returns
// at once.
class CardEditsCoordinator {
public:
    // The alert of every failed card edit; the error's sentence is its detail.
    static constexpr const char* failureSentence = "The change to the drive could not be made.";

    explicit CardEditsCoordinator(CardEditsHost& host);
    ~CardEditsCoordinator();
    CardEditsCoordinator(const CardEditsCoordinator&) = delete;
    CardEditsCoordinator& operator=(const CardEditsCoordinator&) = delete;

    // A set named "New" (or "New 2"…); it is selected and its name field opens.
    void newSet(const std::string& drive);
    // A selection of the set, or of a bank in it, follows the new name.
    void renameSet(const std::string& drive, const std::string& from, const std::string& to);
    void trashSet(const std::string& drive, const std::string& name);
    // The first free bank; its name field opens, and it is selected unless
    // the sidebar shows its set.
    void newBank(const std::string& drive, const std::optional<std::string>& set);
    void renameBank(const std::string& drive, const std::optional<std::string>& set, std::int64_t number,
                    const std::string& name);
    void duplicateBank(const std::string& drive, const std::optional<std::string>& set, std::int64_t number);
    void moveBank(const std::string& drive, const std::optional<std::string>& set, std::int64_t number,
                  const std::optional<std::string>& toSet);
    void trashBank(const std::string& drive, const std::optional<std::string>& set, std::int64_t number);
    void trashUsbSample(const std::string& drive, const std::optional<std::string>& set, std::int64_t number,
                        std::int64_t slot);

    // A file or folder of a connected card's Pool.
    struct PoolEntry {
        std::string drive;
        std::vector<std::string> path;  // from the top of the Pool down to the entry
        std::optional<std::string> set;  // the set whose own Pool holds it
        bool operator==(const PoolEntry&) const = default;
    };
    // One after the other; entries of a drive no longer connected are counted
    // in the status line, a refused entry raises the alert and the rest go on.
    void trashPoolEntries(const std::vector<PoolEntry>& entries);

    // `base`, else "base 2", "base 3"…: the first that no name equals
    // ignoring letter case.
    static std::string uniqueName(const std::string& base, const std::vector<std::string>& among);

    // True while an edit has not ended (tests pump until this is false).
    bool hasWorkInFlight() const { return inFlight_ > 0; }

    // One edit of the card: the manager and the drive's volume; answers a
    // bank number where the edit makes one (else 0).
    using Operation = std::function<std::int64_t(const DeviceManager& manager, const std::filesystem::path& volume,
                                                 const DeviceManager::Trash& trash)>;

private:
    // `done` gets the operation's answer, or none when the drive was gone or
    // the edit failed (then already shown).
    void changeUsb(const std::string& drive, Operation operation,
                   std::function<void(std::optional<std::int64_t>)> done);
    void trashPoolEntriesFrom(std::shared_ptr<std::vector<PoolEntry>> entries, std::size_t next,
                              std::int64_t skipped);

    CardEditsHost& host_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::vector<TaskHandle> running_;
    int inFlight_ = 0;
};

VELK_AREA(CardEditsCoordinator);

}  // namespace velk
