#pragma once

// Background work whose owner may stop waiting for it. A run asked to stop
// ends within a moment, except inside a step that cannot be asked anything
// (a runtime module's opening, one pass through a model): an owner that
// goes then leaves the run to end on its own instead of waiting for the
// step. The program's end, once the window, the library and the user's
// files are closed, does not wait for such a run either, nor runs the
// static destructors beside it: it ends the process (ProcessEnd::finish).

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>

namespace velk {

class LeavableRun {
public:
    // Counted as running in the process from here until it ends (or, if it
    // never begins, until it is gone).
    static std::shared_ptr<LeavableRun> make();
    ~LeavableRun();
    LeavableRun(const LeavableRun&) = delete;
    LeavableRun& operator=(const LeavableRun&) = delete;

    // Held on the run's thread for the whole run, once: the steps made
    // meanwhile on this thread are the run's, and its end is the run's end.
    // What the run holds (a model) goes before it.
    class Inside {
    public:
        explicit Inside(std::shared_ptr<LeavableRun> run);
        ~Inside();
        Inside(const Inside&) = delete;
        Inside& operator=(const Inside&) = delete;

    private:
        std::shared_ptr<LeavableRun> run_;
        LeavableRun* outer_;
    };

    // By the owner, once it has asked the run to stop: waits until the run
    // has ended (true), or until it is inside a step that cannot be stopped
    // (false: the run is left, and reaches its owner no more). A run that
    // has not begun is left at once: it may wait long for a worker.
    bool waitOrLeave();
    // On the run's thread: calls `reach` (which may reach the owner and its
    // queue) unless the owner has left the run; the owner's leaving waits
    // for a call that runs. Whether it was called.
    bool unlessLeft(const std::function<void()>& reach);

private:
    friend class UnstoppableStep;
    LeavableRun() = default;

    std::mutex lock_;
    std::condition_variable changed_;
    bool began_ = false;
    bool ended_ = false;
    bool left_ = false;
    bool counted_ = true;
    int unstoppable_ = 0;
};

// A step that cannot be asked to stop. Inside a leavable run its owner may
// leave the run meanwhile; elsewhere it changes nothing. `atQuickEnd` runs if
// the process ends while the step runs (a load's launch marker removed, say:
// the program did not crash in it).
class UnstoppableStep {
public:
    explicit UnstoppableStep(std::function<void()> atQuickEnd = {});
    ~UnstoppableStep();
    UnstoppableStep(const UnstoppableStep&) = delete;
    UnstoppableStep& operator=(const UnstoppableStep&) = delete;

private:
    LeavableRun* run_;
    std::size_t cleanup_ = 0;
};

namespace ProcessEnd {

// How many leavable runs are made and have not ended, left or not.
std::size_t running();

// The program is closing (the user quit): runs that may be left ask begun()
// beside their own stop, and stop at once rather than when their owner goes
// late in the closing. Once begun, never ends.
void begin();
bool begun();

// The program's last call, once its windows, library and files are closed:
// returns when no leavable run is left; otherwise runs the quick-end work of
// the steps running, flushes the standard streams and ends the process with
// `status` at once (std::quick_exit), as static destructors would run beside
// the left run (and the libraries' own would wait for a module's opening).
void finish(int status);

// After finish returned, for a program whose end needs nothing more: flushes
// the standard streams and ends the process with `status` at once, so the
// libraries' static destructors (dictionaries freed node by node) do not hold
// a quit up. A sanitizer's build ends through exit, for its checks there.
[[noreturn]] void endNow(int status);

}  // namespace ProcessEnd

}  // namespace velk
