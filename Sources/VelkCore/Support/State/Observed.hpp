#pragma once

#include <functional>
#include <type_traits>
#include <memory>
#include <utility>
#include <vector>

#include "VelkCore/Support/Concurrency/StateOwnership.hpp"
#include "VelkCore/Support/DebugAssert.hpp"
#include "VelkCore/Support/State/Signal.hpp"

namespace velk {

class MainQueue;

// What an observable value tells its observers after a change. Reading a
// value inside Observation::track records the read.
class ObservedBase {
public:
    ObservedBase() = default;
    ObservedBase(const ObservedBase&) = delete;
    ObservedBase& operator=(const ObservedBase&) = delete;

    // Emitted after every notifying change, once the new value is stored.
    Signal<>& changed() const { return changed_; }

protected:
    ~ObservedBase() = default;
    // Records this value in every tracking under way on this thread.
    void noteRead() const;
    void notify() { changed_.emit(); }

private:
    mutable Signal<> changed_;
};

// When an assignment notifies: only when the new value differs from the
// stored one, or on every assignment (for types that are not compared as a
// whole). A change made in place always notifies, once.
enum class Notify { onChange, always };

template <class T, Notify rule = Notify::onChange>
class Observed final : public ObservedBase {
public:
    Observed() = default;
    explicit Observed(T value) : value_(std::move(value)) {}

    const T& get() const {
        noteRead();
        return value_;
    }
    // The value without recording the read (for an owner's own comparisons).
    const T& untracked() const noexcept { return value_; }

    // Stores the value; returns whether observers were told.
    bool set(T value) {
        VELK_DEBUG_ASSERT(StateOwnership::writeAllowedHere());
        if constexpr (rule == Notify::onChange) {
            if (value_ == value) return false;
        }
        value_ = std::move(value);
        notify();
        return true;
    }

    // One change in place: `change` edits the stored value, then observers
    // are told once, whatever it did. Returns what `change` returns.
    template <class F>
    decltype(auto) modify(F&& change) {
        VELK_DEBUG_ASSERT(StateOwnership::writeAllowedHere());
        if constexpr (std::is_void_v<std::invoke_result_t<F&, T&>>) {
            change(value_);
            notify();
        } else {
            auto result = change(value_);
            notify();
            return result;
        }
    }

private:
    T value_{};
};

// Follows the observable values a function reads: after the first change of
// any of them, `onChange` runs once and the tracking ends. Views re-render
// with it, each render tracking anew, so no view lists what it depends on.
// Dropping the handle ends the tracking without a call.
class Observation {
public:
    Observation() = default;

    // Runs `function` now, recording its reads; `onChange` runs right after
    // the first change is stored.
    [[nodiscard]] static Observation track(const std::function<void()>& function, std::function<void()> onChange);
    // The same, but `onChange` is posted to `queue` (still only once).
    [[nodiscard]] static Observation track(const std::function<void()>& function, std::function<void()> onChange,
                                           MainQueue& queue);

    // Runs `function` without the trackings under way recording its reads:
    // for a section of a view that tracks and redraws itself, so a change only
    // it reads does not redraw everything around it too.
    static void untracked(const std::function<void()>& function);

    // Still waiting for a change.
    bool isActive() const;
    void cancel();

private:
    struct State;
    static Observation start(const std::function<void()>& function, std::function<void()> onChange,
                             MainQueue* queue);
    std::shared_ptr<State> state_;
};

}  // namespace velk
