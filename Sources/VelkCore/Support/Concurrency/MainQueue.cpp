/*
 * Orders work by due time on a virtual clock and supplies two kinds of main queue timer. The
 * default timer posts its work at each start and lets outdated posts do nothing, while the manual
 * queue keeps one entry per timer and moves its due time. There, posted work and timers share one
 * lock and one sequence counter, and advance() calls runNext() until nothing more is due by its
 * end time. Work runs with the lock released, so it can post, start or destroy timers.
 */
#include "VelkCore/Support/Concurrency/MainQueue.hpp"

#include <algorithm>

namespace velk {

namespace {

// A timer over postAfter(): each start posts the work, and only the latest
// start's runs.
class PostedTimer final : public MainQueueTimer {
public:
    PostedTimer(MainQueue& queue, MainQueue::Work work)
        : queue_(queue), state_(std::make_shared<State>(State{std::move(work), 0})) {}

    void start(MainQueue::Duration delay) override {
        // After two starts the count is 2: the first post carries 1, sees 2 and does nothing, and
        // the second runs.
        const std::uint64_t started = ++state_->starts;
        // The post holds the state weakly, so destroying the timer calls it off; the strong
        // reference taken when it runs keeps the work alive even if that work destroys its own
        // timer.
        queue_.postAfter(delay, [held = std::weak_ptr<State>(state_), started] {
            const auto state = held.lock();
            if (!state || state->starts != started) return;
            state->work();
        });
    }
    void stop() override { ++state_->starts; }

private:
    struct State {
        MainQueue::Work work;
        std::uint64_t starts;
    };
    MainQueue& queue_;
    std::shared_ptr<State> state_;
};

}  // namespace

std::unique_ptr<MainQueueTimer> MainQueue::makeTimer(Work work) {
    return std::make_unique<PostedTimer>(*this, std::move(work));
}

// Kept by the queue beside its posted work: runNext() takes the earliest of
// both, so a started timer runs exactly where posted work would.
class ManualMainQueue::ManualTimer final : public MainQueueTimer {
public:
    ManualTimer(ManualMainQueue& queue, Work work) : queue_(&queue), work_(std::move(work)) {}
    ~ManualTimer() override {
        if (!queue_) return;
        std::lock_guard guard(queue_->lock_);
        std::erase(queue_->timers_, this);
    }
    ManualTimer(const ManualTimer&) = delete;
    ManualTimer& operator=(const ManualTimer&) = delete;

    void start(Duration delay) override {
        if (!queue_) return;
        std::lock_guard guard(queue_->lock_);
        // The number comes from the counter that posted work uses, so entries with equal due times
        // run in the order they were asked for, and a restart for the same time goes behind work
        // posted in between.
        due_ = Due(queue_->now_ + std::max(delay, Duration::zero()), queue_->nextSequence_++);
        started_ = true;
    }
    void stop() override {
        if (!queue_) return;
        std::lock_guard guard(queue_->lock_);
        started_ = false;
    }

private:
    friend class ManualMainQueue;

    ManualMainQueue* queue_;  // none once the queue has gone
    Work work_;
    Due due_{};
    bool started_ = false;
};

ManualMainQueue::ManualMainQueue() : thread_(std::this_thread::get_id()) {}

ManualMainQueue::~ManualMainQueue() {
    std::lock_guard guard(lock_);
    // A timer may outlive its queue: with the pointer cleared, its start, stop and destructor
    // return before they touch the lock.
    for (ManualTimer* timer : timers_) timer->queue_ = nullptr;
}

void ManualMainQueue::post(Work work) { postAfter(Duration::zero(), std::move(work)); }

void ManualMainQueue::postAfter(Duration delay, Work work) {
    std::lock_guard guard(lock_);
    const Duration due = now_ + std::max(delay, Duration::zero());
    items_.emplace(std::pair(due, nextSequence_++), std::move(work));
}

bool ManualMainQueue::isCurrent() const { return std::this_thread::get_id() == thread_; }

std::unique_ptr<MainQueueTimer> ManualMainQueue::makeTimer(Work work) {
    auto timer = std::make_unique<ManualTimer>(*this, std::move(work));
    std::lock_guard guard(lock_);
    timers_.push_back(timer.get());
    return timer;
}

MainQueue::Duration ManualMainQueue::now() const {
    std::lock_guard guard(lock_);
    return now_;
}

std::size_t ManualMainQueue::pendingCount() const {
    std::lock_guard guard(lock_);
    return items_.size() +
           static_cast<std::size_t>(std::count_if(timers_.begin(), timers_.end(),
                                                  [](const ManualTimer* timer) { return timer->started_; }));
}

bool ManualMainQueue::runNext(Duration until) {
    Work work;
    {
        std::lock_guard guard(lock_);
        ManualTimer* timer = nullptr;
        for (ManualTimer* each : timers_)
            if (each->started_ && (!timer || each->due_ < timer->due_)) timer = each;
        const bool posted = !items_.empty() && (!timer || items_.begin()->first < timer->due_);
        if (!posted && !timer) return false;
        const Due due = posted ? items_.begin()->first : timer->due_;
        if (due.first > until) return false;
        // Another thread can post between the last runNext() of an advance() and its final clock
        // move, which leaves a due time behind the clock; the maximum keeps time from running
        // backwards.
        now_ = std::max(now_, due.first);
        if (posted) {
            auto first = items_.begin();
            work = std::move(first->second);
            items_.erase(first);
        } else {
            timer->started_ = false;
            // A copy: the work may destroy its timer.
            work = timer->work_;
        }
    }
    // Outside the lock: the work may post more.
    work();
    return true;
}

std::size_t ManualMainQueue::runPending() { return advance(Duration::zero()); }

std::size_t ManualMainQueue::advance(Duration by) {
    Duration until;
    {
        std::lock_guard guard(lock_);
        // From 0, advance(10) with work due at 4 and 12 runs the first with the clock at 4, leaves
        // the second and ends at 10.
        until = now_ + std::max(by, Duration::zero());
    }
    std::size_t ran = 0;
    while (runNext(until)) ++ran;
    std::lock_guard guard(lock_);
    now_ = until;
    return ran;
}

}  // namespace velk
