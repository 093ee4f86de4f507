/*
 * Builds hash values for records by feeding their fields one after another into a single 64-bit
 * state. hashFields() creates a Hasher, calls the combine() overload that fits each argument, and
 * returns the final state. Overloads for text, optionals and vectors break their value down into
 * numbers, so everything ends in the 64-bit combine(). A record with hashValue() can itself be a
 * field, and the macro at the end makes such a type usable as a key in unordered containers.
 */
#pragma once

#include <cstdint>
#include <concepts>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velk {

// Order-sensitive hash builder for records: each stored field is fed in
// declaration order, so two records hash alike only when every field agrees.
class Hasher {
public:
    // The old state goes into every step, so feeding 1 then 2 differs from 2 then 1.
    void combine(std::uint64_t value) {
        std::uint64_t x = state_ ^ (value + 0x9e3779b97f4a7c15ULL + (state_ << 6) + (state_ >> 2));
        x ^= x >> 30;
        x *= 0xbf58476d1ce4e5b9ULL;
        x ^= x >> 27;
        x *= 0x94d049bb133111ebULL;
        x ^= x >> 31;
        state_ = x;
    }
    void combine(std::int64_t value) { combine(static_cast<std::uint64_t>(value)); }
    void combine(int value) { combine(static_cast<std::uint64_t>(static_cast<std::int64_t>(value))); }
    // Text must arrive as a string or string_view: a bare char pointer would convert to bool and
    // land here.
    void combine(bool value) { combine(std::uint64_t{value ? 1u : 0u}); }
    void combine(float value) { combine(static_cast<double>(value)); }
    void combine(double value) {
        // -0 equals +0, so both must hash alike.
        if (value == 0.0) value = 0.0;
        std::uint64_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        combine(bits);
    }
    // std::hash may differ between standard libraries, so these results suit tables in memory, not
    // storage.
    void combine(std::string_view text) {
        combine(static_cast<std::uint64_t>(text.size()));
        combine(static_cast<std::uint64_t>(std::hash<std::string_view>{}(text)));
    }
    void combine(const std::string& text) { combine(std::string_view(text)); }
    template <class T>
    void combine(const std::optional<T>& value) {
        // The leading flag keeps an absent value apart from a present zero: the first feeds 0, the
        // second 1 and then 0.
        if (!value) {
            combine(std::uint64_t{0});
            return;
        }
        combine(std::uint64_t{1});
        combine(*value);
    }
    template <class T>
    void combine(const std::vector<T>& values) {
        // The size marks where a list ends, so {1}, {2, 3} and {1, 2}, {3} feed different
        // sequences.
        combine(static_cast<std::uint64_t>(values.size()));
        for (const auto& v : values) combine(v);
    }
    // Any record with its own hashValue().
    template <class T>
        requires requires(const T& t) { { t.hashValue() } -> std::convertible_to<std::size_t>; }
    void combine(const T& value) {
        combine(static_cast<std::uint64_t>(value.hashValue()));
    }

    std::size_t finalize() const { return static_cast<std::size_t>(state_); }

private:
    std::uint64_t state_ = 0x243f6a8885a308d3ULL;
};

// Hashes the given fields in order.
template <class... Fields>
std::size_t hashFields(const Fields&... fields) {
    Hasher hasher;
    (hasher.combine(fields), ...);
    return hasher.finalize();
}

}  // namespace velk

// std::hash for every record that offers hashValue().
#define VELK_STD_HASH(Type)                                                         \
    template <>                                                                     \
    struct std::hash<Type> {                                                        \
        std::size_t operator()(const Type& value) const { return value.hashValue(); } \
    }
