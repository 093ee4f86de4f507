#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "VelkCore/Model/Records/RecordHash.hpp"

namespace velk {

// A place on a connected sampler card: the drive and an area on it.
struct UsbSelection {
    // One set; no name stands for the unnamed set of a device whose banks lie in its root.
    // Names are compared exactly here, letter case included, although the
    // card's own look-ups ignore case.
    struct Set {
        std::optional<std::string> name;
        bool operator==(const Set&) const = default;
        std::size_t hashValue() const { return hashFields(name); }
    };
    struct Bank {
        std::optional<std::string> set;
        std::int64_t number = 0;
        bool operator==(const Bank&) const = default;
        std::size_t hashValue() const { return hashFields(set, number); }
    };
    // The shared pool as a whole.
    struct Pool {
        bool operator==(const Pool&) const = default;
        std::size_t hashValue() const { return hashFields(); }
    };
    // Folder names from the top of the shared pool down.
    struct PoolFolder {
        std::vector<std::string> path;
        bool operator==(const PoolFolder&) const = default;
        std::size_t hashValue() const { return hashFields(path); }
    };
    struct SetPoolFolder {
        std::string set;
        std::vector<std::string> path;
        bool operator==(const SetPoolFolder&) const = default;
        std::size_t hashValue() const { return hashFields(set, path); }
    };
    using Area = std::variant<Set, Bank, Pool, PoolFolder, SetPoolFolder>;

    std::string drive;  // the card's drive id
    Area area;

    bool operator==(const UsbSelection&) const = default;
    // Over the case and its payload, so areas of different cases differ.
    static std::size_t areaHash(const Area& area) {
        return std::visit(
            [&](const auto& payload) { return hashFields(static_cast<std::uint64_t>(area.index()), payload); }, area);
    }
    std::size_t hashValue() const { return hashFields(drive, static_cast<std::uint64_t>(areaHash(area))); }
};

// The set or bank whose name is being edited in place.
struct UsbRename {
    struct Set {
        std::string drive;
        std::string name;
        bool operator==(const Set&) const = default;
    };
    struct Bank {
        std::string drive;
        std::optional<std::string> set;  // none: the unnamed set
        std::int64_t number = 0;
        bool operator==(const Bank&) const = default;
    };

    std::variant<Set, Bank> value;

    bool operator==(const UsbRename&) const = default;
};

}  // namespace velk

VELK_STD_HASH(velk::UsbSelection);
VELK_STD_HASH(velk::UsbSelection::Set);
VELK_STD_HASH(velk::UsbSelection::Bank);
VELK_STD_HASH(velk::UsbSelection::Pool);
VELK_STD_HASH(velk::UsbSelection::PoolFolder);
VELK_STD_HASH(velk::UsbSelection::SetPoolFolder);
