#pragma once

#include <optional>
#include <utility>

namespace velk {

// Bookkeeping for running at most one job at a time while only the newest
// further request waits. Not synchronised: its owner serialises the calls.
template <typename T>
class CoalescedRun {
public:
    // The value to start now, or nothing when a run is going and the value
    // was queued (replacing any request already waiting).
    std::optional<T> request(T value) {
        if (running_) {
            pending_ = std::move(value);
            return std::nullopt;
        }
        running_ = true;
        return value;
    }

    // Called when a run ends: the waiting request to run next (still
    // running), or nothing (no longer running).
    std::optional<T> finish() {
        if (pending_) {
            std::optional<T> next = std::move(pending_);
            pending_.reset();
            return next;
        }
        running_ = false;
        return std::nullopt;
    }

    bool isRunning() const noexcept { return running_; }

private:
    bool running_ = false;
    std::optional<T> pending_;
};

}  // namespace velk
