#pragma once

// Holds the library file checks that begin while it lives, so a test sees
// the moment between a library's opening and its check's report.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "VelkCore/Storage/Store/LibraryFileCheck.hpp"

namespace velk::test {

class HeldFileChecks {
public:
    HeldFileChecks() {
        LibraryFileCheck::setStartHook([gate = gate_] {
            std::unique_lock guard(gate->lock);
            ++gate->waiting;
            gate->changed.notify_all();
            gate->changed.wait(guard, [&] { return gate->released; });
        });
    }
    ~HeldFileChecks() {
        release();
        LibraryFileCheck::setStartHook({});
    }
    HeldFileChecks(const HeldFileChecks&) = delete;
    HeldFileChecks& operator=(const HeldFileChecks&) = delete;

    // Waits until `count` checks are held; false after 20 seconds.
    bool awaitHeld(int count = 1) {
        std::unique_lock guard(gate_->lock);
        return gate_->changed.wait_for(guard, std::chrono::seconds(20), [&] { return gate_->waiting >= count; });
    }
    // How many checks wait now or have waited.
    int held() {
        std::lock_guard guard(gate_->lock);
        return gate_->waiting;
    }
    // Lets every held check, and every later one, run.
    void release() {
        std::lock_guard guard(gate_->lock);
        gate_->released = true;
        gate_->changed.notify_all();
    }

private:
    struct Gate {
        std::mutex lock;
        std::condition_variable changed;
        int waiting = 0;
        bool released = false;
    };
    std::shared_ptr<Gate> gate_ = std::make_shared<Gate>();
};

}  // namespace velk::test
