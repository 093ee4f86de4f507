/*
 * Keeps one process-wide, mutex-guarded list of the queues that own state: constructing a
 * StateOwnership adds its queue, destroying it takes the queue out, and writeAllowedHere() asks
 * the listed queues whether one is current.
 */
#include "VelkCore/Support/Concurrency/StateOwnership.hpp"

#include <algorithm>
#include <mutex>
#include <vector>

#include "VelkCore/Support/Concurrency/MainQueue.hpp"

namespace velk {

namespace {

struct Owners {
    std::mutex lock;
    std::vector<const MainQueue*> queues;
};

Owners& owners() {
    static Owners instance;
    return instance;
}

}  // namespace

StateOwnership::StateOwnership(const MainQueue& queue) : queue_(queue) {
    auto& all = owners();
    std::lock_guard guard(all.lock);
    all.queues.push_back(&queue_);
}

StateOwnership::~StateOwnership() {
    auto& all = owners();
    std::lock_guard guard(all.lock);
    // The constructor's entry is still there, so find() cannot yield end(), which erase() must not
    // be given.
    all.queues.erase(std::find(all.queues.begin(), all.queues.end(), &queue_));
}

bool StateOwnership::writeAllowedHere() {
    auto& all = owners();
    std::lock_guard guard(all.lock);
    // isCurrent() runs with the lock held, so it must not make or destroy a StateOwnership.
    return all.queues.empty() ||
           std::any_of(all.queues.begin(), all.queues.end(), [](const MainQueue* queue) { return queue->isCurrent(); });
}

}  // namespace velk
