/*
 * Lets an owner stop waiting for a background run that is inside a step it cannot interrupt.
 * Inside makes a run current on its thread, and an UnstoppableStep made there counts itself on
 * that run. waitOrLeave then either sees the run end or marks it left, after which unlessLeft
 * refuses its calls. A process-wide count of runs tells ProcessEnd::finish whether to return
 * normally or to run the steps' cleanups and exit quickly.
 */
#include "VelkCore/Support/Concurrency/LeavableRun.hpp"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>

#include "VelkCore/Support/Logging/Log.hpp"

namespace velk {

namespace {

thread_local LeavableRun* currentRun = nullptr;

std::atomic<std::size_t> runsGoing{0};
std::atomic<bool> ending{false};

// The quick-end work of the unstoppable steps now running, by number. Never
// destroyed: a left run's step may end during the program's exit.
struct Cleanups {
    std::mutex lock;
    std::size_t next = 0;
    std::map<std::size_t, std::function<void()>> work;
};

Cleanups& cleanups() {
    static auto* kept = new Cleanups;
    return *kept;
}

}  // namespace

std::shared_ptr<LeavableRun> LeavableRun::make() {
    runsGoing.fetch_add(1);
    return std::shared_ptr<LeavableRun>(new LeavableRun);
}

LeavableRun::~LeavableRun() {
    // Covers a run that no Inside has finished; ~Inside clears counted_ when it takes the run off
    // the count, so it is never subtracted twice.
    if (counted_) runsGoing.fetch_sub(1);
}

LeavableRun::Inside::Inside(std::shared_ptr<LeavableRun> run) : run_(std::move(run)), outer_(currentRun) {
    {
        std::lock_guard guard(run_->lock_);
        run_->began_ = true;
    }
    currentRun = run_.get();
}

LeavableRun::Inside::~Inside() {
    currentRun = outer_;
    bool counted = false;
    {
        std::lock_guard guard(run_->lock_);
        run_->ended_ = true;
        counted = std::exchange(run_->counted_, false);
    }
    run_->changed_.notify_all();
    // Last: from here the run touches nothing the process's end takes down.
    if (counted) runsGoing.fetch_sub(1);
}

bool LeavableRun::waitOrLeave() {
    std::unique_lock guard(lock_);
    // A run that has not begun is left at once. When it has ended, that wins over a step still
    // counted.
    changed_.wait(guard, [this] { return !began_ || ended_ || unstoppable_ > 0; });
    if (ended_) return true;
    left_ = true;
    return false;
}

bool LeavableRun::unlessLeft(const std::function<void()>& reach) {
    // Held throughout reach(), so waitOrLeave cannot mark the run left halfway through the call.
    std::lock_guard guard(lock_);
    if (left_) return false;
    reach();
    return true;
}

UnstoppableStep::UnstoppableStep(std::function<void()> atQuickEnd) : run_(currentRun) {
    if (atQuickEnd) {
        Cleanups& all = cleanups();
        std::lock_guard guard(all.lock);
        // Numbers start at 1, since a cleanup_ of 0 means that nothing was registered.
        cleanup_ = ++all.next;
        all.work.emplace(cleanup_, std::move(atQuickEnd));
    }
    if (!run_) return;
    {
        std::lock_guard guard(run_->lock_);
        ++run_->unstoppable_;
    }
    run_->changed_.notify_all();
}

UnstoppableStep::~UnstoppableStep() {
    if (cleanup_) {
        Cleanups& all = cleanups();
        std::lock_guard guard(all.lock);
        all.work.erase(cleanup_);
    }
    if (!run_) return;
    std::lock_guard guard(run_->lock_);
    // Needs no notification: a lower count never satisfies waitOrLeave's condition.
    --run_->unstoppable_;
}

namespace ProcessEnd {

std::size_t running() { return runsGoing.load(); }

void begin() { ending.store(true); }

bool begun() { return ending.load(); }

void finish(int status) {
    const std::size_t left = running();
    if (left == 0) return;
    Log::models().info("The program ends without waiting for " + std::to_string(left) +
                       (left == 1 ? " background run" : " background runs") + " inside a step that cannot be stopped");
    std::map<std::size_t, std::function<void()>> work;
    {
        Cleanups& all = cleanups();
        std::lock_guard guard(all.lock);
        // Copied so that the cleanups run without the lock, which a step ending meanwhile needs to
        // remove its entry.
        work = all.work;
    }
    for (const auto& [number, cleanup] : work) {
        try {
            cleanup();
        } catch (const std::exception& error) {
            Log::goingPast(Log::models(), "A step's work at the program's end failed", error);
        }
    }
    // quick_exit does not flush the C streams, so buffered output would be lost.
    std::fflush(nullptr);
    std::quick_exit(status);
}

void endNow(int status) {
    std::fflush(nullptr);
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    std::exit(status);
#else
    std::quick_exit(status);
#endif
}

}  // namespace ProcessEnd

}  // namespace velk
