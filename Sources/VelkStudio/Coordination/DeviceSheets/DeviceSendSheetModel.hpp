#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "VelkCore/Features/Devices/DeviceContents.hpp"
#include "VelkCore/Features/Devices/Drives/DeviceDrive.hpp"
#include "VelkCore/Features/Devices/Profiles/DeviceLayout.hpp"
#include "VelkCore/Features/Devices/Profiles/DeviceNameChecks.hpp"
#include "VelkCore/Features/Devices/Sending/ChannelPlan.hpp"
#include "VelkCore/Support/Concurrency/Job.hpp"
#include "VelkCore/Support/State/Observed.hpp"
#include "VelkStudio/Composition/Values/DeviceArrangement.hpp"
#include "VelkStudio/Coordination/DeviceSheets/DeviceSheetHost.hpp"

namespace velk {

class DeviceSendSession;

// The send sheet's set and Pool folder choices. A folder on a card may
// really be named with any character, so the entries that stand for "new"
// are cases of their own rather than reserved texts.
namespace DeviceSheetChoices {
struct DefaultSet {  // the drive's unnamed root set
    bool operator==(const DefaultSet&) const = default;
};
struct NewSet {  // named by the typed new set name
    bool operator==(const NewSet&) const = default;
};
struct NamedSet {
    std::string name;
    bool operator==(const NamedSet&) const = default;
};
struct PoolTop {
    bool operator==(const PoolTop&) const = default;
};
struct NewFolder {  // the typed new folder path
    bool operator==(const NewFolder&) const = default;
};
struct ExistingFolder {
    std::string path;  // folder names joined by "/"
    bool operator==(const ExistingFolder&) const = default;
};
}  // namespace DeviceSheetChoices

using DeviceSetChoice = std::variant<DeviceSheetChoices::DefaultSet, DeviceSheetChoices::NewSet,
                                     DeviceSheetChoices::NamedSet>;
using DevicePoolChoice = std::variant<DeviceSheetChoices::PoolTop, DeviceSheetChoices::NewFolder,
                                      DeviceSheetChoices::ExistingFolder>;

// What the user chose in the send sheet, in the sheet's order.
struct DeviceSendSheetFields {
    std::optional<std::string> driveID;
    bool toPool = false;
    std::int64_t stickBytes = 0;  // audio bytes lying in the chosen drive's device root
    DeviceSetChoice setChoice{DeviceSheetChoices::DefaultSet{}};
    std::string newSetName;
    std::int64_t bankNumber = 1;
    std::string kitText;  // the kit folder of letter-number devices ("A0")
    std::string bankName;
    bool replace = false;
    DevicePoolChoice poolChoice{DeviceSheetChoices::PoolTop{}};
    std::string newPoolFolder;  // "/" between nested folders
    bool busy = false;
    std::optional<std::string> problem;
    DeviceArrangement::Case arrangement = DeviceArrangement::oneBank;
    std::int64_t standardChannel = 1;
    std::string joinName = "Joined";
    std::optional<std::int64_t> pinnedBank;  // the bank the send was asked for, preferred while it fits

    bool operator==(const DeviceSendSheetFields&) const = default;
};

// How the sheet colours a note: secondary, orange or red.
enum class DeviceSheetTone { plain, warning, blocking };

struct DeviceSheetNote {
    std::string text;
    DeviceSheetTone tone = DeviceSheetTone::plain;
    bool operator==(const DeviceSheetNote&) const = default;
};

// One entry of a picker; an entry without a value is a divider.
template <class Value>
struct DeviceSheetEntry {
    std::string title;
    std::optional<Value> value;
    bool operator==(const DeviceSheetEntry&) const = default;
};

// One row of the send's item list as drawn.
struct DeviceSendItemRow {
    std::int64_t id = 0;
    bool missing = false;            // the id has no library record
    std::string name;                // "Missing sample" for a missing record
    std::optional<std::int64_t> position;  // joining: the place in the joined file, from 1
    bool hasMenu = false;            // the channel or reel menu
    std::string channelText;         // the slot's channel, or "–"
    enum class ChannelTone { automatic, picked, conflict, overwrite } channelTone = ChannelTone::automatic;
    std::optional<DeviceSlot> slot;
    std::optional<std::int64_t> picked;
    std::optional<std::int64_t> bankLabel;  // shown when the plan fills several banks
    bool notSent = false;
    std::optional<std::string> lengthNote;  // "cut at 11 s"
    bool operator==(const DeviceSendItemRow&) const = default;
};

// The item list's texts and sizes beside its rows.
struct DeviceSendItemsShown {
    std::vector<DeviceSendItemRow> rows;
    std::string count;                  // "3 samples", missing records not counted
    std::optional<std::string> hint;
    std::string emptyText;              // shown over an empty list
    int listHeight = 200;
    bool reels = false;                 // the slots are reel files
    std::string menuHelp;
    std::optional<std::string> automaticTitle;  // "Automatic Channels"; none where the button is absent
    std::string automaticHelp;
    bool automaticEnabled = false;
    std::vector<DevicePlanIssue> issues;  // blocking first; empty for a Pool send
};

// The send sheet's state without its widgets: the fields, every value
// derived from them and the devices' state (the banks' figures and the
// channel plan kept until a field or a device value they read changes),
// and the actions that keep the choices valid for the chosen drive. Main
// queue only. Held by a shared pointer: a send that answers once the sheet
// is gone finds it gone, and its failure goes to the error road instead.
class DeviceSendSheetModel : public std::enable_shared_from_this<DeviceSendSheetModel> {
public:
    DeviceSendSheetModel(std::shared_ptr<DeviceSheetHost> host, std::function<void()> dismiss);

    DeviceSendSheetFields fields;

    // ---- Derived values ---------------------------------------------------
    // In place in the devices' state: valid until that state changes.
    const DeviceProfile& device() const;
    std::vector<DeviceDrive> drives() const;
    std::optional<DeviceDrive> drive() const;
    const DeviceLayout& layout() const;
    const DeviceContents& contents() const;
    std::optional<std::string> chosenSet() const;
    std::vector<DevicePoolFolder> poolFolders() const;
    std::vector<std::vector<std::string>> poolFolderPaths() const;
    DeviceNameReport setReport() const;
    std::optional<DeviceBank> existingBank() const;
    std::optional<DeviceBank> existingBank(std::int64_t number) const;
    bool followingBanks() const;
    bool joining() const;
    bool adding() const;
    // The kept values in place: valid until the next read after a change.
    const std::map<std::int64_t, std::set<std::int64_t>>& filledBanks() const;
    const std::set<std::int64_t>& unusableBanks() const;
    std::optional<std::int64_t> cardRoom() const;
    const DeviceChannelPlan& channelPlan() const;
    std::set<std::int64_t> createdBanks() const;
    bool tooManySets() const;
    std::vector<std::string> typedPoolFolder() const;
    std::string poolSubfolder() const;

    // ---- Texts (DeviceSendSheetTexts.cpp) --------------------------------
    std::string title() const;
    std::optional<std::string> noDriveLine() const;  // none while a drive is connected
    std::optional<std::string> blocker() const;
    std::optional<std::string> summary() const;
    std::optional<std::string> settingsNote() const;
    std::string sendTitle() const;
    // The same, for a caller that already worked out whether a blocker applies.
    std::string sendTitle(bool blocked) const;
    bool sendEnabled() const { return !fields.busy && !blocker(); }
    std::optional<std::string> loadWarning() const;
    std::string newPoolFolderNote() const;
    std::optional<DeviceSheetNote> formatNote() const;
    bool offersSendTo() const;  // banks and a Pool: the "Send to:" choice
    std::string poolTitle() const;

    // The pickers' entries, in menu order.
    std::vector<DeviceSheetEntry<std::string>> driveEntries() const;
    std::vector<DeviceSheetEntry<DeviceSetChoice>> bankSetEntries() const;  // none: no "Set:" row
    std::vector<DeviceSheetEntry<DeviceSetChoice>> poolSetEntries() const;
    std::vector<DeviceSheetEntry<DevicePoolChoice>> poolFolderEntries() const;
    std::vector<DeviceSheetEntry<std::int64_t>> bankEntries() const;
    std::vector<DeviceSheetEntry<DeviceArrangement::Case>> arrangementEntries() const;
    std::vector<DeviceSheetEntry<std::int64_t>> channelEntries() const;

    // ---- Items (DeviceSendSheetItems.cpp) --------------------------------
    DeviceSendItemsShown items() const;
    // Each edit copies the send being prepared, applies one operation and
    // stores the copy back; nothing without a send.
    void moveItems(const std::set<std::int64_t>& offsets, std::int64_t toOffset);
    void addItems(const std::vector<std::int64_t>& ids);
    void dropFiles(const std::vector<std::filesystem::path>& files);
    void addSelected();
    void addFromDrums();
    bool canAddSelected() const;
    bool canAddFromDrums() const;
    void removeItem(std::int64_t id);
    void pickChannel(std::optional<std::int64_t> channel, std::int64_t id);
    void useAutomaticChannels();

    // ---- Field edits ---------------------------------------------------------
    // Each compares the old value with the new one and, on a change, runs
    // what keeps the other choices valid.
    void chooseDrive(const std::optional<std::string>& id);
    void setToPool(bool toPool);
    // The banks picker also forgets the bank the send was asked for.
    void chooseSet(const DeviceSetChoice& choice, bool forgetPinnedBank);
    void setBankNumber(std::int64_t number);
    void setKitText(const std::string& text);
    void setArrangement(DeviceArrangement::Case arrangement);
    void setReplace(bool replace);
    void setNewSetName(const std::string& name);
    void setBankName(const std::string& name);
    void setJoinName(const std::string& name);
    void setStandardChannel(std::int64_t channel);
    void choosePoolFolder(const DevicePoolChoice& choice);
    void setNewPoolFolder(const std::string& path);
    // A failure stays until the summary changes; called after each change.
    void keepProblemWhileSummaryHolds();

    // ---- Actions ------------------------------------------------------------
    // Once, when the sheet opens: the first destination from the send's target.
    void configure();
    // Measures the loose audio in the chosen drive's root off the main queue;
    // only the latest run lands.
    void readStickBytes();
    void chooseSetIfNeeded();
    void pickFreeBank();
    void keepPoolChoice();
    void keepKitText();
    void chooseAFolderIfPoolIsRoot();
    // The plan the choices make now.
    DevicePlan plan() const;
    // Hands the plan to the writes; nothing without a drive.
    void send();
    // Told when the state changed outside a call of the view (a send
    // answered, the stick's bytes landed).
    void setOnChange(std::function<void()> changed) { changed_ = std::move(changed); }

private:
    // What most derived values read. The layout is shared with the kept
    // one, so a copy stays whole after the device changes.
    struct Facts {
        const DeviceProfile& device;
        std::shared_ptr<const DeviceLayout> madeLayout;
        const DeviceLayout& layout;
        const DeviceContents* contents;
        std::optional<std::string> chosenSet;
        const DeviceSet* set;  // the chosen set on the drive; none when missing
    };
    Facts facts() const;
    // The layout and the chosen set on the drive, made once for the device,
    // the drive's contents and the set name they were made from.
    struct KeptFacts {
        Observation watch;  // ends at the first change of a device value read while making them
        const DeviceProfile* device = nullptr;
        const DeviceContents* contents = nullptr;
        std::optional<std::string> chosenSet;
        std::shared_ptr<const DeviceLayout> layout;
        const DeviceSet* set = nullptr;
    };
    const DeviceProfile& deviceInPlace() const;
    bool followingBanks(const Facts& facts) const;
    std::optional<DeviceBank> existingBank(const Facts& facts, std::int64_t number) const;
    const DevicePoolFolder* findPoolFolder(const Facts& facts, const std::vector<std::string>& path) const;
    std::vector<DevicePoolFolder> poolFolders(const Facts& facts) const;
    // The costly values, worked out once for the inputs they were made from.
    // The host's join estimate is no device value, so the plan also keeps
    // the per-sample channels it was made from.
    struct Kept {
        DeviceSendSheetFields fields;
        Observation watch;  // ends at the first change of a device value read while working them out
        std::map<std::int64_t, std::set<std::int64_t>> filled;
        std::set<std::int64_t> unusable;
        std::optional<std::int64_t> room;
        std::vector<std::optional<std::int64_t>> planOverrides;
        std::optional<DeviceChannelPlan> plan;
    };
    std::vector<std::optional<std::int64_t>> planOverrides(const Facts& facts) const;
    Kept& kept() const;
    const DeviceChannelPlan& planInPlace() const;
    void finished(std::int64_t sendID, std::optional<std::string> failure);
    // The typed folder on the drive, looked up by the names the send writes.
    const DevicePoolFolder* typedFolderOnDrive(const Facts& facts) const;
    void editSession(const std::function<void(DeviceSendSession&)>& change);
    void notify() const {
        if (changed_) changed_();
    }

    std::shared_ptr<DeviceSheetHost> host_;
    std::function<void()> dismiss_;
    std::function<void()> changed_;
    std::int64_t sendCount_ = 0;
    Job<std::int64_t> stickJob_;
    mutable std::optional<Kept> kept_;
    mutable std::optional<KeptFacts> keptFacts_;
    std::optional<std::string> problemSummary_;  // the summary when the failure came
};

}  // namespace velk
