/*
 * Feeds one worker thread from a locked list of jobs, which it takes from the front and runs with
 * the lock released. Both async() and sync() go through enqueue(), so they share one order, and
 * the destructor sets the stop flag and joins once the list is empty.
 */
#include "VelkCore/Support/Concurrency/SerialQueue.hpp"

#include <pthread.h>

#include <exception>

#include "VelkCore/Support/Logging/Log.hpp"
#include "VelkCore/Support/Text/TechnicalText.hpp"

namespace velk {

SerialQueue::SerialQueue(std::string label) : label_(std::move(label)) {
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

void SerialQueue::async(std::function<void()> job) {
    // Caught here because run() has no handler: an exception leaving the thread's function would
    // end the process. Jobs from sync() keep theirs in the packaged task for the caller.
    enqueue([this, job = std::move(job)] {
        try {
            job();
        } catch (const std::exception& e) {
            Log::errors().error("A job on the queue " + label_ + " failed: " + technicalDescription(e));
        } catch (...) {
            Log::errors().error("A job on the queue " + label_ + " failed.");
        }
    });
}

void SerialQueue::barrier() {
    // From one of the queue's own jobs this returns at once, as sync() then runs the empty work in
    // place.
    sync([] {});
}

void SerialQueue::enqueue(std::function<void()> job) {
    {
        std::lock_guard guard(mutex_);
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void SerialQueue::run() {
    std::unique_lock guard(mutex_);
    for (;;) {
        wake_.wait(guard, [this] { return stopping_ || !jobs_.empty(); });
        if (jobs_.empty()) return;  // stopping, and everything queued has run
        std::function<void()> job = std::move(jobs_.front());
        jobs_.pop_front();
        guard.unlock();
        job();
        guard.lock();
    }
}

}  // namespace velk
