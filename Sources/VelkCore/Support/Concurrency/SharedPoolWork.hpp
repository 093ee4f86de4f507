#pragma once

#include <cstddef>

namespace velk::detail {

// How many jobs the shared pool has taken and not finished (queued or
// running), less those parked: for a driver that waits until background work
// has done what it will do.
std::size_t sharedPoolJobsAtWork();

// Marks the shared pool's job on the calling thread as parked while it
// lives: it only waits to be stopped (a stand-in of a download held part
// way), so it is not counted as at work. Off the pool it marks nothing.
class ParkedPoolJob {
public:
    ParkedPoolJob();
    ~ParkedPoolJob();
    ParkedPoolJob(const ParkedPoolJob&) = delete;
    ParkedPoolJob& operator=(const ParkedPoolJob&) = delete;

private:
    bool counted_;
};

}  // namespace velk::detail
