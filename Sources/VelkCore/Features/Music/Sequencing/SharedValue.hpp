#pragma once

#include <atomic>
#include <memory>
#include <utility>

namespace velk {

// A value whose copies share one stored object until one of them changes:
// an undo step keeps the drums and the melody from before and after every
// edit, and a writer takes the document being saved, so a copy must cost a
// pointer, not a pattern.
//
// The stored object is never changed while another copy, here or on
// another thread, holds it: `edit()` copies it first. An object given in
// as a shared pointer must not have been made const (a part of a larger
// object held the same way is fine).
template <class T>
class SharedValue {
public:
    SharedValue() : value_(std::make_shared<T>()) {}
    SharedValue(T value) : value_(std::make_shared<T>(std::move(value))) {}  // NOLINT(google-explicit-constructor)
    explicit SharedValue(std::shared_ptr<const T> held) : value_(std::move(held)) {}

    const T& get() const noexcept { return *value_; }
    const T& operator*() const noexcept { return *value_; }
    const T* operator->() const noexcept { return value_.get(); }
    const std::shared_ptr<const T>& shared() const noexcept { return value_; }
    // Whether both hold the very same object (not merely equal ones).
    bool sharesWith(const SharedValue& other) const noexcept { return value_ == other.value_; }

    // The value to change, copied first when another holds it too.
    T& edit() {
        if (value_.use_count() == 1) {
            // Whoever let go of it last has finished reading it.
            std::atomic_thread_fence(std::memory_order_acquire);
            return const_cast<T&>(*value_);
        }
        auto copy = std::make_shared<T>(*value_);
        T& owned = *copy;
        value_ = std::move(copy);
        return owned;
    }

    // Shared objects compare equal without reading them.
    friend bool operator==(const SharedValue& a, const SharedValue& b) {
        return a.value_ == b.value_ || *a.value_ == *b.value_;
    }
    friend bool operator==(const SharedValue& a, const T& b) { return *a.value_ == b; }

private:
    std::shared_ptr<const T> value_;
};

}  // namespace velk
