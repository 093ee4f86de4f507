#pragma once

#include <bit>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "VelkCore/Model/Vocabulary/NameVocabulary.hpp"

namespace velk {

// A small set of names from a fixed vocabulary: vocabulary names are bits of
// one word, so membership and overlap cost one AND; any other name is kept in
// a short list sorted by V::isBefore, so no stored name is ever lost and
// equality does not depend on insertion order.
template <NameVocabulary V>
class NameSet {
public:
    NameSet() = default;

    template <class Range>
        requires(!std::same_as<std::remove_cvref_t<Range>, NameSet>)
    explicit NameSet(const Range& names) {
        for (const auto& name : names) insert(std::string_view(name));
    }
    NameSet(std::initializer_list<std::string_view> names) {
        for (auto name : names) insert(name);
    }

    void insert(std::string_view name) {
        if (std::uint64_t bit = bitOf(name)) {
            bits_ |= bit;
            return;
        }
        auto at = other_.begin();
        while (at != other_.end() && V::isBefore(*at, name)) ++at;
        if (at != other_.end() && *at == name) return;
        other_.insert(at, std::string(name));
    }

    bool contains(std::string_view name) const {
        if (std::uint64_t bit = bitOf(name)) return (bits_ & bit) != 0;
        for (const auto& held : other_) {
            if (held == name) return true;
        }
        return false;
    }

    bool isEmpty() const { return bits_ == 0 && other_.empty(); }
    int count() const { return std::popcount(bits_) + static_cast<int>(other_.size()); }

    // Vocabulary names in vocabulary order, then the other names.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        out.reserve(static_cast<std::size_t>(count()));
        forEach([&](const std::string& name) { out.push_back(name); });
        return out;
    }

    void forEach(const std::function<void(const std::string&)>& body) const {
        const auto& vocabulary = V::names();
        for (std::uint64_t rest = bits_; rest != 0; rest &= rest - 1) {
            body(vocabulary[static_cast<std::size_t>(std::countr_zero(rest))]);
        }
        for (const auto& name : other_) body(name);
    }

    bool intersects(const NameSet& set) const {
        if ((bits_ & set.bits_) != 0) return true;
        if (other_.empty() || set.other_.empty()) return false;
        for (const auto& name : set.other_) {
            for (const auto& held : other_) {
                if (held == name) return true;
            }
        }
        return false;
    }

    bool hasOtherNames() const { return !other_.empty(); }
    std::uint64_t bits() const { return bits_; }
    const std::vector<std::string>& other() const { return other_; }

    bool operator==(const NameSet&) const = default;

private:
    // The name's bit, or 0 when it has no position below 64.
    static std::uint64_t bitOf(std::string_view name) {
        const auto& positions = V::position();
        auto found = positions.find(name);
        if (found == positions.end() || found->second < 0 || found->second > 63) return 0;
        return std::uint64_t{1} << found->second;
    }

    std::uint64_t bits_ = 0;
    std::vector<std::string> other_;
};

using MoodSet = NameSet<MoodVocabulary>;
using SoundSet = NameSet<SoundVocabulary>;

}  // namespace velk

template <velk::NameVocabulary V>
struct std::hash<velk::NameSet<V>> {
    std::size_t operator()(const velk::NameSet<V>& set) const noexcept {
        std::size_t seed = std::hash<std::uint64_t>{}(set.bits());
        auto mix = [&seed](std::size_t value) { seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); };
        mix(set.other().size());
        for (const auto& name : set.other()) mix(std::hash<std::string>{}(name));
        return seed;
    }
};
