#pragma once

#include <vector>

#include "VelkCore/Support/Concurrency/BackgroundTask.hpp"

namespace velk {

// The jobs an owner started and does not otherwise keep: a job posts its
// outcome on the owner's queue and may read what the owner holds, so the
// owner sees each one end before it goes. Used on the owner's thread.
class HeldTasks {
public:
    HeldTasks() = default;
    ~HeldTasks() { cancelAndWait(); }
    HeldTasks(const HeldTasks&) = delete;
    HeldTasks& operator=(const HeldTasks&) = delete;

    void hold(TaskHandle task) {
        std::erase_if(tasks_, [](const TaskHandle& held) { return held.isFinished(); });
        tasks_.push_back(std::move(task));
    }

    // Raises every job's cancel flag, then waits for each to return.
    void cancelAndWait() {
        for (const TaskHandle& task : tasks_) task.cancel();
        for (const TaskHandle& task : tasks_) task.wait();
        tasks_.clear();
    }

private:
    std::vector<TaskHandle> tasks_;
};

}  // namespace velk
