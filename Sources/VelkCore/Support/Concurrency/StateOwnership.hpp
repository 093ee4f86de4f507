#pragma once

namespace velk {

class MainQueue;

// A main queue that owns observable state holds one of these while it lives.
// Debug builds check on every Observed write that the writer runs where one
// of the owning queues is current: state written from a worker is a race the
// views would only show much later.
class StateOwnership {
public:
    // Made last and destroyed first by the queue, so a half-made queue is never asked.
    explicit StateOwnership(const MainQueue& queue);
    ~StateOwnership();
    StateOwnership(const StateOwnership&) = delete;
    StateOwnership& operator=(const StateOwnership&) = delete;

    // No queue owns state (plain core code and its tests), or one that does
    // is current on this thread.
    static bool writeAllowedHere();

private:
    const MainQueue& queue_;
};

}  // namespace velk
