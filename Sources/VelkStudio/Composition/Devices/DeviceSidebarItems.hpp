#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "VelkCore/Model/Records/UsbSelection.hpp"

namespace velk {

// What a row of the sidebar's drives section stands for.
enum class DeviceRowKind : std::uint8_t {
    none,        // not a drive row
    drive,       // a drive a profile recognised
    formatNote,  // the orange note of a file system the device does not read
    set,
    poolSet,     // a set of a device that keeps one Pool per set
    bank,
    pool,        // the drive's own Pool
    poolFolder,
    otherDrive,  // a drive no profile recognised
};

// One entry of a drive row's menu, with the arguments its action needs.
struct DeviceMenuItem {
    enum class Action : std::uint8_t {
        divider,
        newSet,
        sendHere,          // also "Add Samples…" of a bank
        normalize,
        setUp,             // the submenu of `setUpWith` items
        setUpWith,
        showInFileManager,
        eject,
        newBank,
        renameSet,
        trashSet,
        renameBank,
        duplicateBank,
        trashBank,
        trashPoolFolder,
    };
    Action action = Action::divider;
    std::string title;
    bool enabled = true;
    bool destructive = false;
    std::vector<DeviceMenuItem> items;  // the submenu

    std::string drive;
    // Where on the card it acts; none: the drive as a whole.
    std::optional<UsbSelection::Area> area;
    bool pool = false;      // a send into the Pool
    std::string profileID;  // `setUpWith`: the profile chosen

    bool operator==(const DeviceMenuItem&) const = default;
};

}  // namespace velk
