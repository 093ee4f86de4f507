#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace velk {

// A place on a connected sampler card: the drive and an area on it.
struct UsbSelection {
    // One set; no name stands for the unnamed set of a device whose banks lie in its root.
    struct Set {
        std::optional<std::string> name;
        bool operator==(const Set&) const = default;
    };
    struct Bank {
        std::optional<std::string> set;
        std::int64_t number = 0;
        bool operator==(const Bank&) const = default;
    };
    // The shared pool as a whole.
    struct Pool {
        bool operator==(const Pool&) const = default;
    };
    // Folder names from the top of the shared pool down.
    struct PoolFolder {
        std::vector<std::string> path;
        bool operator==(const PoolFolder&) const = default;
    };
    struct SetPoolFolder {
        std::string set;
        std::vector<std::string> path;
        bool operator==(const SetPoolFolder&) const = default;
    };
    using Area = std::variant<Set, Bank, Pool, PoolFolder, SetPoolFolder>;

    std::string drive;  // the card's drive id
    Area area;

    bool operator==(const UsbSelection&) const = default;
};

}  // namespace velk
