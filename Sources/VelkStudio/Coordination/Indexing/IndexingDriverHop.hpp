/*
 * Carries one step of a pass from the main queue to the shared pool and back, with the driver held
 * only weakly, so a step that outlives it ends quietly.
 */
#pragma once

#include <exception>
#include <vector>
#include <utility>

#include "VelkCore/Support/Concurrency/MainQueue.hpp"
#include "VelkStudio/Coordination/Indexing/IndexingDriver.hpp"

namespace velk {

template <class T>
TaskHandle IndexingDriver::hop(std::function<T()> work, std::function<void(IndexingDriver&, Outcome<T>)> then) {
    ++hopsUnderway_;
    std::erase_if(running_, [](const TaskHandle& task) { return task.isFinished(); });
    TaskHandle task = TaskHandle::run([&queue = queue_, self = weak_from_this(), work = std::move(work),
                            then = std::move(then)](const TaskHandle&) mutable {
        Outcome<T> outcome;
        try {
            outcome.value.emplace(work());
        } catch (...) {
            // An exception from `work` travels to `then` as `error`, with `value` left empty.
            outcome.error = std::current_exception();
        }
        queue.post([self = std::move(self), then = std::move(then), outcome = std::move(outcome)]() mutable {
            const auto alive = self.lock();
            if (!alive) return;
            // Lowered before `then` runs, so `then` finds the count without its own hop.
            --alive->hopsUnderway_;
            then(*alive, std::move(outcome));
        });
    });
    running_.push_back(task);
    return task;
}

}  // namespace velk
