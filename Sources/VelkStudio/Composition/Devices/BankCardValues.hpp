#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "VelkCore/Features/Devices/DeviceContents.hpp"
#include "VelkCore/Features/Devices/Drives/DeviceDrive.hpp"
#include "VelkCore/Features/Devices/Profiles/DeviceLayout.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/Model/Records/UsbSelection.hpp"
#include "VelkStudio/Composition/Devices/DeviceSendRequest.hpp"

namespace velk {

// The library record in each filled slot of one bank, by slot number.
using BankSamples = std::map<std::int64_t, SampleRecord>;

// What a bank card is given by its set view.
struct BankCardInputs {
    DeviceBank bank;
    BankSamples samples;
    std::optional<DeviceDrive> drive;  // none: the drive is gone
    DeviceLayout layout;
    std::vector<std::optional<std::string>> setNames;  // every set on the drive, none for the unnamed set
};

// Everything a bank card does to the rest of the application: the card
// edits, the send sheet, the drum machine, the focused sample and the
// rename marker. The application's own answers these through its areas;
// tests give one that records.
class BankCardCalls {
public:
    virtual ~BankCardCalls() = default;
    virtual void renameBank(const std::string& drive, const std::optional<std::string>& set, std::int64_t number,
                            const std::string& name) = 0;
    virtual void duplicateBank(const std::string& drive, const std::optional<std::string>& set, std::int64_t number) = 0;
    virtual void moveBank(const std::string& drive, const std::optional<std::string>& set, std::int64_t number,
                          const std::optional<std::string>& toSet) = 0;
    virtual void trashBank(const std::string& drive, const std::optional<std::string>& set, std::int64_t number) = 0;
    virtual void trashUsbSample(const std::string& drive, const std::optional<std::string>& set, std::int64_t number,
                                std::int64_t slot) = 0;
    virtual void newBank(const std::string& drive, const std::optional<std::string>& set) = 0;
    virtual void openDeviceSend(const DeviceSendRequest& request) = 0;
    virtual void loadBankIntoDrums(const std::vector<SampleRecord>& records) = 0;
    virtual void select(std::int64_t id, bool play, bool keepSweep, bool keepSelection) = 0;
    virtual void registerGrab(std::int64_t id) = 0;
    virtual void setRenamingUsb(std::optional<UsbRename> rename) = 0;
    virtual std::optional<UsbRename> renamingUsb() const = 0;
    virtual std::optional<std::int64_t> selectedID() const = 0;
    virtual std::vector<std::int64_t> actionTargets() const = 0;
    virtual void showFolders(const std::vector<std::filesystem::path>& folders) = 0;
};

// What a bank card shows and does, as values: the view only draws them and
// hands clicks back here.
namespace BankCardValues {

inline constexpr int columns = 8;
inline constexpr const char* tryTitle = "Try in Drum Machine";
inline constexpr const char* revealHelp = "Show in File Manager";
inline constexpr const char* renamePlaceholder = "Bank name";
inline constexpr const char* emptyCell = "empty";
inline constexpr const char* noFiles = "No files yet";

// A bank keeps its name in a file of its own.
bool keepsNames(const DeviceLayout& layout);
// "Reels" for reel files at the top of the card, else the bank's display name.
std::string title(const DeviceBank& bank, const DeviceLayout& layout);
// The header's folder button: "Show Bank 2 in File Manager", or without the
// bank for reel files.
std::string revealLabel(const DeviceBank& bank, const DeviceLayout& layout);
// The badge's count; none when the bank is full.
std::optional<std::int64_t> badge(const DeviceBank& bank);

// The sets the bank can move to, in drive order: its own set left out,
// names compared ignoring letter case.
std::vector<std::optional<std::string>> otherSets(const std::optional<std::string>& set,
                                                  const std::vector<std::optional<std::string>>& setNames);
// The marker that names this bank's rename.
std::optional<UsbRename> renameMarker(const BankCardInputs& inputs);
bool isRenaming(const BankCardInputs& inputs, const std::optional<UsbRename>& renaming);
// What a double click on the title makes of the rename marker; none: left
// as it is (the device keeps no names).
std::optional<std::optional<UsbRename>> titleDoubleClick(const BankCardInputs& inputs);

// The grid's rows, 8 positions each; a position past the last slot is a
// filler (none).
std::vector<std::vector<std::optional<std::int64_t>>> slotRows(const DeviceNumberRange& slots);

// One cell's or file row's texts; `seconds` empty without a record.
struct SlotText {
    std::int64_t slot = 0;
    std::string number;
    std::string name;
    std::string seconds;
    bool hasSample = false;
    bool operator==(const SlotText&) const = default;
};
SlotText cell(std::int64_t slot, const BankSamples& samples);
// A named-file bank's rows, one per file, slots counted from 1.
std::vector<SlotText> namedFileRows(const DeviceBank& bank, const BankSamples& samples);
// "0.8 s".
std::string seconds(double duration);

// "Try in Drum Machine": the records in slot order; empty: the button is off.
std::vector<SampleRecord> drumRecords(const BankSamples& samples);

// One item of the card's menu or of a cell's.
struct MenuItem {
    enum class Action { rename, addSamples, duplicate, moveTo, divider, reveal, trashBank, trashSample };
    Action action;
    std::string title;
    bool destructive = false;
    std::optional<std::string> toSet{};  // moveTo: the set chosen (none: the unnamed set)
    std::vector<MenuItem> submenu{};     // "Move to"'s sets
    bool operator==(const MenuItem&) const = default;
};
// The card's menu; empty while the drive is gone.
std::vector<MenuItem> bankMenu(const BankCardInputs& inputs);
// A slot's menu: moving its sample to the Trash; empty without a record or drive.
std::vector<MenuItem> slotMenu(const BankCardInputs& inputs, std::int64_t slot);
// Runs an item of either menu (`slot` for a sample's).
void perform(const MenuItem& item, const BankCardInputs& inputs, std::int64_t slot, BankCardCalls& calls);

// A click on a filled slot selects and plays its record; nothing on an empty one.
void clickSlot(const BankCardInputs& inputs, std::int64_t slot, BankCardCalls& calls);
void tryInDrumMachine(const BankCardInputs& inputs, BankCardCalls& calls);
// The rename field's commit: the marker is cleared first, then the rename
// starts with the text as typed.
void commitRename(const BankCardInputs& inputs, const std::string& name, BankCardCalls& calls);

// Where "Show in File Manager" goes: the bank's folder when it is one (not
// following links), else the bank's folder name under the device root when
// that is a folder, else the device root; none without a drive.
using IsFolder = std::function<bool(const std::filesystem::path&)>;
std::optional<std::filesystem::path> revealFolder(const BankCardInputs& inputs, const IsFolder& isFolder);
bool isFolderNotFollowingLinks(const std::filesystem::path& path);
void reveal(const BankCardInputs& inputs, BankCardCalls& calls);

}  // namespace BankCardValues

}  // namespace velk
