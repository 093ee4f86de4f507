#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>

namespace velk {

// A queue that runs its jobs one at a time, in the order given, on a thread of
// its own. Destroying it runs what is still queued, then stops the thread.
class SerialQueue {
public:
    explicit SerialQueue(std::string label);
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    const std::string& label() const noexcept { return label_; }

    // Queues a job. A job that throws is logged and the queue goes on.
    void async(std::function<void()> job);

    // Runs `work` on the queue after everything queued before it, waits for
    // it and gives its value or rethrows its exception. Called from one of the
    // queue's own jobs it runs at once, where waiting would never end.
    template <typename F>
    auto sync(F&& work) -> std::invoke_result_t<std::decay_t<F>&> {
        using T = std::invoke_result_t<std::decay_t<F>&>;
        if (isCurrent()) return work();
        auto task = std::make_shared<std::packaged_task<T()>>(std::forward<F>(work));
        auto result = task->get_future();
        enqueue([task] { (*task)(); });
        return result.get();
    }

    // Waits until every job queued before this call has run.
    void barrier();

    // True on the queue's own thread.
    bool isCurrent() const noexcept { return std::this_thread::get_id() == thread_.get_id(); }

private:
    void enqueue(std::function<void()> job);
    void run();

    std::string label_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace velk
