#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "VelkStudio/Composition/Values/DevicePlan.hpp"

namespace velk {

class Preferences;

// Where the last send that ended without error went, kept across runs so
// the next send can start there.
struct DeviceLastDestination {
    static constexpr std::string_view key = "squid.lastDestination";

    std::string drive;  // the drive key; an old value may hold a volume's path
    bool pool = false;
    std::optional<std::string> set;
    std::optional<std::int64_t> bank;  // the first bank written; none for the pool
    std::string poolFolder;            // "/" between folders; empty for banks and the pool's top

    bool operator==(const DeviceLastDestination&) const = default;

    // None when nothing is stored or it does not read: "drive", "pool" and
    // "poolFolder" are needed, "set" and "bank" may be missing or null.
    static std::optional<DeviceLastDestination> load(const Preferences& preferences);
    // Replaces what was stored, as the JSON object's bytes.
    void save(Preferences& preferences) const;

    // What a send of `plan` to the drive leaves to remember once it
    // succeeded: banks and joined files their first bank, the pool its folder.
    static DeviceLastDestination after(const DevicePlan& plan, const std::string& drive);

    std::string json() const;
    static std::optional<DeviceLastDestination> fromJson(std::string_view json);
};

}  // namespace velk
