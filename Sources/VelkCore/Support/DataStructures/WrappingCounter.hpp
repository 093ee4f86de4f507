#pragma once

#include <cstdint>

namespace velk {

// A signed counter raised by one that wraps from the largest value to the
// smallest. The sum is taken unsigned: signed overflow is undefined.
constexpr std::int64_t wrappingIncrement(std::int64_t value) {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(value) + 1u);
}

}  // namespace velk
