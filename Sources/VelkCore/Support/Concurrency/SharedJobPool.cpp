#include <atomic>
#include <chrono>
#include <cstdint>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "VelkCore/Support/Concurrency/BoundedConcurrency.hpp"
#include "VelkCore/Support/Concurrency/HandOff.hpp"
#include "VelkCore/Support/Concurrency/SharedPoolWork.hpp"

namespace velk {

namespace {

// One count, so a job parking or leaving is never seen half way: taken and
// unfinished jobs, less the parked ones.
std::atomic<std::size_t> jobsAtWork{0};
thread_local bool onSharedPool = false;

// Background jobs are mostly long and often wait: on the disk, on a model, on
// another job's result. A pool sized by the core count alone would let two
// such jobs hold a two-core machine's only workers while the job they wait
// for sits in the queue. So the pool keeps one thread per processor and,
// when queued jobs have not moved for a while, adds a thread; the extra
// threads leave again once idle. A flood of short jobs keeps moving and so
// never grows the pool.
class SharedJobPool {
public:
    static SharedJobPool& instance() {
        // Never destroyed: jobs may still run while the process exits.
        static SharedJobPool* pool = new SharedJobPool(BoundedConcurrency::activeProcessorCount());
        return *pool;
    }

    void enqueue(std::function<void()> job) {
        ++jobsAtWork;
        std::unique_lock lock(mutex_);
        jobs_.push_back(HandOff::carried(std::move(job)));
        if (idle_ > 0) wake_.notify_one();
        if (jobs_.size() == 1) watch_.notify_one();
    }

private:
    // How long queued jobs may stand still before one more thread joins.
    static constexpr auto stallTime = std::chrono::milliseconds(100);
    // How long an extra thread waits for work before it leaves.
    static constexpr auto extraIdleTime = std::chrono::seconds(20);
    // Beyond this, a stall is a deadlock no number of threads will end.
    static constexpr int maxThreads = 256;

    // Every thread but the extras starts here, and the extras start on the
    // watcher: starting a thread waits for the dynamic loader's lock, which
    // a thread opening a large library (the model runtime) holds for a second,
    // so a job queued from the window's thread must never start one.
    explicit SharedJobPool(int processors) : baseThreads_(std::max(processors, 2)) {
        std::unique_lock lock(mutex_);
        while (threads_ < baseThreads_) startThread(lock);
        std::thread([this] { watch(); }).detach();
    }

    void startThread(std::unique_lock<std::mutex>&) {
        ++threads_;
        std::thread([this] { work(); }).detach();
    }

    void work() {
        onSharedPool = true;
        std::unique_lock lock(mutex_);
        for (;;) {
            while (jobs_.empty()) {
                ++idle_;
                const bool extra = threads_ > baseThreads_;
                const bool woken = extra ? wake_.wait_for(lock, extraIdleTime, [&] { return !jobs_.empty(); })
                                         : (wake_.wait(lock, [&] { return !jobs_.empty(); }), true);
                --idle_;
                if (!woken) {
                    --threads_;
                    return;
                }
            }
            std::function<void()> job = std::move(jobs_.front());
            jobs_.pop_front();
            ++started_;
            lock.unlock();
            job();  // callers catch what they care about, as with any thread
            job = nullptr;  // its captures go before the lock is taken again
            --jobsAtWork;
            lock.lock();
        }
    }

    // Runs while there is work; adds a thread when the queue stands still.
    void watch() {
        std::unique_lock lock(mutex_);
        std::uint64_t seen = started_;
        for (;;) {
            if (jobs_.empty()) {
                watch_.wait(lock, [&] { return !jobs_.empty(); });
                seen = started_;
                continue;
            }
            const auto due = std::chrono::steady_clock::now() + stallTime;
            while (!jobs_.empty() && watch_.wait_until(lock, due) != std::cv_status::timeout) {
            }
            if (!jobs_.empty() && started_ == seen && idle_ == 0 && threads_ < maxThreads) startThread(lock);
            seen = started_;
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable watch_;
    std::deque<std::function<void()>> jobs_;
    const int baseThreads_;
    int threads_ = 0;
    int idle_ = 0;
    std::uint64_t started_ = 0;
};

}  // namespace

namespace detail {

void runOnSharedPool(std::function<void()> job) { SharedJobPool::instance().enqueue(std::move(job)); }

void startSharedPool() { (void)SharedJobPool::instance(); }

std::size_t sharedPoolJobsAtWork() { return jobsAtWork.load(); }

ParkedPoolJob::ParkedPoolJob() : counted_(onSharedPool) {
    if (counted_) --jobsAtWork;
}

ParkedPoolJob::~ParkedPoolJob() {
    if (counted_) ++jobsAtWork;
}

}  // namespace detail

}  // namespace velk
