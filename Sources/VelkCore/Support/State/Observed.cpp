/*
 * Tracks reads through a per-thread chain of scopes that exists only while tracked functions run.
 * Each value read meanwhile adds itself to the scopes, and start() then connects one handler to
 * every recorded value's change signal. The first signal to arrive marks the shared state as
 * fired, disconnects the rest and calls onChange directly or through the queue. Handlers hold that
 * state weakly, so it lives only as long as an Observation handle keeps it.
 */
#include "VelkCore/Support/State/Observed.hpp"

#include <algorithm>

#include "VelkCore/Support/Concurrency/MainQueue.hpp"

namespace velk {

namespace {

// The reads of one tracking under way; nested trackings each record a read.
struct ReadScope {
    std::vector<const ObservedBase*> reads;
    ReadScope* outer = nullptr;
};

thread_local ReadScope* innermost = nullptr;

}  // namespace

void ObservedBase::noteRead() const {
    for (ReadScope* scope = innermost; scope; scope = scope->outer) {
        // A value read twice in one scope is listed once and so gets one connection.
        if (std::find(scope->reads.begin(), scope->reads.end(), this) == scope->reads.end())
            scope->reads.push_back(this);
    }
}

struct Observation::State {
    std::vector<Signal<>::Connection> connections;
    std::function<void()> onChange;
    MainQueue* queue = nullptr;
    bool fired = false;
};

Observation Observation::track(const std::function<void()>& function, std::function<void()> onChange) {
    return start(function, std::move(onChange), nullptr);
}

Observation Observation::track(const std::function<void()>& function, std::function<void()> onChange,
                               MainQueue& queue) {
    return start(function, std::move(onChange), &queue);
}

void Observation::untracked(const std::function<void()>& function) {
    // noteRead walks outward from the innermost scope, so clearing it hides the reads from every
    // outer tracking too.
    ReadScope* const saved = innermost;
    innermost = nullptr;
    try {
        function();
    } catch (...) {
        innermost = saved;
        throw;
    }
    innermost = saved;
}

Observation Observation::start(const std::function<void()>& function, std::function<void()> onChange,
                               MainQueue* queue) {
    ReadScope scope;
    scope.outer = innermost;
    innermost = &scope;
    try {
        function();
    } catch (...) {
        // The scope lives in this stack frame; left linked after a throw, the next read would
        // write into dead memory.
        innermost = scope.outer;
        throw;
    }
    innermost = scope.outer;

    Observation observation;
    observation.state_ = std::make_shared<State>();
    observation.state_->onChange = std::move(onChange);
    observation.state_->queue = queue;
    std::weak_ptr<State> weak = observation.state_;
    for (const ObservedBase* read : scope.reads) {
        observation.state_->connections.push_back(read->changed().connect([weak] {
            auto state = weak.lock();
            if (!state || state->fired) return;
            state->fired = true;
            auto call = std::move(state->onChange);
            // Dropping the connections here is safe inside the emission.
            state->connections.clear();
            if (state->queue) {
                state->queue->post([weak, call = std::move(call)] {
                    // Checked again when the turn comes, so a handle cancelled or dropped after
                    // the change still prevents the call.
                    if (weak.lock()) call();
                });
            } else {
                call();
            }
        }));
    }
    return observation;
}

bool Observation::isActive() const { return state_ && !state_->fired; }

void Observation::cancel() {
    if (!state_) return;
    state_->connections.clear();
    state_.reset();
}

}  // namespace velk
