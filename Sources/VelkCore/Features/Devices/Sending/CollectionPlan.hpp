#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace velk {

class DeviceLayout;
struct DeviceContents;

// Where a whole collection goes on a drive, decided before anything is
// written: a new set with a bank per sub-collection, numbered Pool folders,
// or nowhere. Warnings let the send go on; blockers stop it.
struct DeviceCollectionPlan {
    // A sub-collection, as the caller lists it in the collection's order.
    struct Child {
        std::string name;
        std::vector<std::int64_t> samples;
        bool operator==(const Child&) const = default;
    };
    struct Bank {
        std::int64_t number = 1;  // from 1
        std::string name;
        std::vector<std::int64_t> samples;
        bool operator==(const Bank&) const = default;
    };
    struct PoolGroup {
        std::vector<std::string> path;  // folder names below the Pool, outermost first; empty: the Pool itself
        std::vector<std::int64_t> samples;
        bool operator==(const PoolGroup&) const = default;
    };
    struct Set {
        std::string name;
        std::vector<Bank> banks;
        bool operator==(const Set&) const = default;
    };
    struct Pool {
        std::optional<std::string> set;  // the set whose own Pool is used; none: the drive's Pool
        std::vector<PoolGroup> groups;
        bool operator==(const Pool&) const = default;
    };
    struct None {
        bool operator==(const None&) const = default;
    };
    using Destination = std::variant<Set, Pool, None>;

    Destination destination{None{}};
    std::vector<std::string> warnings;
    std::vector<std::string> blockers;

    bool isBlocked() const;
    // Every planned sample, a repeat counted again.
    std::int64_t sampleCount() const;
    // The planned samples in plan order, each once (at its first place).
    std::vector<std::int64_t> sampleIDs() const;

    // With sub-collections the plan is a new set; without, Pool folders.
    // `poolSet` names the chosen set of a device whose Pool lies in each set.
    static DeviceCollectionPlan make(const std::string& name, const std::vector<std::int64_t>& ownSamples,
                                     const std::vector<Child>& children, const DeviceContents& contents,
                                     const DeviceLayout& layout, const std::optional<std::string>& poolSet);

    bool operator==(const DeviceCollectionPlan&) const = default;
};

}  // namespace velk
