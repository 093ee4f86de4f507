#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace velk {

// The pool facts of a device in one record; a device without a pool has none
// of them.
struct DevicePoolLayout {
    std::vector<std::string> fixedPoolFolders;  // the only folders the module accepts, when not empty
    std::optional<std::int64_t> maxTotalBytes;  // decimal megabytes of the profile
    bool poolAtRoot = false;                    // the pool's folders lie in the device root
    bool poolIsPerSet = false;                  // every set folder holds its own pool

    bool operator==(const DevicePoolLayout&) const = default;
};

// What a path on a drive is to the device: a bank or one of its slots, a place
// in the pool, or nothing it reads.
struct DeviceLocation {
    struct Bank {
        std::optional<std::string> set;  // the set name without its folder prefix
        std::int64_t number = 0;
        std::optional<std::int64_t> slot;  // none for the bank folder or a file it does not read
        bool operator==(const Bank&) const = default;
    };
    struct Pool {
        std::optional<std::string> set;     // the set folder as written, for a pool in every set
        std::vector<std::string> folders;   // below the pool folder, without the last component
        bool operator==(const Pool&) const = default;
    };
    struct Other {
        bool operator==(const Other&) const = default;
    };

    std::variant<Bank, Pool, Other> value{Other{}};

    const Bank* bank() const { return std::get_if<Bank>(&value); }
    const Pool* pool() const { return std::get_if<Pool>(&value); }
    bool isOther() const { return std::holds_alternative<Other>(value); }
    bool operator==(const DeviceLocation&) const = default;
};

}  // namespace velk
