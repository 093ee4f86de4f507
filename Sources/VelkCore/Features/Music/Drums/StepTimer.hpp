#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace velk {

// What paces the drum machine's step clock. `fire` is called at once and
// then once a period until `cancel`, from a thread that is not the caller's.
class StepTimer {
public:
    using Fire = std::function<void()>;
    virtual ~StepTimer() = default;
    // Replaces a running timer.
    virtual void start(std::chrono::nanoseconds period, Fire fire) = 0;
    // No call of `fire` begins after this returns.
    virtual void cancel() = 0;
};

// A thread of its own that sleeps to absolute deadlines on the steady clock,
// so a late wake-up never delays the next one. Deadlines missed by a stall
// are skipped rather than made up in a burst.
class DeadlineStepTimer final : public StepTimer {
public:
    // How late a firing may be and still count as on time. The thread keeps
    // the system's default slack (50 µs), well inside it.
    static constexpr std::chrono::milliseconds leeway{2};

    DeadlineStepTimer() = default;
    ~DeadlineStepTimer() override;
    DeadlineStepTimer(const DeadlineStepTimer&) = delete;
    DeadlineStepTimer& operator=(const DeadlineStepTimer&) = delete;

    void start(std::chrono::nanoseconds period, Fire fire) override;
    void cancel() override;
    // The deadline of the firing in progress; read from within `fire`.
    std::chrono::steady_clock::time_point deadline() const { return deadline_; }

private:
    void run(std::chrono::nanoseconds period, const Fire& fire);

    std::mutex mutex_;
    std::condition_variable wake_;
    bool cancelled_ = false;
    // The timer's thread only.
    std::chrono::steady_clock::time_point deadline_{};
    std::thread thread_;
};

// Fired by hand: tests and offline runs drive the step clock themselves.
class ManualStepTimer final : public StepTimer {
public:
    void start(std::chrono::nanoseconds period, Fire fire) override {
        period_ = period;
        fire_ = std::move(fire);
        ++starts_;
        if (fire_) fire_();
    }
    void cancel() override { fire_ = nullptr; }

    // One firing; nothing while cancelled.
    void fire() {
        if (fire_) fire_();
    }
    bool isRunning() const { return bool(fire_); }
    std::chrono::nanoseconds period() const { return period_; }
    int starts() const { return starts_; }

private:
    Fire fire_;
    std::chrono::nanoseconds period_{0};
    int starts_ = 0;
};

}  // namespace velk
