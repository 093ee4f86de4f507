#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace velk {

namespace BoundedConcurrency {

// The processors this process may run on (its affinity mask), at least 1.
int activeProcessorCount();
// The usual width for a processor count: raised to 2, lowered to 8.
int clampedWidth(long processors);
// clampedWidth(activeProcessorCount()).
int defaultWidth();

namespace detail {
// Calls body(0) .. body(count - 1) with at most `width` calls running at once,
// starting them in index order; the caller's thread takes part. When a call
// throws, no further index starts and the first exception is rethrown once
// the running calls have finished.
void forEachBounded(std::size_t count, std::size_t width, const std::function<void(std::size_t)>& body);
}  // namespace detail

// Transforms every input with at most `width` transforms running at once and
// returns the results in input order. With fewer than 2 inputs or a width
// below 2 the transforms run one after the other on the calling thread.
template <typename A, typename F>
auto map(const std::vector<A>& inputs, int width, F&& transform) {
    using B = std::decay_t<std::invoke_result_t<F&, const A&>>;
    std::vector<B> results;
    results.reserve(inputs.size());
    if (inputs.size() < 2 || width < 2) {
        for (const A& input : inputs) results.push_back(transform(input));
        return results;
    }
    std::vector<std::optional<B>> slots(inputs.size());
    detail::forEachBounded(inputs.size(), std::min(static_cast<std::size_t>(width), inputs.size()),
                           [&](std::size_t i) { slots[i].emplace(transform(inputs[i])); });
    for (auto& slot : slots) results.push_back(std::move(*slot));
    return results;
}

}  // namespace BoundedConcurrency

namespace detail {
// Runs a job on the process's shared worker pool, never on the caller's thread.
void runOnSharedPool(std::function<void()> job);
// Starts the shared pool's threads now, when nothing yet opens a large library.
void startSharedPool();
}  // namespace detail

// Runs `work` on the shared worker pool, away from the calling thread (for
// example, off the main thread); the future gives its value or its exception.
template <typename F>
auto offActor(F&& work) {
    using T = std::invoke_result_t<std::decay_t<F>&>;
    auto task = std::make_shared<std::packaged_task<T()>>(std::forward<F>(work));
    auto result = task->get_future();
    detail::runOnSharedPool([task] { (*task)(); });
    return result;
}

}  // namespace velk
