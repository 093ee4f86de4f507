#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

// Small boxes for work spread over threads.
namespace velk {

// A counter shared by workers.
class LockedCounter {
public:
    // Adds 1 and returns the new count.
    std::int64_t increment() {
        std::lock_guard guard(lock_);
        return ++count_;
    }
    std::int64_t value() {
        std::lock_guard guard(lock_);
        return count_;
    }

private:
    std::int64_t count_ = 0;
    std::mutex lock_;
};

// A fixed work list consumed by several workers: each element is handed out
// exactly once; elements are never added.
template <typename T>
class LockedQueue {
public:
    explicit LockedQueue(std::vector<T> elements) : elements_(std::move(elements)) {}

    // The next element, or nothing once every element has been taken.
    std::optional<T> next() {
        std::lock_guard guard(lock_);
        if (index_ >= elements_.size()) return std::nullopt;
        return elements_[index_++];
    }

private:
    std::vector<T> elements_;
    std::size_t index_ = 0;
    std::mutex lock_;
};

// A value written by workers and read by the waiting owner.
template <typename T>
class LockedBox {
public:
    explicit LockedBox(T value = T()) : value_(std::move(value)) {}

    T get() {
        std::lock_guard guard(lock_);
        return value_;
    }
    void set(T value) {
        std::lock_guard guard(lock_);
        value_ = std::move(value);
    }
    // Runs `change` on the value under the lock and returns what it returns.
    template <typename F>
    decltype(auto) withLock(F&& change) {
        std::lock_guard guard(lock_);
        return change(value_);
    }

private:
    std::mutex lock_;
    T value_;
};

// One slot per chunk of a parallel loop. No lock: each worker writes only its
// own slot, and the owner reads the slots after every worker has finished.
template <typename T>
class UnsafeChunkBox {
public:
    UnsafeChunkBox(std::size_t chunks, const T& initial = T()) : storage_(chunks, initial) {}

    std::size_t size() const noexcept { return storage_.size(); }
    T& operator[](std::size_t chunk) { return storage_[chunk]; }
    const T& operator[](std::size_t chunk) const { return storage_[chunk]; }
    // The slots, for the owner once the loop is over.
    std::vector<T>& storage() noexcept { return storage_; }

private:
    std::vector<T> storage_;
};

}  // namespace velk
