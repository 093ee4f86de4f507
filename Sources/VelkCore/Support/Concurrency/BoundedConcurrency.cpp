#include "VelkCore/Support/Concurrency/BoundedConcurrency.hpp"
#include "VelkCore/Support/Concurrency/HandOff.hpp"

#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <exception>

#include <tbb/global_control.h>
#include <tbb/task_arena.h>
#include <tbb/task_group.h>

namespace velk {

namespace BoundedConcurrency {

int activeProcessorCount() {
    // The affinity mask can be larger than cpu_set_t on big machines: grow it
    // until the kernel accepts it.
    for (int cpus = CPU_SETSIZE; cpus <= (1 << 16); cpus *= 2) {
        cpu_set_t* set = CPU_ALLOC(cpus);
        if (!set) break;
        const std::size_t size = CPU_ALLOC_SIZE(cpus);
        CPU_ZERO_S(size, set);
        if (sched_getaffinity(0, size, set) == 0) {
            int count = CPU_COUNT_S(size, set);
            CPU_FREE(set);
            return std::max(count, 1);
        }
        CPU_FREE(set);
        if (errno != EINVAL) break;
    }
    long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<int>(std::min(online, 1L << 16)) : 1;
}

int clampedWidth(long processors) { return static_cast<int>(std::clamp(processors, 2L, 8L)); }

int defaultWidth() { return clampedWidth(activeProcessorCount()); }

namespace detail {

void forEachBounded(std::size_t count, std::size_t width, const std::function<void(std::size_t)>& body) {
    const std::size_t workers = std::min(width, count);
    if (workers == 0) return;
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    auto worker = [&] {
        for (;;) {
            if (failed.load(std::memory_order_relaxed)) return;
            const std::size_t i = next.fetch_add(1, std::memory_order_relaxed);
            if (i >= count) return;
            try {
                // Isolation keeps a thread that waits inside a transform (on
                // parallel work of its own) from taking up one of our worker
                // loops, which would hold that transform until the loop ran dry.
                tbb::this_task_arena::isolate([&] { body(i); });
            } catch (...) {
                failed.store(true, std::memory_order_relaxed);
                throw;
            }
        }
    };
    // The arena's slots bound the threads, and so the transforms, to `workers`;
    // one slot is kept for the calling thread. Asking for more threads than
    // the pool has only makes TBB complain.
    const auto poolLimit = tbb::global_control::active_value(tbb::global_control::max_allowed_parallelism);
    tbb::task_arena arena(static_cast<int>(std::min(workers, poolLimit)), 1);
    arena.execute([&] {
        HandOff::Group<tbb::task_group> group;
        for (std::size_t w = 1; w < workers; ++w) group.run(worker);
        std::exception_ptr own;
        try {
            worker();
        } catch (...) {
            own = std::current_exception();
        }
        group.wait();
        if (own) std::rethrow_exception(own);
    });
}

}  // namespace detail

}  // namespace BoundedConcurrency

}  // namespace velk
