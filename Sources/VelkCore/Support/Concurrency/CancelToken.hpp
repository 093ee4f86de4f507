#pragma once

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "VelkCore/Support/Error.hpp"

namespace velk {

// A cancellation flag shared by pointer between the owner of a job and the
// loops doing it; the loops poll it and throw CancellationError.
class CancelToken {
public:
    static std::shared_ptr<CancelToken> make() { return std::make_shared<CancelToken>(); }

    void cancel() noexcept {
        flag_.store(true, std::memory_order_relaxed);
        const std::lock_guard lock(wakersLock_);
        for (const int descriptor : wakers_) wakeDescriptor(descriptor);
        for (CancelToken* follower : followers_) follower->cancel();
    }
    bool isCancelled() const noexcept { return flag_.load(std::memory_order_relaxed); }
    // Writes the flag either way. Only for a flag that is lowered again by
    // design (another pass wanted while one runs); a job's own token is never
    // reset: a new job gets a new token.
    void set(bool raised) noexcept { flag_.store(raised, std::memory_order_relaxed); }
    void throwIfCancelled() const {
        if (isCancelled()) throw CancellationError();
    }

    // An eventfd that cancel() writes, so a thread blocked in poll() (a
    // supervisor beside its child's pidfd) wakes at once. The waiter checks
    // the flag after adding its descriptor and removes it before closing it.
    void addWaker(int descriptor) const {
        const std::lock_guard lock(wakersLock_);
        wakers_.push_back(descriptor);
    }
    void removeWaker(int descriptor) const {
        const std::lock_guard lock(wakersLock_);
        wakers_.erase(std::remove(wakers_.begin(), wakers_.end(), descriptor), wakers_.end());
    }

    // `follower` is cancelled with this token from now on (at once when
    // this one is already), until removed: a part of a job that may also
    // be stopped on its own, as when a part beside it failed.
    void addFollower(CancelToken& follower) const {
        {
            const std::lock_guard lock(wakersLock_);
            followers_.push_back(&follower);
        }
        if (isCancelled()) follower.cancel();
    }
    void removeFollower(CancelToken& follower) const {
        const std::lock_guard lock(wakersLock_);
        followers_.erase(std::remove(followers_.begin(), followers_.end(), &follower), followers_.end());
    }

private:
    static void wakeDescriptor(int descriptor) noexcept;

    std::atomic<bool> flag_{false};
    mutable std::mutex wakersLock_;
    mutable std::vector<int> wakers_;
    mutable std::vector<CancelToken*> followers_;
};

// A token that follows `leader` (when given) while it lives.
class FollowingCancelToken : public CancelToken {
public:
    explicit FollowingCancelToken(const CancelToken* leader) : leader_(leader) {
        if (leader_) leader_->addFollower(*this);
    }
    ~FollowingCancelToken() {
        if (leader_) leader_->removeFollower(*this);
    }
    FollowingCancelToken(const FollowingCancelToken&) = delete;
    FollowingCancelToken& operator=(const FollowingCancelToken&) = delete;

private:
    const CancelToken* leader_;
};

using CancelTokenPtr = std::shared_ptr<CancelToken>;

// Null-safe poll for functions that take an optional token.
inline void checkCancelled(const CancelToken* token) {
    if (token) token->throwIfCancelled();
}

}  // namespace velk
