#include "VelkCore/Support/Concurrency/SerialQueue.hpp"

#include <pthread.h>

#include <algorithm>
#include <exception>

#include "VelkCore/Support/Logging/Log.hpp"
#include "VelkCore/Support/Text/TechnicalText.hpp"

namespace velk {

SerialQueue::SerialQueue(std::string label) : SerialQueue(std::move(label), Resting{}) {}

SerialQueue::SerialQueue(std::string label, Resting resting) : label_(std::move(label)), resting_(resting) {
    thread_ = std::thread([this] { run(); });
    // Thread names are at most 15 bytes; the label's tail is the telling part.
    std::string name = label_.size() > 15 ? label_.substr(label_.size() - 15) : label_;
    pthread_setname_np(thread_.native_handle(), name.c_str());
}

SerialQueue::~SerialQueue() {
    {
        std::lock_guard guard(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void SerialQueue::async(std::function<void()> job) { enqueue(std::move(job)); }

void SerialQueue::asyncWithoutWaking(std::function<void()> job) { enqueue(std::move(job), false); }

void SerialQueue::barrier() {
    sync([] {});
}

void SerialQueue::enqueue(std::function<void()> job, bool wake) {
    {
        std::lock_guard guard(mutex_);
        jobs_.push_back(std::move(job));
        wake = wake || !awake_;
    }
    if (wake) wake_.notify_one();
}

void SerialQueue::run() {
    using Clock = std::chrono::steady_clock;
    std::unique_lock guard(mutex_);
    Clock::time_point restUntil;
    for (;;) {
        while (!stopping_ && jobs_.empty()) {
            const Clock::time_point now = Clock::now();
            if (now < restUntil) {
                wake_.wait_until(guard, std::min(restUntil, now + resting_.check));
            } else {
                awake_ = false;
                wake_.wait(guard);
                awake_ = true;
            }
        }
        if (jobs_.empty()) return;  // stopping, and everything queued has run
        std::function<void()> job = std::move(jobs_.front());
        jobs_.pop_front();
        guard.unlock();
        // Only async() jobs throw: sync() keeps its job's exception for the caller.
        try {
            job();
        } catch (const std::exception& e) {
            Log::errors().error("A job on the queue " + label_ + " failed: " + technicalDescription(e));
        } catch (...) {
            Log::errors().error("A job on the queue " + label_ + " failed.");
        }
        guard.lock();
        if (resting_.length.count() > 0) restUntil = Clock::now() + resting_.length;
    }
}

}  // namespace velk
