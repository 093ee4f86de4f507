#pragma once

#include <memory>
#include <utility>

namespace velk {

// A value whose copies share one allocation until one of them is changed;
// `edit` copies it first when another copy still shares it. Only the owner of
// a copy edits it, so a count of one cannot grow meanwhile, and a stale higher
// count from a copy released on another thread only costs one extra copy.
template <class T>
class CopyOnWrite {
public:
    CopyOnWrite() : value_(std::make_shared<T>()) {}
    explicit CopyOnWrite(T value) : value_(std::make_shared<T>(std::move(value))) {}

    const T& operator*() const { return *value_; }
    const T* operator->() const { return value_.get(); }

    T& edit() {
        if (value_.use_count() != 1) value_ = std::make_shared<T>(std::as_const(*value_));
        return *value_;
    }

    // Whether two copies still share their value (for tests and assertions).
    bool sharesWith(const CopyOnWrite& other) const { return value_ == other.value_; }

private:
    std::shared_ptr<T> value_;
};

}  // namespace velk
