#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <vector>

namespace velk {

// A track's on/off steps, read and built as a std::vector<bool> is, kept in
// blocks that copies share until one of them changes a step there.
//
// At 100,000 bars a track holds 1.6 million steps, and every toggle keeps the
// steps from before it for undo: a copy that changes one step copies one
// block of `blockSteps`, never the whole track. A block is only ever changed
// by its one owner; a block two copies hold is copied first.
class DrumSteps {
public:
    static constexpr std::size_t blockSteps = 65536;

    class const_iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = bool;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = bool;

        const_iterator() = default;
        const_iterator(const DrumSteps* steps, std::size_t at) : steps_(steps), at_(at) {}

        bool operator*() const { return (*steps_)[at_]; }
        bool operator[](difference_type n) const { return (*steps_)[at_ + static_cast<std::size_t>(n)]; }
        const_iterator& operator++() { return ++at_, *this; }
        const_iterator operator++(int) { const_iterator was = *this; ++at_; return was; }
        const_iterator& operator--() { return --at_, *this; }
        const_iterator operator--(int) { const_iterator was = *this; --at_; return was; }
        const_iterator& operator+=(difference_type n) { at_ += static_cast<std::size_t>(n); return *this; }
        const_iterator& operator-=(difference_type n) { at_ -= static_cast<std::size_t>(n); return *this; }
        friend const_iterator operator+(const_iterator i, difference_type n) { return i += n; }
        friend const_iterator operator+(difference_type n, const_iterator i) { return i += n; }
        friend const_iterator operator-(const_iterator i, difference_type n) { return i -= n; }
        friend difference_type operator-(const const_iterator& a, const const_iterator& b) {
            return static_cast<difference_type>(a.at_) - static_cast<difference_type>(b.at_);
        }
        friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.at_ == b.at_; }
        friend auto operator<=>(const const_iterator& a, const const_iterator& b) { return a.at_ <=> b.at_; }

    private:
        const DrumSteps* steps_ = nullptr;
        std::size_t at_ = 0;
    };
    using iterator = const_iterator;
    using value_type = bool;
    using size_type = std::size_t;

    // One step to assign, as std::vector<bool>'s reference.
    class reference {
    public:
        reference(DrumSteps& steps, std::size_t at) : steps_(steps), at_(at) {}
        operator bool() const { return static_cast<const DrumSteps&>(steps_)[at_]; }
        reference& operator=(bool on) { return steps_.set(at_, on), *this; }
        reference& operator=(const reference& other) { return *this = static_cast<bool>(other); }

    private:
        DrumSteps& steps_;
        std::size_t at_;
    };

    DrumSteps() = default;
    explicit DrumSteps(std::size_t count, bool on = false);
    DrumSteps(std::initializer_list<bool> steps);
    // Lets a track take steps built as a std::vector<bool>.
    DrumSteps(const std::vector<bool>& steps);  // NOLINT(google-explicit-constructor)

    std::size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }
    bool operator[](std::size_t at) const {
        const std::uint64_t word = block(at / blockSteps)[(at % blockSteps) / 64];
        return (word >> (at % 64)) & 1u;
    }
    reference operator[](std::size_t at) { return reference(*this, at); }
    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, size_); }

    void set(std::size_t at, bool on);
    void flip(std::size_t at) { set(at, !(*this)[at]); }
    void push_back(bool on);
    // Blocks grow as steps come; there is nothing to set aside.
    void reserve(std::size_t) {}
    // New steps are `on`; steps that still fit are kept.
    void resize(std::size_t count, bool on = false);
    bool any() const;

    // The steps as 64-bit words, the first step in the lowest bit; `from`
    // a multiple of 64. The last word's bits past the end are zero.
    const std::uint64_t* wordsAt(std::size_t from) const { return block(from / blockSteps) + (from % blockSteps) / 64; }

    friend bool operator==(const DrumSteps& a, const DrumSteps& b);
    friend bool operator==(const DrumSteps& a, const std::vector<bool>& b);

private:
    // A block's words in one allocation, room for a power of two of them at
    // least, so a toggle's copy of a block is a single allocation. Words past
    // the steps held are zero.
    using Block = std::shared_ptr<std::uint64_t[]>;

    std::size_t blockCount() const noexcept { return (size_ + blockSteps - 1) / blockSteps; }
    // The words block `index` holds steps in.
    std::size_t wordsIn(std::size_t index) const noexcept;
    const std::uint64_t* block(std::size_t index) const noexcept {
        return index == 0 ? first_.get() : more_[index - 1].get();
    }
    Block& blockAt(std::size_t index) noexcept { return index == 0 ? first_ : more_[index - 1]; }
    // The block's words, made this copy's own first if another holds it too.
    std::uint64_t* ownBlock(std::size_t index);
    // The block's words with room for `words` of them; those past its steps zero.
    std::uint64_t* ownBlockWithRoom(std::size_t index, std::size_t words);

    // Full blocks of `blockSteps` but the last. The first is held apart, so a
    // copy of steps within one block (4,096 bars) allocates nothing but it.
    Block first_;
    std::vector<Block> more_;
    std::size_t size_ = 0;
};

}  // namespace velk
