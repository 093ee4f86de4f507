#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velk {

enum class SmartFilter : std::uint8_t;

// A set of record fields, one bit each: what a filter, a sort or the counts
// read, and what an edit changed.
struct LibraryField {
    std::uint32_t rawValue = 0;

    static const LibraryField name, folder, tag, hidden, favorite, used, grabbed, played, lastPlayed, bpm, key,
        category, moods, descriptor, cueCount, size, mtime, collectionMembership, root, duration, level, brightness,
        format, rate, channels, joined, sound, deviceValues;
    // What the sidebar and filter-bar counts depend on.
    static const LibraryField counted;

    constexpr LibraryField() = default;
    constexpr explicit LibraryField(std::uint32_t raw) : rawValue(raw) {}

    constexpr bool isEmpty() const { return rawValue == 0; }
    constexpr bool contains(LibraryField other) const { return (rawValue & other.rawValue) == other.rawValue; }
    constexpr bool isSubset(LibraryField of) const { return (rawValue & ~of.rawValue) == 0; }
    constexpr bool isDisjoint(LibraryField with) const { return (rawValue & with.rawValue) == 0; }
    constexpr void insert(LibraryField other) { rawValue |= other.rawValue; }
    constexpr void remove(LibraryField other) { rawValue &= ~other.rawValue; }
    constexpr friend LibraryField operator|(LibraryField a, LibraryField b) { return LibraryField(a.rawValue | b.rawValue); }
    constexpr friend LibraryField operator&(LibraryField a, LibraryField b) { return LibraryField(a.rawValue & b.rawValue); }
    constexpr friend LibraryField operator^(LibraryField a, LibraryField b) { return LibraryField(a.rawValue ^ b.rawValue); }
    constexpr LibraryField& operator|=(LibraryField other) { rawValue |= other.rawValue; return *this; }
    constexpr LibraryField& operator&=(LibraryField other) { rawValue &= other.rawValue; return *this; }
    constexpr LibraryField& operator^=(LibraryField other) { rawValue ^= other.rawValue; return *this; }

    constexpr bool operator==(const LibraryField&) const = default;
};

inline constexpr LibraryField LibraryField::name{1u << 0};
inline constexpr LibraryField LibraryField::folder{1u << 1};
inline constexpr LibraryField LibraryField::tag{1u << 2};
inline constexpr LibraryField LibraryField::hidden{1u << 3};
inline constexpr LibraryField LibraryField::favorite{1u << 4};
inline constexpr LibraryField LibraryField::used{1u << 5};
inline constexpr LibraryField LibraryField::grabbed{1u << 6};
inline constexpr LibraryField LibraryField::played{1u << 7};
inline constexpr LibraryField LibraryField::lastPlayed{1u << 8};
inline constexpr LibraryField LibraryField::bpm{1u << 9};
inline constexpr LibraryField LibraryField::key{1u << 10};
inline constexpr LibraryField LibraryField::category{1u << 11};
inline constexpr LibraryField LibraryField::moods{1u << 12};
inline constexpr LibraryField LibraryField::descriptor{1u << 13};
inline constexpr LibraryField LibraryField::cueCount{1u << 14};
inline constexpr LibraryField LibraryField::size{1u << 15};
inline constexpr LibraryField LibraryField::mtime{1u << 16};
inline constexpr LibraryField LibraryField::collectionMembership{1u << 17};
inline constexpr LibraryField LibraryField::root{1u << 18};
inline constexpr LibraryField LibraryField::duration{1u << 19};
inline constexpr LibraryField LibraryField::level{1u << 20};
inline constexpr LibraryField LibraryField::brightness{1u << 21};
inline constexpr LibraryField LibraryField::format{1u << 22};
inline constexpr LibraryField LibraryField::rate{1u << 23};
inline constexpr LibraryField LibraryField::channels{1u << 24};
inline constexpr LibraryField LibraryField::joined{1u << 25};
inline constexpr LibraryField LibraryField::sound{1u << 26};
// Bit 27 is not used.
inline constexpr LibraryField LibraryField::deviceValues{1u << 28};
inline constexpr LibraryField LibraryField::counted = LibraryField::name | LibraryField::folder | LibraryField::tag |
                                                      LibraryField::hidden | LibraryField::category |
                                                      LibraryField::moods | LibraryField::descriptor |
                                                      LibraryField::joined;

// One in-memory change of samples: which ones, and which fields.
struct LibraryEdit {
    std::string name;  // a short description; empty when not given
    std::vector<std::int64_t> ids;
    LibraryField fields;

    LibraryEdit(std::string name, std::vector<std::int64_t> ids, LibraryField fields)
        : name(std::move(name)), ids(std::move(ids)), fields(fields) {}
    LibraryEdit(std::vector<std::int64_t> ids, LibraryField fields) : LibraryEdit({}, std::move(ids), fields) {}

    bool operator==(const LibraryEdit&) const = default;
};

// What an edit forces on the visible list.
struct LibraryRebuild {
    enum Value : std::uint8_t {
        now,         // filter again at once
        deferred,    // usage only: may wait for a calmer moment
        redrawOnly,  // membership and order cannot have changed
    };
    // Usage fields, whose changes may wait.
    static const LibraryField deferredFields;

    Value value;

    constexpr LibraryRebuild(Value value) : value(value) {}  // NOLINT: used as the enumeration itself

    // `reads` are the fields the current filter reads, `sort` those of the current sort.
    static LibraryRebuild decide(const LibraryEdit& edit, LibraryField reads, LibraryField sort);
    // The smart list to switch to after a rebuild, or none to stay.
    static std::optional<SmartFilter> afterRebuild(SmartFilter smart, std::int64_t hiddenCount);

    constexpr bool operator==(const LibraryRebuild&) const = default;
};

inline constexpr LibraryField LibraryRebuild::deferredFields =
    LibraryField::used | LibraryField::grabbed | LibraryField::played | LibraryField::lastPlayed;

}  // namespace velk
