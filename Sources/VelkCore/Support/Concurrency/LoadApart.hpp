#pragma once

#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "VelkCore/Support/Concurrency/LeavableRun.hpp"

namespace velk {

// A load on a thread of its own, started by its first waiter. A waiter told
// to stop gives up waiting and the load goes on alone: a leavable run, so the
// process's end does not wait for it either. Later waiters take its outcome.
// The load holds itself and what it made until it ends.
template <class T>
class LoadApart : public std::enable_shared_from_this<LoadApart<T>> {
public:
    using Loader = std::function<std::shared_ptr<T>()>;

    static std::shared_ptr<LoadApart> make(Loader loader) {
        return std::shared_ptr<LoadApart>(new LoadApart(std::move(loader)));
    }

    // The load's value, or its exception again; waits for it.
    std::shared_ptr<T> take() {
        std::unique_lock guard(lock_);
        start(guard);
        ended_.wait(guard, [this] { return done_; });
        if (error_) std::rethrow_exception(error_);
        return value_;
    }

    // Waits until the load has ended (true), or `stop` says to stop (false).
    bool waitUnless(const std::function<bool()>& stop) {
        std::unique_lock guard(lock_);
        start(guard);
        while (!done_) {
            // Asked outside the lock: the question may take locks of its own.
            guard.unlock();
            if (stop()) return false;
            guard.lock();
            ended_.wait_for(guard, askEvery, [this] { return done_; });
        }
        return true;
    }

private:
    static constexpr std::chrono::milliseconds askEvery{10};

    explicit LoadApart(Loader loader) : loader_(std::move(loader)) {}

    void start(std::unique_lock<std::mutex>& guard) {
        if (started_) return;
        started_ = true;
        auto run = LeavableRun::make();
        try {
            std::thread([self = this->shared_from_this(), run]() mutable {
                const LeavableRun::Inside inside(run);
                self->finish(self->loader_);
                // What the run holds goes before it ends.
                self.reset();
            }).detach();
        } catch (const std::system_error&) {
            // No thread to be had: the load runs here.
            guard.unlock();
            finish(loader_);
            guard.lock();
        }
    }

    void finish(const Loader& loader) {
        std::shared_ptr<T> value;
        std::exception_ptr error;
        try {
            value = loader();
        } catch (...) {
            error = std::current_exception();
        }
        {
            std::lock_guard guard(lock_);
            value_ = std::move(value);
            error_ = error;
            done_ = true;
        }
        ended_.notify_all();
    }

    Loader loader_;
    std::mutex lock_;
    std::condition_variable ended_;
    bool started_ = false;
    bool done_ = false;
    std::shared_ptr<T> value_;
    std::exception_ptr error_;
};

}  // namespace velk
