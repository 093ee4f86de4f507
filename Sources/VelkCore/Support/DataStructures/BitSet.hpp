#pragma once

#include <bit>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <span>
#include <vector>

// Row sets packed into 64-bit words, for filters over the whole library.
// Values with no locking: each copy belongs to one thread at a time. Broken
// index or size contracts are programming errors and stop the program.
namespace velk {

namespace detail {
[[noreturn]] void bitSetContractFailure(const char* what);
}

struct BitSet {
    // The indices of the set bits, ascending. Iterates words it does not own:
    // the set must outlive it.
    struct SetBits {
        std::span<const std::uint64_t> words;
        std::size_t word = 0;
        std::uint64_t rest = 0;

        explicit SetBits(std::span<const std::uint64_t> words)
            : words(words), rest(words.empty() ? 0 : words.front()) {}
        // Words about to be destroyed would leave the sequence dangling.
        explicit SetBits(std::vector<std::uint64_t>&&) = delete;

        std::optional<std::int64_t> next() {
            while (rest == 0) {
                if (++word >= words.size()) return std::nullopt;
                rest = words[word];
            }
            const auto bit = static_cast<std::int64_t>(word) * 64 + std::countr_zero(rest);
            rest &= rest - 1;
            return bit;
        }

        class iterator {
        public:
            using value_type = std::int64_t;
            using difference_type = std::ptrdiff_t;
            iterator() = default;
            explicit iterator(SetBits* bits) : bits_(bits) { ++*this; }
            std::int64_t operator*() const { return current_; }
            iterator& operator++() {
                auto value = bits_->next();
                if (value) current_ = *value;
                else bits_ = nullptr;
                return *this;
            }
            void operator++(int) { ++*this; }
            bool operator==(std::default_sentinel_t) const { return bits_ == nullptr; }

        private:
            SetBits* bits_ = nullptr;
            std::int64_t current_ = 0;
        };
        iterator begin() { return iterator(this); }
        std::default_sentinel_t end() const { return {}; }
    };

    // A writable bit, for `set[i] = true`.
    class Reference {
    public:
        Reference(std::uint64_t& word, std::uint64_t mask) : word_(word), mask_(mask) {}
        operator bool() const { return (word_ & mask_) != 0; }
        Reference& operator=(bool value) {
            if (value) word_ |= mask_;
            else word_ &= ~mask_;
            return *this;
        }
        Reference& operator=(const Reference& other) { return *this = static_cast<bool>(other); }

    private:
        std::uint64_t& word_;
        std::uint64_t mask_;
    };

    std::int64_t count = 0;
    std::vector<std::uint64_t> words;  // ceil(count / 64); bits above count kept 0

    BitSet() = default;
    // A negative count gives 0 bits.
    BitSet(std::int64_t count, bool repeating);
    // Bit i set where `predicate(i)` is true.
    template <class Predicate>
        requires std::predicate<Predicate&, std::int64_t>
    BitSet(std::int64_t count, Predicate&& predicate) : BitSet(count, false) {
        for (std::int64_t i = 0; i < this->count; ++i) {
            if (predicate(i)) words[static_cast<std::size_t>(i >> 6)] |= std::uint64_t{1} << (i & 63);
        }
    }
    // The words as given, padding cleared; there must be ceil(count / 64).
    static BitSet withWords(std::int64_t count, std::vector<std::uint64_t> words);
    // The rows in 0 ... count - 1 set; others ignored.
    static BitSet withRows(std::int64_t count, const std::vector<std::int32_t>& rows);

    bool operator[](std::int64_t i) const {
        check(i);
        return (words[static_cast<std::size_t>(i >> 6)] >> (i & 63)) & 1;
    }
    Reference operator[](std::int64_t i) {
        check(i);
        return Reference(words[static_cast<std::size_t>(i >> 6)], std::uint64_t{1} << (i & 63));
    }

    friend BitSet operator&(const BitSet& a, const BitSet& b);
    friend BitSet operator|(const BitSet& a, const BitSet& b);
    void subtract(const BitSet& other);
    void invert();

    std::int64_t populationCount() const;
    std::int64_t population() const { return populationCount(); }
    SetBits setBitIndices() const& { return SetBits(words); }
    SetBits setBits() const& { return setBitIndices(); }
    // Not of a temporary set (`(a & b).setBits()`): its words die before the
    // loop runs. Name the set first.
    SetBits setBitIndices() const&& = delete;
    SetBits setBits() const&& = delete;
    // One byte per bit: 1 where set, else 0.
    std::vector<std::uint8_t> bytes() const;

    bool operator==(const BitSet&) const = default;

private:
    void check(std::int64_t i) const {
        if (i < 0 || i >= count) detail::bitSetContractFailure("bit index out of range");
    }
    void clearPadding();
};

}  // namespace velk
