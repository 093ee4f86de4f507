#pragma once

namespace velk {

// How many processors a parallel computation may count on, and where it
// reports the workers it ran on. Tests and tools set `processors` to reach
// the many-worker paths on a small machine; 0 means this process's own
// processor count.
struct WorkerCount {
    int processors = 0;
    int* used = nullptr;

    int resolved() const;
    void report(int workers) const {
        if (used) *used = workers;
    }
};

}  // namespace velk
