#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>

namespace velk {

// A forward iterator over anything that reads its records by position
// (`operator[](std::int64_t)`), for lists that hold no contiguous records of
// their own: it keeps the container and a position, nothing else.
template <class Container, class Record>
class PositionIterator {
public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = Record;
    using difference_type = std::ptrdiff_t;
    using pointer = const Record*;
    using reference = const Record&;
    PositionIterator() = default;
    PositionIterator(const Container* container, std::int64_t at) : container_(container), at_(at) {}
    reference operator*() const { return (*container_)[at_]; }
    pointer operator->() const { return &(*container_)[at_]; }
    PositionIterator& operator++() {
        ++at_;
        return *this;
    }
    PositionIterator operator++(int) {
        auto old = *this;
        ++at_;
        return old;
    }
    bool operator==(const PositionIterator& other) const { return at_ == other.at_; }

private:
    const Container* container_ = nullptr;
    std::int64_t at_ = 0;
};

}  // namespace velk
