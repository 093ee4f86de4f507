#pragma once

#include <utility>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>

#include <memory>
#endif

namespace velk::HandOff {

// ThreadSanitizer sees only the locks of code built with it. Work handed to
// another thread through an uninstrumented library (Qt's event queue) would
// look unordered with what the posting thread did before: the poster marks
// the work released as it hands it over, the thread that runs it acquires it
// first. Elsewhere these cost nothing.
inline void released([[maybe_unused]] const void* work) noexcept {
#if defined(__SANITIZE_THREAD__)
    __tsan_release(const_cast<void*>(work));
#endif
}

inline void acquired([[maybe_unused]] const void* work) noexcept {
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(const_cast<void*>(work));
#endif
}

#if defined(__SANITIZE_THREAD__)
// The wrapped work: it acquires at its own address, so nothing is read
// before the hand-off is seen (the address comes with the call).
template <class Work>
struct CarriedWork {
    std::shared_ptr<Work> work;
    void operator()() const {
        acquired(this);
        (*work)();
    }
};
#endif

// `work` (a std::function), wrapped under ThreadSanitizer so its hand-off is
// seen; call it where the work leaves for the other thread. The wrapper is
// kept on the heap by std::function, so it stays at one address however the
// function is moved on the way.
template <class Work>
Work carried(Work work) {
#if defined(__SANITIZE_THREAD__)
    Work wrapped(CarriedWork<Work>{std::make_shared<Work>(std::move(work))});
    released(wrapped.template target<CarriedWork<Work>>());
    return wrapped;
#else
    return work;
#endif
}

#if defined(__SANITIZE_THREAD__)
// The address a loop or task body of this type is handed over at. A fixed
// address, so the thread that takes the body up reads nothing before it has
// acquired; one for each place a body is written, so unrelated loops stay
// unordered.
template <class Body>
inline char bodyKey = 0;

// A loop body given to oneTBB (parallel_for), whose scheduler is outside
// what ThreadSanitizer sees: what the caller did before the loop is handed
// to every run of the body, and every run's work back to the caller once the
// loop has returned (when the wrapper made in the call's own statement goes).
template <class Body>
class Spread {
public:
    explicit Spread(Body body) : body_(std::move(body)) { released(&bodyKey<Body>); }
    // oneTBB copies the body as it splits the loop, on whichever worker
    // splits, and another worker may run the copy: the copy is handed on too.
    Spread(const Spread& other) : body_((acquired(&bodyKey<Body>), other.body_)) { released(&bodyKey<Body>); }
    Spread& operator=(const Spread&) = delete;
    ~Spread() { acquired(&bodyKey<Body>); }

    template <class... Args>
    void operator()(Args&&... args) const {
        acquired(&bodyKey<Body>);
        body_(std::forward<Args>(args)...);
        released(&bodyKey<Body>);
    }

private:
    Body body_;
};
#endif

template <class Body>
auto spread(Body body) {
#if defined(__SANITIZE_THREAD__)
    return Spread<Body>(std::move(body));
#else
    return body;
#endif
}

// A oneTBB task group whose tasks see what the caller did before it ran
// them, and whose wait hands their work back.
template <class TaskGroup>
class Group {
public:
    template <class Body>
    void run(Body body) {
#if defined(__SANITIZE_THREAD__)
        group_.run(Task<Body>(std::move(body), &done_));
#else
        group_.run(std::move(body));
#endif
    }
    auto wait() {
        const auto status = group_.wait();
#if defined(__SANITIZE_THREAD__)
        acquired(&done_);
#endif
        return status;
    }
    void cancel() { group_.cancel(); }

private:
#if defined(__SANITIZE_THREAD__)
    // oneTBB moves the task into its own memory after run() is called: the
    // move hands the body on as well, so the worker sees the moved fields.
    // Each task hands its work back at the group's own mark, which the wait
    // takes: tasks may run more tasks from their workers, so run() writes
    // nothing of the group's. The marks are made after the body's captures
    // have gone too; the last also hands the task's memory, which oneTBB's
    // pool gives to the next task of its kind, to that task's move.
    struct HandBack {
        const char* done;
        const char* kind;
        ~HandBack() {
            released(done);
            released(kind);
        }
    };
    template <class Body>
    struct Task {
        HandBack back;
        Body body;
        Task(Body made, const char* group) : back{group, &bodyKey<Body>}, body(std::move(made)) {
            released(&bodyKey<Body>);
        }
        Task(Task&& other) : back((acquired(&bodyKey<Body>), other.back)), body(std::move(other.body)) {
            released(&bodyKey<Body>);
        }
        Task(const Task& other) : back((acquired(&bodyKey<Body>), other.back)), body(other.body) {
            released(&bodyKey<Body>);
        }
        void operator()() const {
            acquired(&bodyKey<Body>);
            body();
        }
    };
    char done_ = 0;
#endif
    TaskGroup group_;
};

// Work for a queue that takes any callable (Qt's event queue): the wrapper
// acquires before it reads anything of the work, even the std::function's
// own fields, which the queue's copy holds. The queue moves the wrapper into
// its own memory before it posts, so each move hands the work on as well.
// The work hands back what it did to whichever thread destroys it. All such
// posts share one mark.
struct PostedWork;

#if defined(__SANITIZE_THREAD__)
template <class Work>
struct Posted {
    Work work;
    explicit Posted(Work made) : work(std::move(made)) { released(&bodyKey<PostedWork>); }
    Posted(Posted&& other) : work((acquired(&bodyKey<PostedWork>), std::move(other.work))) {
        released(&bodyKey<PostedWork>);
    }
    Posted(const Posted& other) : work((acquired(&bodyKey<PostedWork>), other.work)) {
        released(&bodyKey<PostedWork>);
    }
    Posted& operator=(const Posted&) = delete;
    // Qt frees its slot object on whichever thread lets go of it last: the
    // poster's, when the GUI thread has run the work first.
    ~Posted() { acquired(&bodyKey<PostedWork>); }
    void operator()() const {
        acquired(&bodyKey<PostedWork>);
        work();
        released(&bodyKey<PostedWork>);
    }
};
#endif

template <class Work>
auto posted(Work work) {
#if defined(__SANITIZE_THREAD__)
    return Posted<Work>(std::move(work));
#else
    return work;
#endif
}

}  // namespace velk::HandOff
