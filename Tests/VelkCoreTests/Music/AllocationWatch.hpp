#pragma once

// Counts the allocations the calling thread makes while a watch is open, and
// the most bytes they held at once, through replaced global operators new
// and delete of this test program.

namespace velk::test {

class AllocationWatch {
public:
    AllocationWatch();
    ~AllocationWatch();
    AllocationWatch(const AllocationWatch&) = delete;
    AllocationWatch& operator=(const AllocationWatch&) = delete;

    // Allocations made on this thread since the watch opened.
    int count() const;
    // The most bytes this thread's allocations since the watch opened held at
    // one time (blocks freed that were made before it only lower the count).
    long long peakBytes() const;

private:
    int start_;
};

}  // namespace velk::test
